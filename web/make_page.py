#!/usr/bin/env python3
"""Writes vesmark.html, the page that opens replays: one file with its style, its
script, the worker and the core (the wasm inside it) inline, and a policy that
lets only that script run, by its hash.

Usage: make_page.py OUT CORE_JS WORKER_JS PAGE_JS BROWSER_JS PAGE_CSS BROWSER_CSS
"""
import base64
import hashlib
import os
import re
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def inert(text, what):
    # A data block ends at the first "</script"; "<!--" could change where.
    if re.search(r"</script|<!--|<script", text, re.IGNORECASE):
        sys.exit(f"make_page.py: {what} holds a script tag or a comment opener")
    return text


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def main():
    out, core, worker, page_js, browser_js, page_css, browser_css = sys.argv[1:8]
    script = "\n" + read(page_js) + "\n" + read(browser_js)
    style = "\n" + read(page_css) + read(browser_css)
    inert(script, "the page's script")
    policy = ("default-src 'none'; script-src " + digest(script) + " 'wasm-unsafe-eval'; style-src " +
              digest(style) + "; worker-src blob:; connect-src 'none'; base-uri 'none'; form-action 'none'")
    page = (
        "<!DOCTYPE html>\n"
        "<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        f"<meta http-equiv=\"Content-Security-Policy\" content=\"{policy}\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n"
        "<title>Vesmark</title>\n"
        f"<style>{style}</style>\n"
        "</head>\n<body>\n"
        "<header id=\"opener\">\n"
        "<span class=\"brand\">Vesmark</span>\n"
        "<label class=\"pick\">Open replays<input type=\"file\" id=\"pick-files\" multiple accept=\".w3g,.nwg\"></label>\n"
        "<label class=\"pick\">Open a folder<input type=\"file\" id=\"pick-folder\" webkitdirectory multiple></label>\n"
        "<span class=\"hint\">or drop replays or a folder on the page. They are read here, on this machine: "
        "nothing is uploaded.</span>\n"
        "<span id=\"status\" role=\"status\"></span>\n"
        "</header>\n"
        "<div id=\"shell\"><nav aria-label=\"Opened games\"><ol id=\"opened\"></ol></nav>\n"
        "<div id=\"shown\"><main class=\"welcome\"><h1>Warcraft III replays, in this browser</h1>\n"
        "<p>Open one replay, several, or a folder of them: each shows its players, result, APM chart, "
        "build orders, chat and every action. Switch between them in the list.</p></main></div></div>\n"
        "<noscript><p>This page reads replays with its script; allow scripts to use it.</p></noscript>\n"
        f"<script type=\"text/x-vesmark\" id=\"vesmark-core\">{inert(read(core), 'the core')}</script>\n"
        f"<script type=\"text/x-vesmark\" id=\"vesmark-worker\">{inert(read(worker), 'the worker')}</script>\n"
        f"<script>{script}</script>\n"
        "</body>\n</html>\n")
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
