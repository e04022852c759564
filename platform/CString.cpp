/*
 * Builds the text operations on one std::string, treating a null pointer as empty text. Formatting
 * measures before it writes, and resource loading retries with larger buffers, so neither cuts a
 * long text.
 */
#include "CString.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "App.h"

CString& CString::operator=(const char* text)
{
    m_text = text != nullptr ? text : "";
    return *this;
}

CString& CString::operator+=(const CString& text)
{
    m_text += text.m_text;
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text != nullptr)
        m_text += text;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        m_text.clear();
    } else {
        // One extra place holds the terminator: "abc" measures 3, takes 4 bytes and stores 3.
        // Since m_text changes only after formatting, an argument may point into this string's own
        // text.
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        vsnprintf(buffer.data(), buffer.size(), format, again);
        m_text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

BOOL CString::LoadString(UINT id)
{
    // LoadStringW cuts a text to the buffer without saying so: grow until it fits.
    for (int size = 256; size <= 131072; size *= 2) {
        std::vector<wchar_t> buffer(static_cast<size_t>(size));
        int length = ::LoadStringW(AfxGetResourceHandle(), id, buffer.data(), size);
        // A result of size - 1 may be a cut text, so 255 characters in a buffer of 256 cause
        // another try with 512.
        if (length < size - 1) {
            m_text = Narrow(buffer.data(), length > 0 ? length : 0);
            return length > 0;
        }
    }
    m_text.clear();
    return FALSE;
}
