#!/usr/bin/env python3
"""The page that opens replays (vesmark.html), in headless Chromium over the
DevTools protocol: real replays of five versions opened through the file input
and by a drop, each drawn as vesmark-cli --json tells it, switching between them,
a folder, bad files with the CLI's failure texts, the page from a static host,
the largest replay's action list drawn only where it is seen, and no request
beyond the page itself.

Environment: VESMARK_PAGE, VESMARK_CLI, VESMARK_CLI_FIXTURES, VESMARK_WORK,
VESMARK_REPLAYS (the real replays), CHROMIUM (default /usr/bin/chromium).
"""
import asyncio
import functools
import json
import os
import shutil
import subprocess
import sys
import threading
import unittest
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

PAGE = CLI = WORK = REPLAYS = None
# One replay of each reading: 1.02, 1.21, 1.26, 1.32 and 2.0 (W3Champions).
FIVE = ["gowarcraft3/test_102.w3g", "deerchao-w3gparser/1.21-ffa.w3g", "dd-ta-w3g-parser/replay_5000.w3g",
        "w3gjs/reforged2.w3g", "kittywork/w3c-20250511151824.w3g"]
LARGEST = "fate-west/Fate_Another_Replay_01_28_2021_04_48_00.w3g"

# What the page shows of the game now: title, players table, chart lines, winner.
DRAWN = """(() => {
  const rows = [...document.querySelectorAll("#player-table tbody tr:not(.team)")].map((tr) => [...tr.cells].map((c) => c.textContent));
  const heads = [...document.querySelectorAll("#players thead th")].map((th) => th.textContent);
  const watching = document.getElementById("observers");
  const observers = watching ? watching.textContent.replace(/^Observers: /, "") : "";
  const lines = [...document.querySelectorAll("#apm-chart polyline[data-player]")].map((l) =>
    [Number(l.getAttribute("data-player")), l.getAttribute("points").split(" ").length]);
  const facts = {};
  const dts = document.querySelectorAll("#facts dt");
  for (const dt of dts) facts[dt.textContent] = dt.nextElementSibling.textContent;
  return { title: document.querySelector("#shown h1").textContent, heads, rows, observers, lines, facts,
           shown: document.body.dataset.shown, actions: document.querySelector("#actions .note").textContent };
})()"""


