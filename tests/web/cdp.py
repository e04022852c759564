"""A headless Chromium driven over the DevTools protocol (Debian's
python3-websockets), for the page that opens replays: its tests and its benchmark.
The binary is CHROMIUM's (default /usr/bin/chromium); no browser is downloaded."""
import asyncio
import json
import os
import shutil
import subprocess
import tempfile

import websockets


def chromium_path():
    return os.environ.get("CHROMIUM") or "/usr/bin/chromium"


class Browser:
    """One Chromium with a profile of its own and one page, attached in flat mode:
    the page's and its workers' network requests are all logged in `requests`."""

    async def start(self, folder):
        binary = chromium_path()
        if not os.path.exists(binary):
            raise FileNotFoundError(f"no Chromium at {binary} (set CHROMIUM, or scripts/install-deps installs it)")
        self.profile = tempfile.mkdtemp(dir=folder, prefix="profile-")
        args = [binary, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--remote-debugging-port=0",
                "--user-data-dir=" + self.profile, "--window-size=1280,900", "about:blank"]
        # Chromium refuses to start as root inside its sandbox; a user keeps it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(port_file):
                with open(port_file) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    break
            await asyncio.sleep(0.05)
        else:
            raise RuntimeError("Chromium did not open its DevTools port")
        self.socket = await websockets.connect(f"ws://127.0.0.1:{lines[0]}{lines[1]}", max_size=1 << 28)
        self.next_id = 0
        self.waiting = {}
        self.events = []
        self.requests = []
        self.console = []
        self.reader = asyncio.ensure_future(self._read())
        target = await self.send("Target.createTarget", url="about:blank")
        self.session = (await self.send("Target.attachToTarget", targetId=target["targetId"], flatten=True))["sessionId"]
        await self._watch(self.session)
        await self.send("Target.setAutoAttach", self.session, autoAttach=True, waitForDebuggerOnStart=True,
                        flatten=True)
        await self.send("Page.enable", self.session)
        await self.send("DOM.enable", self.session)
        return self

    async def _watch(self, session):
        await self.send("Network.enable", session)
        await self.send("Runtime.enable", session)

    async def _read(self):
        async for text in self.socket:
            message = json.loads(text)
            if "id" in message:
                future = self.waiting.pop(message["id"], None)
                if future is not None and not future.done():
                    if "error" in message:
                        future.set_exception(RuntimeError(f"{message['error']}"))
                    else:
                        future.set_result(message.get("result", {}))
                continue
            method, params = message.get("method"), message.get("params", {})
            if method == "Network.requestWillBeSent":
                self.requests.append(params["request"]["url"])
            elif method == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in params["args"]))
            elif method == "Runtime.exceptionThrown":
                self.console.append("exception: " + json.dumps(params["exceptionDetails"])[:500])
            elif method == "Target.attachedToTarget":
                # A worker: its requests are logged too, then it runs.
                asyncio.ensure_future(self._attached(params["sessionId"]))
            self.events.append((method, params))

    async def _attached(self, session):
        try:
            await self._watch(session)
            await self.send("Runtime.runIfWaitingForDebugger", session)
        except RuntimeError:
            pass

    async def send(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        future = asyncio.get_running_loop().create_future()
        self.waiting[self.next_id] = future
        await self.socket.send(json.dumps(message))
        return await asyncio.wait_for(future, 120)

    async def page(self, method, **params):
        return await self.send(method, self.session, **params)

    async def evaluate(self, expression):
        result = await self.page("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:80]}: {result['exceptionDetails']}")
        return result["result"].get("value")

    async def wait_for(self, expression, seconds=120):
        for _ in range(int(seconds * 20)):
            value = await self.evaluate(expression)
            if value:
                return value
            await asyncio.sleep(0.05)
        raise TimeoutError(f"never true: {expression}")

    async def open(self, url):
        loaded = asyncio.get_running_loop().create_future()
        count = len(self.events)
        await self.page("Page.navigate", url=url)
        while not any(m == "Page.loadEventFired" for m, _ in self.events[count:]):
            await asyncio.sleep(0.05)

    async def pick(self, selector, paths):
        document = await self.page("DOM.getDocument")
        node = await self.page("DOM.querySelector", nodeId=document["root"]["nodeId"], selector=selector)
        await self.page("DOM.setFileInputFiles", nodeId=node["nodeId"], files=[os.path.abspath(p) for p in paths])

    async def drop(self, paths, x=700, y=400):
        data = {"items": [], "files": [os.path.abspath(p) for p in paths], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            await self.page("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)

    async def screenshot(self, path):
        import base64
        shot = await self.page("Page.captureScreenshot", format="png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    async def close(self):
        try:
            await self.send("Browser.close")
        except Exception:
            pass
        self.reader.cancel()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
