"""A headless Chromium driven over its DevTools protocol on a pipe (--remote-debugging-pipe):
no port, no extra package. One page, sized and behaving like a phone's browser, with page
scripts switched off, so what it shows works without JavaScript."""

import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class BrowserError(Exception):
    pass


def find_chromium():
    """The Chromium binary on PATH, or None."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class HeadlessBrowser:
    TIMEOUT_SECONDS = 20

    def __init__(self, binary, width, height, scale=2):
        self._profile = tempfile.mkdtemp(prefix="delvora-browser-")
        self._log = open(os.path.join(self._profile, "browser.log"), "w+b")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def map_pipes():
            # The protocol's pipe: the browser reads commands on fd 3 and writes on fd 4.
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self._process = subprocess.Popen(
            [binary, "--headless", "--remote-debugging-pipe",
             # Only the dev server's own pages on loopback are opened; a container often lacks
             # what the sandbox needs.
             "--no-sandbox",
             "--user-data-dir=" + self._profile, "--no-first-run", "--no-default-browser-check",
             "--disable-gpu", "--disable-extensions", "--disable-sync",
             "--disable-background-networking", "--hide-scrollbars", "about:blank"],
            pass_fds=(3, 4), preexec_fn=map_pipes,
            stdout=self._log, stderr=self._log)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self._events = []
        self._session = None
        try:
            target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            self._session = self.call("Target.attachToTarget",
                                      {"targetId": target, "flatten": True})["sessionId"]
            self.call("Page.enable")
            # mobile: the page is laid out as a phone's browser does it, at 980 px wide unless it
            # declares a viewport of its own.
            self.call("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": scale,
                       "mobile": True})
            self.call("Emulation.setScriptExecutionDisabled", {"value": True})
        except BrowserError:
            self.close()
            raise

    # --- the protocol

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._from_browser], [], [], left)[0]:
                raise BrowserError("the browser did not answer in time" + self._log_tail())
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise BrowserError("the browser closed its pipe" + self._log_tail())
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(raw)

    def _log_tail(self):
        """The last lines the browser wrote, to tell why it failed."""
        self._log.flush()
        self._log.seek(0)
        lines = self._log.read().decode(errors="replace").splitlines()[-15:]
        return "".join("\n  browser: " + line for line in lines)

    def call(self, method, params=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if self._session:
            message["sessionId"] = self._session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + self.TIMEOUT_SECONDS
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise BrowserError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self._events.append(reply["method"])

    def _wait_for_event(self, method):
        deadline = time.monotonic() + self.TIMEOUT_SECONDS
        while method not in self._events:
            reply = self._read_message(deadline)
            if "method" in reply:
                self._events.append(reply["method"])
        self._events.remove(method)

    # --- what a player does

    def open(self, url):
        self._events.clear()
        result = self.call("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise BrowserError(f"{url}: {result['errorText']}")
        self._wait_for_event("Page.loadEventFired")

    def value(self, expression):
        """What a DevTools expression evaluates to on the page (page scripts stay off)."""
        result = self.call("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def tap(self, selector, then_loads=False):
        """A click in the middle of the element the selector finds, as a finger's tap lands."""
        box = self.value(
            f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
            " if (!e) return null; const r = e.getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        if box is None:
            raise BrowserError(f"nothing on the page matches {selector}")
        self._events.clear()
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": box[0], "y": box[1], "button": "left",
                       "clickCount": 1})
        if then_loads:
            self._wait_for_event("Page.loadEventFired")

    def type(self, text):
        """Keys typed into whatever has the focus."""
        for character in text:
            self.call("Input.dispatchKeyEvent",
                      {"type": "keyDown", "text": character, "unmodifiedText": character})
            self.call("Input.dispatchKeyEvent", {"type": "keyUp"})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def close(self):
        try:
            self._session = None
            self.call("Browser.close")
        except (BrowserError, OSError):
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        self._log.close()
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
