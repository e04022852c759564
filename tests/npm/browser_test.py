#!/usr/bin/env python3
"""The npm package's browser entry (browser.mjs, the core without its Node
branch) in headless Chromium: a page on a static host on loopback imports it
from the unpacked tarball, parses a fixture's bytes to vesmark-cli's --json
document, a File by its name, and a cut file to a ReplayError with the CLI's text.

Environment: VESMARK_NPM_TGZ, VESMARK_CLI, VESMARK_CLI_FIXTURES, VESMARK_WORK,
CHROMIUM (default /usr/bin/chromium).
"""
import asyncio
import json
import os
import shutil
import subprocess
import sys
import tarfile
import threading
import unittest
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import cdp  # noqa: E402

PAGE = """<!doctype html><meta charset="utf-8"><title>vesmark</title>
<script type="module">
import vesmark, { parse, ReplayError, version } from "./node_modules/vesmark/browser.mjs";
window.vesmark = { parse, ReplayError, version, defaultExport: vesmark.parse === parse };
document.body.dataset.ready = "1";
</script><body></body>"""

# What the page makes of the served files: the documents as text, the error's parts.
CHECK = """(async () => {
  const bytes = new Uint8Array(await (await fetch("basic.w3g")).arrayBuffer());
  const document = await vesmark.parse(bytes, { name: "basic.w3g" });
  const summary = await vesmark.parse(new File([bytes], "basic.w3g"), { summary: true });
  let error = null;
  try { await vesmark.parse(bytes.subarray(0, 40), { name: "cut.w3g" }); }
  catch (thrown) { error = [thrown instanceof vesmark.ReplayError, thrown.name, thrown.message, thrown.failure]; }
  return JSON.stringify({ document, summary, error, version: vesmark.version, defaultExport: vesmark.defaultExport,
                          plain: Object.getPrototypeOf(document) === Object.prototype });
})()"""


def need(name):
    value = os.environ.get(name)
    if not value:
        sys.exit(f"{name} is not set (see the head of {__file__})")
    return value


class BrowserEntry(unittest.TestCase):
    def test_the_browser_entry_parses_in_chromium(self):
        folder = os.path.join(need("VESMARK_WORK"), "npm-browser")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        with tarfile.open(need("VESMARK_NPM_TGZ")) as packed:
            packed.extractall(folder)  # the build's own tarball
        os.makedirs(os.path.join(folder, "node_modules"))
        os.rename(os.path.join(folder, "package"), os.path.join(folder, "node_modules", "vesmark"))
        subprocess.run([need("VESMARK_CLI_FIXTURES"), folder], check=True)
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(PAGE)
        cli = lambda *args: json.loads(subprocess.run([need("VESMARK_CLI"), *args, "basic.w3g"], cwd=folder,
                                                      stdout=subprocess.PIPE, check=True).stdout)

        class Quiet(SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass
        Quiet.extensions_map = {**SimpleHTTPRequestHandler.extensions_map, ".mjs": "text/javascript"}
        server = ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
        threading.Thread(target=server.serve_forever, daemon=True).start()

        async def whole():
            browser = await cdp.Browser().start(folder)
            try:
                await browser.open(f"http://127.0.0.1:{server.server_address[1]}/index.html")
                await browser.wait_for("document.body && document.body.dataset.ready === '1'")
                return json.loads(await browser.evaluate(CHECK))
            finally:
                await browser.close()
        try:
            seen = asyncio.run(whole())
        finally:
            server.shutdown()
            server.server_close()
        self.assertEqual(seen["document"], cli("--json"))
        self.assertEqual(seen["summary"], cli("--json", "--summary"))
        self.assertEqual(seen["error"], [True, "ReplayError", "cut.w3g: cut short", "cut short"])
        self.assertEqual((seen["plain"], seen["defaultExport"]), (True, True))
        with open(os.path.join(folder, "node_modules", "vesmark", "package.json")) as f:
            self.assertEqual(seen["version"], json.load(f)["version"])


if __name__ == "__main__":
    unittest.main()
