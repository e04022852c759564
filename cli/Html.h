// vesmark-cli --html: one page that shows a replay offline, with its style, data
// and script inline.
#pragma once

#include "Output.h"

struct Replay;

// The page of one loaded replay: the --json document of --summary as the game's
// data, and every entry's four cells as tables of strings and arrays of indices,
// which the page's script draws as the list scrolls.
void ShowHtml(Output& out, const Replay& replay, const char* path);

// JSON made safe inside a <script> element: '<', '>' and '&' as \u escapes, so no
// text can close the element or open a comment, and every character beyond ASCII
// as well (U+2028 and U+2029 among them, which older script parsers take for
// line ends). JSON has these characters only inside strings, where the escapes
// mean the same.
void AppendScriptJson(std::string& out, const std::string& json);

// UTF-8 text as HTML text or attribute value: & < > " ' and every character
// beyond ASCII as references.
void AppendHtmlText(std::string& out, const std::string& text);
