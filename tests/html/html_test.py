#!/usr/bin/env python3
"""The page of vesmark-cli --html, opened in headless Chromium.

Usage: html_test.py VESMARK_CLI MAKE_HTML_FIXTURE WORK_FOLDER
Exits 77 (skipped) with a message when no Chromium is installed
(scripts/install-deps installs Debian's `chromium`).
"""
import base64
import hashlib
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = None
FOLDER = None
CHROMIUM = None

NAMES = ["Grubby", "\u0411\u043e\u0440\u0438\u0441", "\u5c0f\u660e", '"><svg onload=alert(1)>']
OBSERVER = "Watcher"  # in a slot between the players, last in the table
MAP = "(4)<b>&amp;\u2028Isles"
# The file's name is in the title.
FILE = '"><i>story&amp;.w3g'
TITLE = FILE + " (custom)"
SCRIPT_CHAT = "</script><script>document.title='owned'</script>"
MARKUP_CHAT = "<img src=x onerror=alert(2)> \u2028 & done"


def run(*args):
    return subprocess.run([CLI, *args], cwd=FOLDER, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class Page(html.parser.HTMLParser):
    """Every element with its attributes, and every text with the ids of the
    elements around it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.elements = []
        self.texts = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.elements.append((tag, attrs, [a.get("id") for _, a in self.stack if a.get("id")]))
        if tag not in ("meta", "link", "br", "img", "input", "hr", "col"):
            self.stack.append((tag, attrs))

    def handle_startendtag(self, tag, attrs):
        self.elements.append((tag, dict(attrs), [a.get("id") for _, a in self.stack if a.get("id")]))

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                del self.stack[i:]
                break

    def handle_data(self, data):
        ids = [a.get("id") for _, a in self.stack if a.get("id")]
        tags = [t for t, _ in self.stack]
        self.texts.append((data, ids, tags))

    def text_in(self, where):
        """All text inside the element of this id (or of this tag), joined."""
        return "".join(t for t, ids, tags in self.texts if where in ids or where in tags)


def chromium(page_path, *extra):
    """Chromium's stdout and stderr for the page, with a profile of its own."""
    profile = tempfile.mkdtemp(dir=FOLDER, prefix="profile-")
    try:
        args = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile,
                "--enable-logging=stderr", "--v=0", *extra, "file://" + os.path.abspath(page_path)]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


class HtmlPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        done = run("--html", FILE, "-o", "story.html")
        assert done.returncode == 0 and done.stdout == b"" and done.stderr == b"", done
        with open(os.path.join(FOLDER, "story.html"), "rb") as f:
            cls.source = f.read()
        cls.data = json.loads(run("--json", "--summary", FILE).stdout)
        dom, cls.log = chromium(os.path.join(FOLDER, "story.html"), "--dump-dom")
        cls.page = Page()
        cls.page.feed(dom)

    def test_loads_without_a_console_message(self):
        console = [line for line in self.log.splitlines() if "CONSOLE" in line or "Uncaught" in line]
        self.assertEqual(console, [])
        body = [attrs for tag, attrs, _ in self.page.elements if tag == "body"]
        self.assertEqual(body[0].get("data-ready"), "yes")

    def test_needs_nothing_from_outside(self):
        for tag, attrs, _ in self.page.elements:
            self.assertNotIn("src", attrs, (tag, attrs))
            # The links go to the page's own sections.
            self.assertTrue(attrs.get("href", "#").startswith("#"), (tag, attrs))
        self.assertIn(b"default-src 'none'", self.source)
        # ASCII throughout: the page reads the same whatever charset it is served with.
        self.assertTrue(self.source.isascii())

    def test_each_name_everywhere_it_is_shown(self):
        self.assertEqual([p["name"] for p in self.data["players"]], NAMES + [OBSERVER])
        for name in NAMES:
            with self.subTest(name=name):
                for where in ("players", "apm-legend", "builds", "action-rows"):
                    self.assertIn(name, self.page.text_in(where), where)

    def test_one_polyline_per_player(self):
        lines = [(attrs, ids) for tag, attrs, ids in self.page.elements if tag == "polyline" and "data-player" in attrs]
        self.assertEqual(sorted(a["data-player"] for a, _ in lines), ["1", "2", "3", "4"])
        for attrs, ids in lines:
            self.assertIn("apm-chart", ids)
            self.assertEqual(len(attrs["points"].split()), 3)  # minutes 1, 2 and the last half
        titles = [t for t, ids, tags in self.page.texts if "polyline" in tags]
        self.assertEqual(sorted(titles), sorted(NAMES))

    def test_outside_text_stays_text(self):
        # Only the page's own elements: no markup out of a name, the map or a chat line.
        # The chart and the line style of each team in its legend.
        self.assertEqual([t for t, _, _ in self.page.elements if t == "svg"], ["svg"] * 3)
        self.assertEqual([t for t, _, _ in self.page.elements if t in ("img", "b", "i")], [])
        self.assertEqual(len([t for t, _, _ in self.page.elements if t == "script"]), 3)
        for tag, attrs, _ in self.page.elements:
            self.assertEqual([a for a in attrs if a.startswith("on")], [], tag)
        self.assertIn(MAP, self.page.text_in("facts"))
        self.assertEqual(self.page.text_in("h1"), TITLE)
        page_title = [t for t, _, tags in self.page.texts if tags[-1:] == ["title"] and "head" in tags]
        self.assertEqual(page_title, [TITLE + " \u2013 Vesmark"])
        # Before the script runs too: the title in the markup.
        self.assertIn(b"<title>&quot;&gt;&lt;i&gt;story&amp;amp;.w3g (custom)", self.source)
        # In the data inside <script>: no character that could end it or open a comment.
        for start in (b'id="game">', b'id="rows">'):
            data = self.source.split(start, 1)[1].split(b"</script>", 1)[0]
            for forbidden in (b"<", b">", b"&", "\u2028".encode(), "\u2029".encode()):
                self.assertNotIn(forbidden, data)
        chat = self.page.text_in("chat")
        self.assertIn(SCRIPT_CHAT, chat)
        self.assertIn(MARKUP_CHAT, chat)
        self.assertIn(NAMES[3], chat)
        self.assertNotIn("owned", self.page.text_in("title"))

    def test_the_story(self):
        facts = self.page.text_in("facts")
        self.assertIn("Team 1 (by leave results)", facts)
        # Which game it was, as the data has it.
        for name, member in (("Platform", "platform"), ("Matchup", "matchup"), ("Game id", "gameId")):
            self.assertIn(name + self.data[member], facts)
        players = self.page.text_in("players")
        for text in ("win", "loss", "2:21", "Spot"):
            self.assertIn(text, players)
        self.assertEqual(self.page.text_in("builds").count("Peasant"), 28)
        # Empty sections are there but hidden.
        for tag, attrs, _ in self.page.elements:
            if attrs.get("id") in ("heroes", "mmd"):
                self.assertEqual(attrs.get("class"), "empty")

    def test_the_action_list_is_drawn_as_it_scrolls(self):
        rows = [a for t, a, ids in self.page.elements if a.get("class") == "row"]
        self.assertEqual(len(rows), 32)  # all of them: fewer than a screen
        # The players' commands, not the record the game wrote for Grubby.
        self.assertIn("32 of 33 actions", self.page.text_in("actions"))

    def test_observers_apart_without_a_colour(self):
        self.assertEqual(self.page.text_in("observers"), "Observers: " + OBSERVER)
        self.assertNotIn(OBSERVER, self.page.text_in("apm-legend"))
        self.assertNotIn(OBSERVER, self.page.text_in("player-table"))
        # The teams in the players' table, each player once with his race once.
        table = self.page.text_in("player-table")
        self.assertLess(table.index("Team 1"), table.index(NAMES[1]))
        self.assertLess(table.index(NAMES[1]), table.index("Team 2"))
        self.assertEqual(table.count("Human"), 4)
        # The result line first, from the core.
        self.assertTrue(self.page.text_in("result-line").startswith("Team 1 won (leave results): Grubby (Human)"))
        # A private message by the person it goes to.
        self.assertIn("to Grubby", self.page.text_in("chat"))


