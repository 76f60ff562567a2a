#!/usr/bin/env python3
"""The page in a real browser (headless Chromium through Selenium) against
the real tuneloft-cli serve: a driver chosen, the box, volume and tuning
changed, the quantities shown and the curves' data compared with
`tuneloft-cli design --json` for the same design; a refusal beside its
control; two designs overlaid; the designs back after a restart; the
downloads' bytes against the command line's files; the solver; labels,
keyboard and a phone's width; and in every test, no request to anywhere but
the server and no error in the console.

    browser_test.py TUNELOFT_CLI SAMPLE_DRIVER_FILE

Exits 77 (skipped) when Chromium or its driver is not installed.
"""

import json
from decimal import ROUND_HALF_UP, Decimal
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import SKIP, Browser, chromium_paths  # noqa: E402
from served import Served  # noqa: E402

CLI = SAMPLE = None


def rounded(value, digits):
    """As JavaScript's toFixed writes a number: its exact value, a tie away
    from zero."""
    return str(Decimal(value).quantize(Decimal(1).scaleb(-digits), rounding=ROUND_HALF_UP))


GRID = ["--from", "10", "--to", "200", "--points-per-octave", "48"]


class PageCase(unittest.TestCase):
    browser = None

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tuneloft-page-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.server = Served(CLI, SAMPLE, work=self.work).start()
        self.addCleanup(self.server.stop)
        self.driver.get("about:blank")
        self.browser.console_errors()
        self.browser.requested_addresses()
        self.open()

    def tearDown(self):
        # Nothing but the servers of the test was asked for, and the console
        # holds no error: a refusal the page shows is the API's 400 or 422,
        # which Chromium notes too.
        outside = [a for a in self.browser.requested_addresses()
                   if not a.startswith(tuple(self.bases)) and a != "about:blank"]
        self.assertEqual(outside, [])
        errors = [e for e in self.browser.console_errors() if not (
            e.get("source") == "network" and "/api/" in e["message"] and
            ("status of 400 " in e["message"] or "status of 422 " in e["message"]))]
        self.assertEqual(errors, [])

    def open(self):
        self.bases = getattr(self, "bases", []) + ["http://127.0.0.1:%d/" % self.server.port]
        self.driver.get(self.server.url)
        self.browser.wait_idle()

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def card(self, number=1):
        return self.driver.find_element("css selector", "form.design[data-design='%d']" % number)

    def control(self, name, number=1):
        return self.card(number).find_element("css selector", "[name='%s']" % name)

    def type_into(self, name, text, number=1):
        field = self.control(name, number)
        field.clear()
        if text:
            field.send_keys(text)
        self.browser.wait_idle()

    def choose(self, name, value, number=1):
        from selenium.webdriver.support.ui import Select

        Select(self.control(name, number)).select_by_visible_text(value)
        self.browser.wait_idle()

    def choose_driver(self, text, number=1):
        from selenium.webdriver.common.keys import Keys

        field = self.control("driver", number)
        field.clear()
        field.send_keys(text, Keys.TAB)
        self.browser.wait_idle()

    def refusal(self, name, number=1):
        return self.card(number).find_element(
            "css selector", "output[data-refusal='%s']" % name).text

    def shown(self, number=1):
        """The quantities a design shows: key -> (exact value, text)."""
        return {e["key"]: (float(e["value"]), e["text"]) for e in self.js(
            "return [...arguments[0].querySelectorAll('.results [data-key]')].map(e => "
            "({key: e.dataset.key, value: e.dataset.value, text: e.textContent}))",
            self.card(number))}

    def kept_file(self, number=1):
        return os.path.join(self.server.designs, "%d.json" % number)

    def cli_json(self, *arguments):
        return json.loads(self.server.run_cli("design", *arguments, "--json"))

    def plot_data(self, key):
        return self.js("const u = document.querySelector('[data-plot=\"%s\"]').uplot;"
                       "return u ? {data: u.data, labels: u.series.map(s => s.label)} : null"
                       % key)

    def assert_shown_as(self, expected, number=1):
        """The shown quantities are the command line's JSON, each rounded as
        the page rounds it."""
        shown = self.shown(number)
        self.assertIn("vb_l", shown)
        for key, (value, text) in shown.items():
            want = expected
            for part in key.split("."):
                want = want[part]
            if isinstance(want, dict):
                want = want["value"]
            self.assertEqual(value, want, key)
            self.assertTrue(any(text.startswith(rounded(want, digits)) for digits in (0, 1, 2)),
                            (key, text, want))

    def assert_curves_as(self, designs):
        """Every panel holds each design's curve of the command line's JSON,
        point for point, over the same frequencies."""
        for key, path in (("spl_db", "extended"), ("max_spl_db", "extended"),
                          ("excursion_mm", "extended"), ("group_delay_ms", "extended"),
                          ("impedance_ohm", "extended"), ("port_velocity_m_s", "extended"),
                          ("response_tenths_db", "curves")):
            plotted = self.plot_data(key)
            having = [d for d in designs if d[path] and d[path][key] is not None and
                      any(v is not None for v in d[path][key])]
            if not having:
                self.assertIsNone(plotted, key)
                continue
            self.assertIsNotNone(plotted, key)
            data = plotted["data"]
            self.assertEqual(data[0], having[0][path]["frequency_hz"], key)
            step = 2 if key == "impedance_ohm" else 1
            for i, d in enumerate(having):
                want = d[path][key]
                if key == "response_tenths_db":
                    want = [v / 10 for v in want]
                self.assertEqual(data[1 + i * step], want, key)
                if key == "impedance_ohm":
                    self.assertEqual(data[2 + i * step], d["extended"]["impedance_phase_deg"])


