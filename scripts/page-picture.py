#!/usr/bin/env python3
"""The README's picture of tuneloft-cli serve's page: the kept designs of a
directory on the page in headless Chromium, at a laptop's width, down to
the first row of plots.

    page-picture.py TUNELOFT_CLI DRIVER_FILE DESIGNS_DIR OUT.png
"""

import base64
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
from browser import Browser  # noqa: E402
from served import Served  # noqa: E402


def main():
    cli, sample, designs, out = sys.argv[1:5]
    work = os.path.dirname(os.path.abspath(designs))
    server = Served(cli, sample, work=work, designs=os.path.abspath(designs)).start()
    # Tall enough to hold the picture, so that the screenshot needs no
    # larger viewport (a resize would redraw the plots and drop the cursor).
    browser = Browser(width=1400, height=1800)
    try:
        browser.driver.get(server.url)
        browser.wait_idle()
        errors = browser.console_errors()
        if errors:
            raise SystemExit("the page said: %s" % errors)
        # The cursor's values at 40 Hz in every panel, as hovering shows
        # them: a real mouse over the first panel (Selenium's offsets are
        # from the element's centre), which the others follow.
        from selenium.webdriver.common.action_chains import ActionChains
        panel = browser.driver.find_element("css selector", "[data-plot='spl_db']")
        over = panel.find_element("css selector", ".u-over")
        x = browser.driver.execute_script("return arguments[0].uplot.valToPos(40, 'x')", panel)
        y = browser.driver.execute_script("return arguments[0].uplot.valToPos(95, 'y')", panel)
        ActionChains(browser.driver).move_to_element_with_offset(
            over, int(x - over.size["width"] / 2), int(y - over.size["height"] / 2)).perform()
        time.sleep(0.3)
        bottom = browser.driver.execute_script(
            "return document.querySelector('[data-plot=max_spl_db]')"
            ".getBoundingClientRect().bottom + window.scrollY")
        width = browser.driver.execute_script("return document.documentElement.clientWidth")
        shot = browser.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": False,
            "clip": {"x": 0, "y": 0, "width": width, "height": int(bottom) + 12, "scale": 1}})
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        browser.quit()
        server.cleanup()


if __name__ == "__main__":
    main()