# Run inside the page once it is drawn (its hash added to the page's policy):
# what a reader at that width meets, and what the controls do.
PROBE = r"""
(() => {
  const out = {};
  const width = document.documentElement.clientWidth;
  out.width = window.innerWidth;
  const scrolls = (e) => {
    for (let a = e.parentElement; a; a = a.parentElement) {
      const o = getComputedStyle(a).overflowX;
      if (o === "auto" || o === "scroll" || o === "hidden") return true;
    }
    return false;
  };
  out.wide = [];
  for (const e of document.querySelectorAll("body *")) {
    const r = e.getBoundingClientRect();
    if (r.width > 0 && (r.right > width + 0.5 || r.left < -0.5) && !scrolls(e))
      out.wide.push(e.tagName + "#" + e.id + "." + e.className + " " + Math.round(r.left) + ".." + Math.round(r.right));
  }
  out.pageWidth = document.documentElement.scrollWidth;
  out.small = [];
  for (const e of document.querySelectorAll("main *")) {
    if (![...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
    if (e.closest("[hidden]") || e.getClientRects().length === 0) continue;
    let size = parseFloat(getComputedStyle(e).fontSize);
    const chart = e.closest("svg");
    if (chart && chart.viewBox.baseVal.width) size *= chart.getBoundingClientRect().width / chart.viewBox.baseVal.width;
    if (size < 11) out.small.push(e.tagName + " " + size.toFixed(1) + " " + e.textContent.slice(0, 20));
  }
  const ids = [...document.querySelectorAll("[id]")].map((e) => e.id);
  out.duplicateIds = ids.filter((id, i) => ids.indexOf(id) !== i);
  out.links = [...document.querySelectorAll("nav a")].map((a) => a.getAttribute("href"));
  out.linked = out.links.map((h) => { const t = document.getElementById(h.slice(1)); return t ? t.tagName : null; });
  const box = getComputedStyle(document.getElementById("chat-box"));
  out.chatBox = [box.maxHeight, box.overflowY];
  const shown = () => document.getElementById("actions-shown").textContent;
  const change = (e) => e.dispatchEvent(new Event("change"));
  out.actions = [shown()];
  const only = document.getElementById("commands-only");
  only.checked = false; change(only); out.actions.push(shown());
  only.checked = true; change(only); out.actions.push(shown());
  const kind = document.getElementById("action-kind");
  kind.value = [...kind.options].find((o) => o.textContent.startsWith("Pre-Subselection")).value;
  change(kind); out.actions.push(shown(), only.checked);
  kind.value = "-1"; change(kind);
  only.checked = true; change(only);
  const chat = () => [...document.querySelectorAll("#chat-box tbody tr")].filter((r) => !r.hidden).length;
  const player = document.getElementById("chat-player"), channel = document.getElementById("chat-channel");
  out.chat = [chat()];
  player.value = "4"; change(player); out.chat.push(chat());
  player.value = ""; change(player);
  channel.value = "private"; change(channel); out.chat.push(chat());
  const jump = document.getElementById("jump-to"), go = document.getElementById("jump-go");
  const view = document.getElementById("action-rows");
  jump.value = "1:30"; go.click();
  out.jump = [view.getAttribute("data-first"), [...view.querySelectorAll(".row .t")].map((t) => t.textContent).includes("1:41")];
  jump.value = "0:77"; go.click();
  out.jump.push(jump.validationMessage);
  jump.value = "0:00:01"; go.click();
  out.jump.push(view.getAttribute("data-first"));
  const probe = document.body.appendChild(document.createElement("pre"));
  probe.id = "probe";
  probe.textContent = JSON.stringify(out);
})();
"""