class Designing(PageCase):
    def test_a_design_changed_shows_what_the_command_line_computes(self):
        # A new page starts with the data file's first driver.
        self.assertTrue(os.path.exists(self.kept_file(1)))
        self.choose_driver("HS165")  # part of "Halvarsund HS165P"
        self.assertEqual(self.control("driver").get_attribute("value"), "Halvarsund HS165P")
        self.choose("box", "ported")
        self.type_into("volume", "30l")
        self.type_into("tuning", "45")
        expected = self.cli_json("HS165", "--file", self.server.file, "--box", "ported",
                                 "--volume", "30l", "--tuning", "45", *GRID)
        self.assertEqual(self.cli_json("--load", self.kept_file(1), *GRID), expected)
        self.assert_shown_as(expected)
        self.assert_curves_as([expected])
        # The driver's parameters in the record's units and metric ones.
        parameters = self.js(
            "return Object.fromEntries([...arguments[0].querySelectorAll("
            "'.driver-parameters [data-key]')].map(e => [e.dataset.key, +e.dataset.value]))",
            self.card())
        drivers = json.loads(self.server.run_cli("drivers", "--json", "--file", self.server.file))
        listed = [d for d in drivers if d["model"] == "HS165P"][0]
        for key in ("fs_hz", "vas_ft3", "vas_l", "xmax_in", "xmax_mm", "size_in", "size_cm"):
            self.assertEqual(parameters[key], listed[key], key)

    def test_a_driver_by_number_and_every_box(self):
        self.choose_driver("38")
        self.choose("box", "bandpass4")
        self.type_into("rear", "50l")
        self.choose("box", "passive")
        self.type_into("radiator", "1:12in:20:5:80l")
        self.type_into("highpass", "18:2")
        expected = self.cli_json("38", "--file", self.server.file, "--box", "passive",
                                 "--radiator", "1:12in:20:5:80l", "--highpass", "18:2", *GRID)
        self.assertEqual(self.cli_json("--load", self.kept_file(1), *GRID)["design"],
                         expected["design"])
        self.assert_shown_as(expected)
        self.assert_curves_as([expected])

    def test_a_refused_value_shows_beside_its_control_and_changes_nothing(self):
        self.choose("box", "ported")
        with open(self.kept_file(1), "rb") as f:
            before = f.read()
        shown = self.shown()
        self.type_into("tuning", "0")
        result = self.server.run_cli_status("design", "--load", self.kept_file(1), "--tuning", "0")
        self.assertEqual(self.refusal("tuning"), result.stderr.strip()[len("tuneloft-cli: "):])
        self.assertEqual(self.refusal("tuning"), "The port frequency must be a number above zero.")
        self.assertEqual(self.shown(), shown)
        with open(self.kept_file(1), "rb") as f:
            self.assertEqual(f.read(), before)
        # Another control's refusal is shown beside that one.
        self.type_into("duct", "0x2")
        self.assertEqual(self.refusal("duct"), "The number of ducts must be a whole number above zero.")
        self.assertEqual(self.refusal("tuning"), "The port frequency must be a number above zero.")
        # Mended, the refusal goes.
        self.type_into("tuning", "30")
        self.assertEqual(self.refusal("tuning"), "")
        # The editors' warnings show beside the design.
        self.type_into("power", "500")
        warnings = [w.text for w in self.card().find_elements("css selector", ".warnings li")]
        expected = self.cli_json("--load", self.kept_file(1), *GRID)
        self.assertEqual(warnings, expected["warnings"])
        self.assertTrue(any("rated power" in w for w in warnings), warnings)

    def test_two_designs_overlaid(self):
        self.choose("box", "closed")
        self.driver.find_element("id", "add-design").click()
        self.browser.wait_idle()
        self.choose("box", "ported", number=2)
        self.type_into("volume", "2ft3", number=2)
        first = self.cli_json("--load", self.kept_file(1), *GRID)
        second = self.cli_json("--load", self.kept_file(2), *GRID)
        self.assertEqual(second["box"], "ported")
        self.assert_shown_as(first, 1)
        self.assert_shown_as(second, 2)
        self.assert_curves_as([first, second])
        labels = self.plot_data("spl_db")["labels"]
        self.assertEqual(labels[1:], ["1: Nordwave NW-10", "2: Nordwave NW-10"])
        # The range of the plots, for all of them.
        from_field = self.driver.find_element("id", "range-from")
        to_field = self.driver.find_element("id", "range-to")
        to_field.clear()
        to_field.send_keys("20000")
        self.browser.wait_idle()
        grid = ["--from", "10", "--to", "20000", "--points-per-octave", "48"]
        self.assert_curves_as([self.cli_json("--load", self.kept_file(n), *grid) for n in (1, 2)])
        from_field.clear()
        from_field.send_keys("30000")
        self.browser.wait_idle()
        self.assertTrue(self.driver.find_element(
            "css selector", "#range output[data-refusal='from']").text.startswith(
                "the frequencies must lie from 1 Hz to 20000 Hz"))

    def test_hovering_shows_every_designs_value_in_every_panel(self):
        from selenium.webdriver.common.action_chains import ActionChains

        self.driver.find_element("id", "add-design").click()
        self.browser.wait_idle()
        self.choose("box", "ported", number=2)
        first = self.cli_json("--load", self.kept_file(1), *GRID)
        second = self.cli_json("--load", self.kept_file(2), *GRID)
        panel = self.driver.find_element("css selector", "[data-plot='spl_db']")
        self.driver.execute_script("arguments[0].scrollIntoView()", panel)
        over = panel.find_element("css selector", ".u-over")
        x = self.js("return arguments[0].uplot.valToPos(40, 'x')", panel)
        # A real mouse, so that the cursor goes to every panel as it does
        # for a user; Selenium's offsets are from the element's centre.
        ActionChains(self.driver).move_to_element_with_offset(
            over, int(x - over.size["width"] / 2), 0).perform()
        self.browser.wait_idle()
        legends = self.js(
            "return [...document.querySelectorAll('[data-plot]')].filter(p => p.uplot)"
            ".map(p => ({key: p.dataset.plot, idx: p.uplot.cursor.idx,"
            " labels: p.uplot.series.map(s => s.label),"
            " values: [...p.querySelectorAll('.u-legend .u-value')].map(v => v.textContent)}))")
        self.assertGreaterEqual(len(legends), 6)
        for legend in legends:
            self.assertEqual(legend["values"][0].split()[0], "40", legend)
            for label, value in zip(legend["labels"][1:], legend["values"][1:]):
                self.assertNotIn(value.strip(), ("", "-", "\u2013"), (legend["key"], label))
        spl = next(l for l in legends if l["key"] == "spl_db")
        index = first["extended"]["frequency_hz"].index(40)
        for design, value in zip((first, second), spl["values"][1:]):
            self.assertTrue(value.startswith(rounded(design["extended"]["spl_db"][index], 1)),
                            (value, design["extended"]["spl_db"][index]))

    def test_eight_designs_side_by_side_each_in_a_colour_of_its_own(self):
        for _ in range(7):
            self.driver.find_element("id", "add-design").click()
            self.browser.wait_idle()
        self.assertEqual(len(self.driver.find_elements("css selector", "form.design")), 8)
        self.assertEqual(sorted(os.listdir(self.server.designs)),
                         [".tuneloft.lock"] + ["%d.json" % n for n in range(1, 9)])
        series = self.js("return document.querySelector('[data-plot=spl_db]').uplot.series"
                         ".slice(1).map(s => s._stroke || s.stroke)")
        self.assertEqual(len(series), 8)
        swatches = self.js("return [...document.querySelectorAll('form.design .swatch')]"
                           ".map(e => e.style.background)")
        self.assertEqual(len(set(swatches)), 8)

    def test_the_newest_value_wins_without_a_backlog(self):
        self.choose("box", "closed")
        self.js("performance.clearResourceTimings()")
        # Thirty values in one go, as a fast drag gives them.
        self.js("const field = arguments[0];"
                "for (let i = 1; i <= 30; i++) { field.value = (20 + i) + 'l';"
                "field.dispatchEvent(new InputEvent('input')); }", self.control("volume"))
        self.browser.wait_idle()
        asked = self.js("return performance.getEntriesByType('resource')"
                        ".filter(e => e.name.includes('/api/design?')).length")
        self.assertEqual(asked, 2)
        self.assertEqual(self.shown()["vb_l"][0],
                         self.cli_json("--load", self.kept_file(1), *GRID)["vb_l"])
        self.assertAlmostEqual(self.shown()["vb_l"][0], 50, places=9)


    def test_the_builders_numbers_and_cut_list(self):
        self.choose("box", "ported")
        self.type_into("duct", "1x7cm")
        build = self.card().find_element("css selector", "details.build")
        build.find_element("css selector", "summary").click()
        self.browser.wait_idle()
        self.type_into("panel", "19mm")
        self.control("bracing").click()  # the panel's change is taken on leaving it
        self.browser.wait_idle()
        expected = self.cli_json("--load", self.kept_file(1), "--build", "--panel", "19mm")["build"]
        rows = self.js("return [...arguments[0].querySelectorAll('.cut-list tbody tr')]"
                       ".map(r => [...r.cells].map(c => c.textContent))", build)
        self.assertEqual(rows, [[p["panel"], str(p["count"]), "%.0f" % p["width_mm"],
                                 "%.0f" % p["height_mm"], "%.0f" % p["thickness_mm"]]
                                for p in expected["panels"]])
        self.assertEqual(build.find_element("css selector", "[data-key='build.gross_l']").text,
                         "%.1f l" % expected["gross_l"])
        self.type_into("panel", "thick")
        self.control("bracing").click()
        self.browser.wait_idle()
        self.assertEqual(self.refusal("panel"),
                         "--panel must be a thickness: 18mm, 1.8cm or 0.75 (inches), not \"thick\"")


