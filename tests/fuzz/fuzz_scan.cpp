// The data scan, with the name and parameter text of every entry.
#include <cstring>
#include <vector>

#include "blocks/ActionList.h"
#include "names/ActionNames.h"
#include "names/EntryTexts.h"
#include "FuzzCheck.h"
#include "base/Text.h"

// Hands the raw input straight to the data scan, with no file or header before it, then asks for
// the name and parameters of every entry found. The name tables are set up before any text is
// requested.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitNameTables();
    std::vector<unsigned char> bytes(data, data + size);
    ActionList list;
    list.ScanReplayData(bytes.data(), static_cast<int32_t>(bytes.size()));
    FUZZ_CHECK(list.count <= list.capacity);
    for (int32_t i = 0; i < list.count; ++i) {
        const ActionEntry& entry = list.entries[i];
        FUZZ_CHECK(static_cast<int64_t>(entry.offset) + entry.length <= static_cast<int64_t>(size));
        FUZZ_CHECK(entry.blockType == 0x17 || entry.blockType == 0x1F);
        // Both calls share this object, so the name is measured before the parameters are
        // formatted.
        EntryText text;
        FUZZ_CHECK(strlen(ActionName(&entry, &text)) <= 16);
        FUZZ_CHECK(strlen(FormatParameters(&entry, &text)) <= 511);
    }
    return 0;
}
