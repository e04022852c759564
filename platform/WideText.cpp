/*
 * Converts between UTF-8 and UTF-16 by calling the Windows function twice, first to measure and
 * then to fill a string of that size. Empty input or a failed measurement gives an empty string.
 */
#include "WideText.h"

#include <cwchar>

#include "WinTypes.h"

namespace {
std::wstring WidenBytes(const char* utf8, size_t n)
{
    if (n == 0)
        return std::wstring();
    // With an explicit length no terminator is counted: the two bytes C3 A9 give one unit.
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(n), nullptr, 0);
    if (units <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(n), &wide[0], units);
    return wide;
}
}  // namespace

std::wstring Widen(const char* utf8)
{
    return utf8 != nullptr ? WidenBytes(utf8, strlen(utf8)) : std::wstring();
}

std::wstring Widen(const std::string& utf8)
{
    // Passing the size keeps NULs inside the string, where the pointer overload stops.
    return WidenBytes(utf8.data(), utf8.size());
}

std::string Narrow(const wchar_t* text, int length)
{
    if (text == nullptr)
        return std::string();
    if (length < 0)
        length = static_cast<int>(wcslen(text));
    if (length == 0)
        return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &narrow[0], bytes, nullptr, nullptr);
    return narrow;
}
