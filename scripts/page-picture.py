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
    browser = Browser(width=1400, height=1500)
    try:
        browser.driver.get(server.url)
        browser.wait_idle()
        errors = browser.console_errors()
        if errors:
            raise SystemExit("the page said: %s" % errors)
        # The cursor's values at 40 Hz, as hovering shows them.
        browser.driver.execute_script(
            "const u = document.querySelector('[data-plot=spl_db]').uplot;"
            "u.setCursor({left: u.valToPos(40, 'x'), top: u.valToPos(95, 'y')})")
        time.sleep(0.3)
        bottom = browser.driver.execute_script(
            "return document.querySelector('[data-plot=max_spl_db]')"
            ".getBoundingClientRect().bottom + window.scrollY")
        width = browser.driver.execute_script("return document.documentElement.clientWidth")
        shot = browser.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": width, "height": int(bottom) + 12, "scale": 1}})
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        browser.quit()
        server.cleanup()


if __name__ == "__main__":
    main()
