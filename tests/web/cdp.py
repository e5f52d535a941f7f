"""A small driver for headless Chromium over its DevTools protocol, for the browser tests.

Starts Chromium with a private profile folder and debugging on a free local port, opens one page
target and talks to it over one websocket: commands with their answers, and the page's console
and exceptions collected as they come. Everything stays on 127.0.0.1.
"""
import asyncio
import ctypes
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websockets

CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
    "--disable-extensions", "--disable-background-networking", "--disable-sync",
    "--autoplay-policy=no-user-gesture-required", "--use-fake-ui-for-media-stream",
    "--use-fake-device-for-media-stream", "--mute-audio", "--remote-debugging-address=127.0.0.1",
    "--remote-debugging-port=0", "--window-size=800,600",
]


# Chromium is told to die with the test that started it (Linux's parent-death signal), so that a
# run stopped by a timeout or Ctrl-C leaves no browser behind spending the machine's cores.
def _die_with_parent():
    PR_SET_PDEATHSIG, SIGKILL = 1, 9
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0)


class Browser:
    def __init__(self, chromium="chromium", window_size=None):
        self.profile = tempfile.mkdtemp(prefix="ravlo-chromium-")
        flags = CHROMIUM_FLAGS + (["--window-size=%d,%d" % window_size] if window_size else [])
        self.process = subprocess.Popen([chromium, *flags, "--user-data-dir=" + self.profile, "about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=_die_with_parent)
        self.port = self._wait_for_port()

    def _wait_for_port(self, seconds=30):
        marker = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium stopped at start (status %d)" % self.process.returncode)
            if os.path.exists(marker):
                with open(marker) as f:
                    lines = f.read().split()
                if lines:
                    return int(lines[0])
            time.sleep(0.1)
        raise RuntimeError("chromium did not open its debugging port")

    def page_socket_url(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port, timeout=10) as answer:
            for target in json.load(answer):
                if target.get("type") == "page":
                    return target["webSocketDebuggerUrl"]
        raise RuntimeError("chromium has no page target")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One page target: send() a command and wait for its answer; console lines and exceptions
    gather in self.console as (level, text)."""

    def __init__(self, socket):
        self.socket = socket
        self.next_id = 0
        self.answers = {}
        self.events = []
        self.console = []
        self.reader = asyncio.ensure_future(self._read())

    @classmethod
    async def open(cls, url):
        socket = await websockets.connect(url, max_size=64 * 1024 * 1024, ping_interval=None)
        page = cls(socket)
        for domain in ("Page", "Runtime", "Log"):
            await page.send(domain + ".enable")
        return page

    async def _read(self):
        async for message in self.socket:
            data = json.loads(message)
            if "id" in data:
                future = self.answers.pop(data["id"], None)
                if future and not future.done():
                    future.set_result(data)
            else:
                self._event(data)

    def _event(self, data):
        method, params = data.get("method"), data.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.console.append(("exception", details.get("exception", {}).get("description", details.get("text"))))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            # A browser asks every site for an icon; a page that has none is not at fault.
            if not entry.get("url", "").endswith("/favicon.ico"):
                self.console.append((entry.get("level"), entry.get("text")))
        self.events.append(method)

    async def send(self, method, timeout=120, **params):
        self.next_id += 1
        future = asyncio.get_running_loop().create_future()
        self.answers[self.next_id] = future
        await self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        answer = await asyncio.wait_for(future, timeout)
        if "error" in answer:
            raise RuntimeError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    async def evaluate(self, expression, timeout=120):
        """The value of a JavaScript expression (awaited when it is a promise)."""
        result = await self.send("Runtime.evaluate", timeout=timeout, expression=expression,
                                 awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise RuntimeError("page: " + details.get("exception", {}).get("description", details.get("text", "")))
        return result.get("result", {}).get("value")

    # The old page is marked before it is left, so that a ready test cannot be answered by it.
    async def goto(self, url, ready="window.playground && window.playground.ready", timeout=60):
        await self.evaluate("window.leftByTheTest = true")
        await self.send("Page.navigate", url=url)
        await self.wait_for("!window.leftByTheTest && (" + ready + ")", timeout)

    async def reload(self, ready="window.playground && window.playground.ready", timeout=60):
        await self.evaluate("window.leftByTheTest = true")
        await self.send("Page.reload")
        await self.wait_for("!window.leftByTheTest && (" + ready + ")", timeout)

    async def wait_for(self, expression, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if await self.evaluate("!!(" + expression + ")"):
                    return
            except RuntimeError:
                pass
            await asyncio.sleep(0.1)
        raise RuntimeError("timed out waiting for " + expression)

    async def key(self, key, shift=False):
        modifiers = 8 if shift else 0
        text = key.upper() if shift else key
        code = "Key" + key.upper()
        for kind in ("keyDown", "keyUp"):
            await self.send("Input.dispatchKeyEvent", type=kind, key=text, code=code, text=text if kind == "keyDown" else "",
                            modifiers=modifiers, windowsVirtualKeyCode=ord(key.upper()))

    async def close(self):
        self.reader.cancel()
        await self.socket.close()
