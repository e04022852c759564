// CString: an owned, NUL-terminated text in UTF-8, the class library's one
// encoding; it reaches Windows as UTF-16 (WideText.h).
#pragma once

#include <string>

#include "WideText.h"
#include "WinTypes.h"

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text != nullptr ? text : "") {}
    CString(const CString&) = default;
    CString(CString&&) = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) = default;
    CString& operator=(const char* text);

    CString& operator+=(const CString& text);
    CString& operator+=(const char* text);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    operator const char*() const { return m_text.c_str(); }
    // The text as UTF-16, for a W entry point.
    std::wstring Wide() const { return Widen(m_text); }
    static CString FromWide(const wchar_t* text) { return CString(Narrow(text).c_str()); }

    // printf-style; the text may have any length.
    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // The string resource id of the program's module, whole. FALSE, and the empty
    // text, when there is no such string (or it is empty).
    BOOL LoadString(UINT id);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b != nullptr ? b : ""); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(b == a); }

private:
    std::string m_text;
};