class HtmlLayoutTest(unittest.TestCase):
    """The page at a laptop's width and at a phone's."""

    @classmethod
    def setUpClass(cls):
        done = run("--html", FILE, "-o", "layout.html")
        assert done.returncode == 0, done
        with open(os.path.join(FOLDER, "layout.html"), "r", encoding="ascii") as f:
            page = f.read()
        digest = base64.b64encode(hashlib.sha256(PROBE.encode()).digest()).decode()
        page = page.replace("script-src 'sha256-", "script-src 'sha256-" + digest + "' 'sha256-", 1)
        page = page.replace("</body>", "<script>" + PROBE + "</script>\n</body>", 1)
        with open(os.path.join(FOLDER, "probed.html"), "w", encoding="ascii") as f:
            f.write(page)
        cls.probes = {}
        for width in (1366, 600):
            dom, log = chromium(os.path.join(FOLDER, "probed.html"), "--dump-dom", "--window-size=%d,900" % width)
            parsed = Page()
            parsed.feed(dom)
            cls.probes[width] = (json.loads(parsed.text_in("probe") or "null"), log)

    def test_at_each_width(self):
        for width, (probe, log) in self.probes.items():
            with self.subTest(width=width):
                self.assertIsNotNone(probe, log)
                self.assertEqual(probe["width"], width)
                self.assertEqual(probe["wide"], [])
                self.assertLessEqual(probe["pageWidth"], width)
                self.assertEqual(probe["small"], [])
                self.assertEqual(probe["duplicateIds"], [])
                self.assertEqual(probe["links"], ["#result", "#players", "#apm", "#builds", "#chat", "#actions", "#facts"])
                self.assertEqual(probe["linked"], ["SECTION"] * 7)
                self.assertEqual(probe["chatBox"], ["360px", "auto"])
                # Commands only, all, commands again; a kind without commands shows at once.
                self.assertEqual(probe["actions"], ["32 of 33 actions", "33 of 33 actions", "32 of 33 actions",
                                                    "1 of 33 actions", False])
                self.assertEqual(probe["chat"], [3, 1, 1])
                # 1:30 is in the sixth time slot's gap: the first row behind it, at 1:41.
                self.assertEqual(probe["jump"], ["20", True, "m:ss or h:mm:ss", "0"])


class HtmlOptionsTest(unittest.TestCase):
    def test_to_standard_output_the_same_page(self):
        done = run("--html", FILE)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(run("--html", FILE, "-o", "again.html").returncode, 0)
        with open(os.path.join(FOLDER, "again.html"), "rb") as f:
            self.assertEqual(done.stdout, f.read())

    def test_usage_errors(self):
        cases = [
            (["--html", FILE, FILE], "vesmark-cli: --html shows one replay\n"),
            (["--json", "--html", FILE], "vesmark-cli: --json and --html exclude each other\n"),
            (["--html", "--tsv", FILE], "vesmark-cli: --tsv and --html exclude each other\n"),
            (["--html", "--jsonl", FILE, "-o", "lines.jsonl"], "vesmark-cli: --jsonl and --html exclude each other\n"),
            (["--html", FILE, "-o"], "vesmark-cli: -o: 1 required OUT missing\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(done.stderr.decode(), message + "Try 'vesmark-cli --help' for more information.\n")

    def test_failures_leave_no_page(self):
        with open(os.path.join(FOLDER, "bad.w3g"), "wb") as f:
            f.write(b"not a replay")
        done = run("--html", "bad.w3g", "-o", "bad.html")
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"bad.w3g: ", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(FOLDER, "bad.html")))
        os.makedirs(os.path.join(FOLDER, "folder.html"), exist_ok=True)
        done = run("--html", FILE, "-o", "folder.html")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr, b"vesmark-cli: cannot write folder.html: Is a directory\n")


def main():
    global CLI, FOLDER, CHROMIUM
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    CLI = os.path.abspath(sys.argv[1])
    FOLDER = os.path.abspath(sys.argv[3])
    CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
    if CHROMIUM is None:
        print("html_test: no chromium; skipped (scripts/install-deps installs it)")
        sys.exit(77)
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    subprocess.run([os.path.abspath(sys.argv[2]), FOLDER], check=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
