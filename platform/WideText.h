// The class library's texts are UTF-8 (CString, every const char* it takes);
// Windows gets them as UTF-16 through the W entry points. These convert at that
// boundary, for the library and for dialogs that call Win32 themselves.
#pragma once

#include <string>

// UTF-8 -> UTF-16; a null text is the empty one. Bytes that are not UTF-8 become
// U+FFFD (CP_UTF8's own rule: the library's texts are UTF-8 by contract).
std::wstring Widen(const char* utf8);
std::wstring Widen(const std::string& utf8);
// UTF-16 -> UTF-8, the first `length` units (-1: up to the terminator); a null
// text is the empty one.
std::string Narrow(const wchar_t* text, int length = -1);
