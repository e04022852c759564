#include "Html.h"

#include <cstdio>
#include <string>

#include "PageData.h"
#include "Replay.h"
#include "TextRules.h"
#include "Texts.h"
#include "Views.h"
#include "base/Text.h"
#include "base/Unicode.h"

namespace {

#include "kPageCss.inc"
#include "kPageScript.inc"

// SHA-256 (FIPS 180-4), for the page's policy, which names its own style and
// script by their hashes.
std::string Sha256(const std::string& text)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string message = text;
    uint64_t bits = static_cast<uint64_t>(text.size()) * 8;
    message += static_cast<char>(0x80);
    while (message.size() % 64 != 56)
        message += '\0';
    for (int shift = 56; shift >= 0; shift -= 8)
        message += static_cast<char>(bits >> shift);
    auto rotate = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t at = 0; at < message.size(); at += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(message.data() + at + 4 * i);
            w[i] = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = hh + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string digest;
    for (uint32_t word : h)
        for (int shift = 24; shift >= 0; shift -= 8)
            digest += static_cast<char>(word >> shift);
    return digest;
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
           "style-src 'sha256-" + Base64(Sha256(kStyleText)) + "'; script-src 'sha256-" +
           Base64(Sha256(kScriptText)) + "'; img-src data:; base-uri 'none'; form-action 'none'; "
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
