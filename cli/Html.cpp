#include "Html.h"

#include <cstdio>
#include <string>

#include "PageData.h"
#include "Replay.h"
#include "TextRules.h"
#include "Views.h"
#include "base/Text.h"
#include "base/Unicode.h"

namespace {

#include "kPageCss.inc"
#include "kPageScript.inc"

// Nothing is fetched: the page's own style and script run, nothing from outside.
const char kHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"generator\" content=\"vesmark-cli\">\n";

}  // namespace

void AppendScriptJson(std::string& out, const std::string& json)
{
    static const char kHex[] = "0123456789abcdef";
    auto escape = [&out](uint32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(unit >> shift) & 15];
    };
    out.reserve(out.size() + json.size());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(json.data());
    for (size_t i = 0; i < json.size();) {
        unsigned char c = bytes[i];
        if (c == '<' || c == '>' || c == '&') {
            escape(c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // Text beyond ASCII as escapes too: the page's data stays ASCII, which
            // the browser parses several times faster than wider text.
            uint32_t point = 0;
            i += DecodeCharacter(bytes + i, json.size() - i, &point);
            if (point >= 0x10000) {
                point -= 0x10000;
                escape(0xD800 + (point >> 10));
                escape(0xDC00 + (point & 0x3FF));
            } else {
                escape(point);
            }
        }
    }
}

void AppendHtmlText(std::string& out, const std::string& text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = bytes[i];
        if (c >= 0x80) {
            // As a character reference, so the page is ASCII throughout.
            uint32_t point = 0;
            i += DecodeCharacter(bytes + i, text.size() - i, &point);
            char reference[16];
            snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(point));
            out += reference;
            continue;
        }
        ++i;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += static_cast<char>(c);
        }
    }
}

void ShowHtml(Output& out, const Replay& replay, const char* path)
{
    const std::string gameJson = PageGameJson(replay, path);

    std::string& text = out.Buffer();
    text += kHead;
    // The script sets the same title from the data; this one is there before it runs.
    text += "<title>";
    std::string title = ReplayTitle(replay, path);
    AppendHtmlText(text, TextToUtf8(title.data(), title.size()));
    text += " &#x2013; Vesmark</title>\n<style>\n";
    text += kPageCss;
    text += "</style>\n</head>\n<body>\n"
            "<noscript><p>This page draws the replay with its script; allow scripts to see it.</p></noscript>\n"
            "<script type=\"application/json\" id=\"game\">";
    AppendScriptJson(text, gameJson);
    text += "</script>\n<script type=\"application/json\" id=\"actions\">";
    out.Flow();
    AppendScriptJson(text, PageActionRows(replay));
    out.Flow();
    text += "</script>\n<script>\n";
    text += kPageScript;
    text += "</script>\n</body>\n</html>\n";
    out.Flow();
}