def cli_json(path):
    """vesmark-cli --json --summary of the file, run beside it as the page names it."""
    done = subprocess.run([CLI, "--json", "--summary", os.path.basename(path)], cwd=os.path.dirname(path),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return json.loads(done.stdout)


def cli_failure(path):
    done = subprocess.run([CLI, os.path.basename(path)], cwd=os.path.dirname(path),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert done.returncode == 1, done
    return done.stderr.decode("utf-8").rstrip("\n")


def in_browser(test, served=False):
    """Runs the coroutine test with a fresh browser on the page (self.browser),
    opened from the file system or, served, from a static server on loopback."""
    @functools.wraps(test)
    def run(self):
        server = None
        if served:
            folder = os.path.dirname(os.path.abspath(PAGE))

            class Quiet(SimpleHTTPRequestHandler):
                def __init__(self, *args, **kwargs):
                    super().__init__(*args, directory=folder, **kwargs)

                def log_message(self, *args):
                    pass
            server = ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
            threading.Thread(target=server.serve_forever, daemon=True).start()

        async def whole():
            self.browser = await cdp.Browser().start(WORK)
            try:
                if server:
                    self.url = f"http://127.0.0.1:{server.server_address[1]}/{os.path.basename(PAGE)}"
                else:
                    self.url = "file://" + os.path.abspath(PAGE)
                await self.browser.open(self.url)
                await test(self)
            finally:
                await self.browser.close()
        try:
            asyncio.run(whole())
        finally:
            if server:
                server.shutdown()
                server.server_close()
    return run


class PageTest(unittest.TestCase):
    async def settled(self, count):
        """Waits until `count` files are listed and none is being read."""
        await self.browser.wait_for(f"document.querySelectorAll('#opened .game').length === {count} && "
                                    "document.body.dataset.pending === '0'")

    async def show(self, index):
        await self.browser.evaluate(f"document.querySelector('#opened [data-game=\"{index}\"]').click()")
        await self.browser.wait_for(f"document.body.dataset.shown === '{index}'")
        return await self.browser.evaluate(DRAWN)

    def check_drawn(self, drawn, expected):
        self.assertEqual(drawn["title"], expected["title"])

        def observer(p):
            return p["race"] == "Observer" or ("result" in p and p["result"] is None)

        # The players who play by team (in the table's order within one), the observers apart.
        players = sorted((p for p in expected["players"] if not observer(p)), key=lambda p: p["team"])
        self.assertEqual([r[0] for r in drawn["rows"]], [p["name"] for p in players])
        self.assertEqual(drawn["observers"], ", ".join(p["name"] for p in expected["players"] if observer(p)))
        column = {h: i for i, h in enumerate(drawn["heads"])}
        for row, p in zip(drawn["rows"], players):
            # The race text once (a Random pick's played race is in it); the actions he
            # counted and their APM over the time he was in the game.
            self.assertEqual((row[column["Race"]], row[column["Actions"]], row[column["APM"]]),
                             (p["race"], str(p.get("counted", p["actions"])), str(p.get("apmPresent", p["apm"]))),
                             p["name"])
            if "Result" in column:
                self.assertEqual(row[column["Result"]], p.get("result", ""))

        def points(p):
            # A minute of ten seconds or more of his time in the game is a point.
            duration = expected["durationMs"]
            end = p["leftMs"] if isinstance(p.get("leftMs"), int) and p["leftMs"] < duration else duration
            return sum(1 for i in range(len(p["apmTimeline"])) if i * 60000 < end and min(60000, end - i * 60000) >= 10000)

        # The lines by team, as the legend names them.
        charted = [[p["id"], points(p)] for p in sorted(expected["players"], key=lambda p: p["team"])
                   if not observer(p) and p.get("counted", p["actions"]) > 0 and isinstance(p.get("apmTimeline"), list)
                   and points(p) > 0]
        self.assertEqual(drawn["lines"], charted)
        winner = expected.get("winner")
        if winner is not None:
            self.assertEqual(drawn["facts"]["Winner"], f"Team {winner['team'] + 1} (by {winner['rule']})")
        self.assertEqual(drawn["facts"]["Duration"], expected["duration"])

    @in_browser
    async def test_five_versions_picked_and_dropped_and_switched(self):
        paths = [os.path.join(REPLAYS, f) for f in FIVE]
        await self.browser.pick("#pick-files", paths[:3])
        await self.settled(3)
        # The first of the files opened together is shown.
        self.assertEqual(await self.browser.evaluate("document.body.dataset.shown"), "0")
        await self.browser.drop(paths[3:])
        await self.settled(5)
        self.assertEqual(await self.browser.evaluate("document.body.dataset.shown"), "3")
        expected = [cli_json(p) for p in paths]
        # Every game, then back to the first: each drawn as the CLI tells it.
        for index in [1, 4, 0, 3, 2, 0]:
            with self.subTest(file=FIVE[index]):
                self.check_drawn(await self.show(index), expected[index])
        entries = await self.browser.evaluate(
            "[...document.querySelectorAll('#opened .game')].map((b) => [...b.children].map((s) => s.textContent))")
        for entry, path, doc in zip(entries, paths, expected):
            self.assertEqual(entry[0], os.path.basename(path))
            self.assertEqual(entry[2], (doc["map"] or "(no map)") + " \u00b7 " + doc["duration"])
        self.assertEqual(self.outside(), [])

    @in_browser
    async def test_bad_files_get_the_cli_failure_texts(self):
        bad = os.path.join(WORK, "page-bad")
        shutil.rmtree(bad, ignore_errors=True)
        os.makedirs(bad)
        subprocess.run([os.environ["VESMARK_CLI_FIXTURES"], bad], check=True)
        with open(os.path.join(bad, "random.w3g"), "rb") as f:
            whole = f.read()
        for name, data in (("cut.w3g", whole[:-10]), ("zero.w3g", b"")):
            with open(os.path.join(bad, name), "wb") as f:
                f.write(data)
        names = ["cut.w3g", "zero.w3g", "corrupted.w3g"]
        await self.browser.pick("#pick-files", [os.path.join(bad, n) for n in names])
        await self.settled(3)
        for index, name in enumerate(names):
            await self.browser.evaluate(f"document.querySelector('#opened [data-game=\"{index}\"]').click()")
            await self.browser.wait_for(f"document.body.dataset.shown === '{index}'")
            self.assertEqual(await self.browser.evaluate("document.getElementById('load-error').textContent"),
                             cli_failure(os.path.join(bad, name)))
        # A good file after them still opens.
        await self.browser.pick("#pick-files", [os.path.join(bad, "basic.w3g")])
        await self.settled(4)
        self.check_drawn(await self.show(3), cli_json(os.path.join(bad, "basic.w3g")))
        self.assertEqual(self.outside(), [])

    @in_browser
    async def test_folder_gives_its_replays_only(self):
        folder = os.path.join(WORK, "page-folder")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "later"))
        shutil.copy(os.path.join(REPLAYS, FIVE[0]), os.path.join(folder, "a.w3g"))
        shutil.copy(os.path.join(REPLAYS, FIVE[3]), os.path.join(folder, "later", "b.w3g"))
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not a replay\n")
        await self.browser.pick("#pick-folder", [folder])
        await self.settled(2)
        names = await self.browser.evaluate(
            "[...document.querySelectorAll('#opened .game')].map((b) => [b.firstChild.textContent, b.classList.contains('bad')])")
        self.assertEqual(sorted(names), [["a.w3g", False], ["b.w3g", False]])

    @in_browser
    async def test_largest_replay_draws_the_rows_in_view(self):
        path = os.path.join(REPLAYS, LARGEST)
        await self.browser.drop([path])
        await self.settled(1)
        await self.browser.wait_for("document.body.dataset.dropToDrawnMs")
        drawn = await self.browser.evaluate("document.querySelectorAll('#action-rows .row').length")
        self.assertGreater(drawn, 10)
        self.assertLess(drawn, 100)
        # At the bottom, the last action is drawn (every kind shown, not the players' commands alone).
        await self.browser.evaluate("document.getElementById('commands-only').click()")
        await self.browser.evaluate("(() => { const v = document.getElementById('action-rows'); "
                                    "v.scrollTop = v.scrollHeight; })()")
        done = subprocess.run([CLI, "--tsv", path], stdout=subprocess.PIPE, check=True)
        last = done.stdout.decode("utf-8").rstrip("\n").split("\n")[-1].split("\t")
        # The page's clock leaves out a zero hour: 01:10:20 as 1:10:20, 00:07:21 as 7:21.
        h, m, sec = (int(x) for x in last[1].split(":"))
        clock = f"{h}:{m:02}:{sec:02}" if h else f"{m}:{sec:02}"
        await self.browser.wait_for(
            "(() => { const rows = document.querySelectorAll('#action-rows .row'); const r = rows[rows.length - 1];"
            f" return r && r.children[0].textContent === {json.dumps(clock)}"
            f" && r.children[2].textContent === {json.dumps(last[3])}; }})()", 10)
        self.assertEqual(self.outside(), [])

    @functools.partial(in_browser, served=True)
    async def test_from_a_static_host(self):
        path = os.path.join(REPLAYS, FIVE[2])
        await self.browser.pick("#pick-files", [path])
        await self.settled(1)
        self.check_drawn(await self.show(0), cli_json(path))
        self.assertEqual(self.outside(), [])

    def outside(self):
        """Requests beyond the page itself (its worker comes from its own text, as a blob)."""
        return [u for u in self.browser.requests if u != self.url and not u.startswith("blob:")]


def main():
    global PAGE, CLI, WORK, REPLAYS
    PAGE, CLI, WORK = os.environ["VESMARK_PAGE"], os.environ["VESMARK_CLI"], os.environ["VESMARK_WORK"]
    REPLAYS = os.environ.get("VESMARK_REPLAYS", "")
    os.makedirs(WORK, exist_ok=True)
    if not os.path.exists(cdp.chromium_path()):
        print(f"page_test: no Chromium at {cdp.chromium_path()} (set CHROMIUM; scripts/install-deps installs it)")
        sys.exit(1)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(PageTest)
    if not all(os.path.exists(os.path.join(REPLAYS, f)) for f in FIVE + [LARGEST]):
        print("page_test: the real replays are not there (VESMARK_REPLAYS): only the bad files and nothing else")
        suite = unittest.TestSuite([PageTest("test_bad_files_get_the_cli_failure_texts")])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len({id(test) if not hasattr(test, "test_case") else id(test.test_case)
                  for test, _ in result.failures + result.errors})
    print(f"{result.testsRun - failed} passed, {failed} failed")
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