class Keeping(PageCase):
    def test_designs_come_back_after_a_restart(self):
        self.choose("box", "ported")
        self.type_into("volume", "40l")
        self.driver.find_element("id", "add-design").click()
        self.browser.wait_idle()
        self.type_into("qloss", "5", number=2)
        before = [self.shown(1), self.shown(2)]
        self.assertEqual(self.server.stop(), 0)
        self.server = Served(CLI, SAMPLE, work=self.work).start()
        self.addCleanup(self.server.stop)
        self.open()
        self.assertEqual([self.shown(1), self.shown(2)], before)
        self.assertEqual(self.control("volume").get_attribute("value"), "40l")
        self.assertEqual(self.control("qloss", 2).get_attribute("value"), "5")
        # And after a reload.
        self.driver.refresh()
        self.browser.wait_idle()
        self.assertEqual([self.shown(1), self.shown(2)], before)

    def test_a_removed_design_is_gone_from_the_directory(self):
        self.driver.find_element("id", "add-design").click()
        self.browser.wait_idle()
        self.assertTrue(os.path.exists(self.kept_file(2)))
        self.card(2).find_element("css selector", "button.remove").click()
        self.browser.wait_idle()
        self.assertFalse(os.path.exists(self.kept_file(2)))
        self.assertEqual(len(self.driver.find_elements("css selector", "form.design")), 1)
        self.assertEqual(len(self.plot_data("spl_db")["labels"]), 2)

    def test_the_downloads_are_the_command_lines_files(self):
        self.choose("box", "ported")
        self.type_into("duct", "1x7cm")
        kept = self.kept_file(1)
        w = self.work
        self.server.run_cli("design", "--load", kept, "--frd", os.path.join(w, "c.frd"),
                            "--zma", os.path.join(w, "c.zma"), "--save",
                            os.path.join(w, "c.json"), *GRID)
        self.server.run_cli("plot", kept, "-o", os.path.join(w, "c.svg"))
        self.server.run_cli("plot", kept, "-o", os.path.join(w, "c.png"))
        expected = {
            "frd": self.read(os.path.join(w, "c.frd")),
            "zma": self.read(os.path.join(w, "c.zma")),
            "kept": self.read(os.path.join(w, "c.json")),
            "svg": self.read(os.path.join(w, "c.svg")),
            "png": self.read(os.path.join(w, "c.png")),
            "csv": self.server.run_cli("design", "--load", kept, "--csv", *GRID, binary=True),
            "json": self.server.run_cli("design", "--load", kept, "--json", *GRID, binary=True),
        }
        names = {"kept": "design-1.json", "json": "design-1-results.json", "csv": "design-1.csv",
                 "frd": "design-1.frd", "zma": "design-1.zma", "svg": "design-1.svg",
                 "png": "design-1.png"}
        for export, name in names.items():
            self.card().find_element("css selector", "a[data-export='%s']" % export).click()
            path = os.path.join(self.browser.downloads, name)
            deadline = time.monotonic() + 20
            while not (os.path.exists(path) and not os.path.exists(path + ".crdownload")):
                self.assertLess(time.monotonic(), deadline, "no download of " + name)
                time.sleep(0.05)
            time.sleep(0.1)
            self.assertEqual(self.read(path), expected[export], export)
            os.unlink(path)

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()


