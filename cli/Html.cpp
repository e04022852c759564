#include "Html.h"

#include <cstdio>
#include <string>

#include "PageData.h"
#include "Replay.h"
#include "TextRules.h"
#include "Texts.h"
#include "Views.h"
#include "base/Sha256.h"
#include "base/Text.h"
#include "base/Unicode.h"

namespace {

#include "kPageCss.inc"
#include "kPageScript.inc"

// The SHA-256 digest of a text, for the page's policy, which names its own style
// and script by their hashes.
std::string DigestOf(const std::string& text)
{
    Sha256 hash;
    hash.Add(text.data(), text.size());
    uint8_t digest[32];
    hash.Finish(digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// The texts of the page's own style and script elements, as the page holds them.
const std::string kStyleText = std::string("\n") + kPageCss;
const std::string kScriptText = std::string("\n") + kPageScript;

// Nothing is fetched and nothing but the page's own style and script runs (by
// their hashes: no other inline script, no handler attribute); no form, link
// base or connection.
std::string Head()
{
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'sha256-" + Base64(DigestOf(kStyleText)) + "'; script-src 'sha256-" +
           Base64(DigestOf(kScriptText)) + "'; img-src data:; base-uri 'none'; form-action 'none'; "
           "connect-src 'none'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"vesmark-cli\">\n";
}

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
            // The loop advances by the returned length, so that must be at least 1 whatever the
            // bytes are.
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
            // The longest Unicode reference, &#x10FFFF;, takes 10 characters and a terminator,
            // which fits the 16 bytes.
            snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(point));
            out += reference;
            continue;
        }
        // Advanced before the switch, as each remaining case consumes exactly one byte.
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
    static const std::string head = Head();
    text += head;
    // The script sets the same title from the data; this one is there before it runs.
    text += "<title>";
    std::string title = ReplayTitle(replay, path);
    AppendHtmlText(text, TextToUtf8(title.data(), title.size()));
    text += " &#x2013; Vesmark</title>\n<style>";
    text += kStyleText;
    text += "</style>\n</head>\n<body>\n"
            "<noscript><p>This page draws the replay with its script; allow scripts to see it.</p></noscript>\n"
            "<script type=\"application/json\" id=\"game\">";
    AppendScriptJson(text, gameJson);
    text += "</script>\n<script type=\"application/json\" id=\"rows\">";
    out.Flow();
    AppendScriptJson(text, PageActionRows(replay));
    out.Flow();
    text += "</script>\n<script>";
    text += kScriptText;
    text += "</script>\n</body>\n</html>\n";
    out.Flow();
}
