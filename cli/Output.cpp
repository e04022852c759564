#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void Output::Flush()
{
    if (kept_)
        return;
    if (!failed_ && !buffer_.empty()) {
        errno = 0;
        if (fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size() || fflush(stdout) != 0) {
            failed_ = true;
            error_ = errno;
        }
    }
    buffer_.clear();
}

void AppendTsvField(std::string& out, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        // Runs of plain bytes go in one piece.
        size_t plain = strcspn(p, "\\\t\n\r");
        out.append(p, plain);
        p += plain;
        switch (*p) {
        case '\0':
            return;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        }
    }
}

static const char kHex[] = "0123456789abcdef";

void AppendJsonString(std::string& out, const char* text)
{
    out += '"';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        unsigned char c = *p;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else if (c >= 0x80) {
                out += static_cast<char>(0xC0 | c >> 6);
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// The length of the UTF-8 sequence at p (shortest form, no surrogates), or 0.
static size_t Utf8SequenceLength(const unsigned char* p)
{
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t length;
    uint32_t point;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        point = c & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;  // a NUL ends the text here as well
        point = point << 6 | (p[i] & 0x3F);
    }
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

static bool IsUtf8(const unsigned char* text)
{
    for (const unsigned char* p = text; *p != 0;) {
        size_t length = Utf8SequenceLength(p);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

static size_t AppendEscapedByte(std::string* out, unsigned char c)
{
    const char* named = c == '\t' ? "\\t" : c == '\n' ? "\\n"
                                        : c == '\r'   ? "\\r"
                                                      : nullptr;
    if (named != nullptr) {
        if (out != nullptr)
            *out += named;
        return 2;
    }
    if (out != nullptr) {
        *out += "\\x";
        *out += kHex[c >> 4];
        *out += kHex[c & 15];
    }
    return 4;
}

static size_t Show(std::string* out, const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t columns = 0;
    if (IsUtf8(p)) {
        while (*p != 0) {
            size_t length = Utf8SequenceLength(p);
            // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
            bool control = *p < 0x20 || *p == 0x7F || (*p == 0xC2 && p[1] < 0xA0);
            if (control) {
                columns += AppendEscapedByte(out, *p < 0x80 ? *p : p[1]);
            } else {
                if (out != nullptr)
                    out->append(reinterpret_cast<const char*>(p), length);
                ++columns;
            }
            p += length;
        }
        return columns;
    }
    for (; *p != 0; ++p) {
        if (*p < 0x20 || (*p >= 0x7F && *p < 0xA0)) {
            columns += AppendEscapedByte(out, *p);
        } else {
            if (out != nullptr)
                *out += static_cast<char>(*p);
            ++columns;
        }
    }
    return columns;
}

size_t AppendShown(std::string& out, const char* text)
{
    return Show(&out, text);
}

size_t ShownWidth(const char* text)
{
    return Show(nullptr, text);
}

void JsonKey(std::string& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

void JsonText(std::string& out, const char* key, const char* value)
{
    JsonKey(out, key);
    AppendJsonString(out, value);
}

void JsonNumber(std::string& out, const char* key, uint32_t value)
{
    JsonKey(out, key);
    out += std::to_string(value);
}