class Solving(PageCase):
    def test_the_solvers_winner_becomes_a_design(self):
        form = self.driver.find_element("id", "solve")
        form.find_element("name", "driver").clear()
        form.find_element("name", "driver").send_keys("1")
        form.find_element("name", "max-volume").send_keys("40l")
        form.find_element("name", "max-port-velocity").send_keys("15")
        # Busy while it runs: the form is marked busy and its indicator shown,
        # then both go.
        self.js("window.busySeen = false; const form = arguments[0];"
                "new MutationObserver(records => { for (const r of records) if (r.oldValue === "
                "'true' || form.getAttribute('aria-busy') === 'true') window.busySeen = "
                "window.busySeen || !form.querySelector('.busy').hidden || r.oldValue === 'true';"
                "}).observe(form, {attributes: true, attributeOldValue: true, subtree: true})",
                form)
        form.find_element("css selector", "button[type=submit]").click()
        self.browser.wait_idle()
        self.assertTrue(self.js("return window.busySeen"))
        self.assertIsNone(form.get_attribute("aria-busy"))
        self.assertFalse(form.find_element("css selector", ".busy").is_displayed())
        won = os.path.join(self.work, "won.json")
        solved = json.loads(self.server.run_cli("solve", "1", "--file", self.server.file,
                                                "--max-volume", "40l", "--max-port-velocity",
                                                "15", "--json", "--save", won))
        with open(won, "rb") as f, open(self.kept_file(2), "rb") as g:
            self.assertEqual(g.read(), f.read())
        self.assertEqual(float(form.find_element(
            "css selector", "[data-key='winner.deepest_hz']").get_attribute("data-value")),
            solved["winner"]["deepest_hz"])
        self.assert_shown_as(self.cli_json("--load", won, *GRID), 2)
        # A limit refused beside its control.
        form.find_element("name", "max-volume").clear()
        form.find_element("name", "max-volume").send_keys("big")
        form.find_element("css selector", "button[type=submit]").click()
        self.browser.wait_idle()
        self.assertEqual(form.find_element("css selector", "output[data-refusal='max-volume']").text,
                         "--max-volume must be a volume: 40l, 1.4ft3 or 1.4 (cubic feet), not \"big\"")


