// The settings-string decoder with its bound.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "header/EncodedString.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past `available` is seen.
    std::vector<unsigned char> bytes(data, data + size);
    static const unsigned char none = 0;  // an empty vector may give a null data()
    const unsigned char* source = bytes.empty() ? &none : bytes.data();
    int32_t consumed = -1;
    char* first = nullptr;
    char* second = nullptr;
    DecodeEncodedString(source, &consumed, &first, &second, bytes.size());
    FUZZ_CHECK(consumed >= 0 && static_cast<size_t>(consumed) <= size && consumed <= 228);
    FUZZ_CHECK(first != nullptr && second != nullptr);
    FUZZ_CHECK(strlen(first) <= 199 && strlen(second) <= 198);
    free(first);
    free(second);
    return 0;
}
