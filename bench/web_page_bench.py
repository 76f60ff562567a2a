#!/usr/bin/env python3
"""The page's speed in a real browser (headless Chromium through Selenium,
set up as the browser tests set it up): four designs at 48 points an octave
from 10 Hz to 20 kHz, and the time from an input event to the frame that
shows the new curves, measured by the page itself with the Performance API
(performance.measure "tuneloft:input-to-curves", from the event's time
stamp). Two cases: one design's volume changed (one request, every panel
drawn again) and the range changed (all four designs asked for again, the
last one's curves drawn).

    web_page_bench.py BUILD_DIR [REPEATS]
"""

import os
import statistics
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
from browser import Browser  # noqa: E402
from served import Served  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    server = Served(os.path.join(build, "src", "cli", "tuneloft-cli"),
                    os.path.join(here, "..", "data", "speaker.dat")).start()
    browser = Browser()
    d = browser.driver
    try:
        d.get(server.url)
        browser.wait_idle()
        for _ in range(3):
            d.find_element("id", "add-design").click()
            browser.wait_idle()
        to = d.find_element("id", "range-to")
        to.clear()
        to.send_keys("20000")
        browser.wait_idle()
        points = d.execute_script(
            "return document.querySelector('[data-plot=spl_db]').uplot.data[0].length")
        designs = len(d.find_elements("css selector", "form.design"))

        def latency(script, *arguments):
            """The longest measure of one input event, in milliseconds."""
            d.execute_script("performance.clearMeasures('tuneloft:input-to-curves')")
            d.execute_script(script, *arguments)
            browser.wait_idle()
            return d.execute_script(
                "return Math.max(...performance.getEntriesByName('tuneloft:input-to-curves')"
                ".map(e => e.duration))")

        volume = d.find_element("css selector", "form.design[data-design='1'] [name=volume]")
        one = [latency("arguments[0].value = arguments[1];"
                       "arguments[0].dispatchEvent(new InputEvent('input'))",
                       volume, "%dl" % (40 + i % 20)) for i in range(repeats)]
        every = [latency("arguments[0].value = arguments[1];"
                         "arguments[0].dispatchEvent(new InputEvent('input'))",
                         to, "%d" % (20000 - i % 2)) for i in range(repeats)]
        print("%d designs, %d points each (48 an octave, 10 Hz to 20 kHz), %d input events "
              "a case" % (designs, points, repeats))
        for name, values in (("one design's volume changed", one),
                             ("the range changed, all designs asked for again", every)):
            values.sort()
            print("%s: median %.1f ms, 90th percentile %.1f ms, largest %.1f ms" % (
                name, statistics.median(values), values[int(0.9 * len(values))], values[-1]))
    finally:
        browser.quit()
        server.cleanup()


if __name__ == "__main__":
    main()