class Reaching(PageCase):
    def test_every_control_has_a_label_and_the_keyboard_reaches_it(self):
        unlabelled = self.js(
            "return [...document.querySelectorAll('input, select, button')].filter(e => "
            "!e.closest('template') && e.offsetParent !== null && !(e.labels && e.labels.length) "
            "&& !e.getAttribute('aria-label') && !(e.textContent || '').trim())"
            ".map(e => e.outerHTML.slice(0, 80))")
        self.assertEqual(unlabelled, [])
        # Tab goes from the driver's field to the arrangement, then the wiring.
        from selenium.webdriver.common.keys import Keys

        self.control("driver").click()
        for name in ("arrangement", "wiring", "box"):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            self.assertEqual(self.driver.switch_to.active_element.get_attribute("name"), name)
        # The box is chosen with the keyboard alone: the first driver's is
        # ported, the next one down bandpass4.
        self.driver.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        self.browser.wait_idle()
        with open(self.kept_file(1)) as f:
            self.assertEqual(json.load(f)["box"], "bandpass4")
        # Every plot panel names its curve and is described for a reader.
        panels = self.js("return [...document.querySelectorAll('figure[data-plot]')]"
                         ".filter(f => !f.hidden).map(f => [f.dataset.plot, "
                         "f.querySelector('[role=img]').getAttribute('aria-labelledby')])")
        self.assertGreaterEqual(len(panels), 5)
        for key, caption in panels:
            self.assertTrue(caption, key)

    def test_a_phones_width_and_a_laptops(self):
        for width, height in ((390, 844), (1366, 768)):
            self.driver.set_window_size(width, height)
            time.sleep(0.3)
            overflow = self.js("return document.documentElement.scrollWidth - "
                               "document.documentElement.clientWidth")
            self.assertLessEqual(overflow, 0, width)
            chart = self.js("return document.querySelector('[data-plot=spl_db]').uplot.width")
            self.assertLessEqual(chart, width)
        self.driver.set_window_size(1366, 900)


if __name__ == "__main__":
    CLI, SAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    paths, why = chromium_paths()
    if paths is None:
        print("SKIPPED: the page's tests need a real browser: " + why)
        sys.exit(SKIP)
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("python3-selenium is not installed (scripts/install-dependencies.sh --tests)")
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
