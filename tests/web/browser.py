"""Headless Chromium driven by Selenium, as the browser tests, the page's
benchmark and the README's screenshot start it: Debian's chromium and
chromedriver (found on PATH, or named by TUNELOFT_CHROMIUM and
TUNELOFT_CHROMEDRIVER), a new empty profile, no background networking (the
machine's network may be closed), --no-sandbox only when running as root,
and the browser's console and network logs kept."""

import os
import shutil
import tempfile

SKIP = 77  # ctest's SKIP_RETURN_CODE


def chromium_paths():
    """The browser and its driver, or (None, reason) when one is missing."""
    browser = os.environ.get("TUNELOFT_CHROMIUM") or shutil.which("chromium") or \
        shutil.which("chromium-browser")
    driver = os.environ.get("TUNELOFT_CHROMEDRIVER") or shutil.which("chromedriver")
    if not browser:
        return None, "chromium is not installed (scripts/install-dependencies.sh --tests)"
    if not driver:
        return None, "chromedriver is not installed (scripts/install-dependencies.sh --tests)"
    return (browser, driver), None


class Browser:
    def __init__(self, width=1366, height=900, downloads=None):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        paths, why = chromium_paths()
        if paths is None:
            raise RuntimeError(why)
        browser, driver = paths
        self.profile = tempfile.mkdtemp(prefix="tuneloft-chromium-")
        self.downloads = downloads or os.path.join(self.profile, "downloads")
        os.makedirs(self.downloads, exist_ok=True)
        options = webdriver.ChromeOptions()
        options.binary_location = browser
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps", "--disable-extensions",
                     "--user-data-dir=" + os.path.join(self.profile, "user"),
                     "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
        })
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service(driver), options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def wait_idle(self, timeout=30):
        """Until the page has started and has no request in flight."""
        from selenium.webdriver.support.ui import WebDriverWait

        WebDriverWait(self.driver, timeout, poll_frequency=0.02).until(
            lambda d: d.execute_script(
                "return document.body.dataset.started === 'true' && "
                "document.body.dataset.pending === '0'"))

    def console_errors(self):
        """The console's errors and warnings since the last call."""
        return [e for e in self.driver.get_log("browser")
                if e.get("level") in ("SEVERE", "WARNING")]

    def requested_addresses(self):
        """Every address the page asked for since the last call (Chromium's
        network log)."""
        import json

        addresses = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                addresses.append(message["params"]["request"]["url"])
        return addresses
