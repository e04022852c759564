// The cell texts of the actions list with any row, column and capacity.
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "Replay.h"
#include "TextRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    int capacity = static_cast<int8_t>(data[0]);  // -128 .. 127
    // The remainder keeps its sign, so columns run from -5 to 5 and include ones that do not
    // exist.
    int column = static_cast<int8_t>(data[1]) % 6;
    int rowStep = data[2] + 1;
    int32_t extraRows = data[3];
    std::string path = WriteScratchFile(data + 4, size - 4);
    Replay replay;
    LoadReplay(&replay, path.c_str());  // a failed scan still leaves rows to ask for

    // Eight guard bytes follow the stated capacity, and must still be 'x' after the call.
    std::vector<char> buffer(capacity > 0 ? capacity + 8 : 8, 'x');
    int32_t rows = replay.actions.count + extraRows;
    // Starts before the first row and, with extraRows, goes past the last.
    for (int32_t row = -1; row < rows; row += rowStep) {
        memset(buffer.data(), 'x', buffer.size());
        ActionCellText(&replay, row, column, buffer.data(), capacity);
        if (capacity <= 0) {
            // Without capacity not even a terminator may be written.
            FUZZ_CHECK(buffer[0] == 'x');
            continue;
        }
        for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
            FUZZ_CHECK(buffer[i] == 'x');
        // Columns 0 to 3 must end their text within the capacity.
        if (column >= 0 && column <= 3)
            FUZZ_CHECK(memchr(buffer.data(), 0, static_cast<size_t>(capacity)) != nullptr);
    }
    return 0;
}
