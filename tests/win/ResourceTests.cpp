// The resources of the built vesmark.exe, read back from the executable, and the
// program itself started as a user starts it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WinTypes.h"

#include "resource.h"

namespace {

// Comes to 0x0409, the language word that the version block's translation entry is also expected
// to hold.
const WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Gathers the ids of enumerated resources into the vector passed through `names`. A resource with
// a numeric name arrives as a pointer whose value is the id itself, so it is converted and must
// not be read as text. Returning TRUE keeps the enumeration going, which lets a test notice a
// resource it did not expect.
BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names)
{
    reinterpret_cast<std::vector<UINT>*>(names)->push_back(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
    return TRUE;
}

// Shares one module handle among the tests of the suite: it is opened before the first of them and
// released after the last. The tests only read through it, so their order does not matter.
class ProgramResources : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As a data file the program is mapped without running its code or loading the libraries
        // it imports. The handle serves the resource functions only.
        module = LoadLibraryExA(VESMARK_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << VESMARK_EXE;
    }
    static void TearDownTestSuite() { FreeLibrary(module); }

    // The resource's bytes in US English; empty when it is missing.
    static std::vector<uint8_t> Bytes(const char* type, UINT id)
    {
        // MAKEINTRESOURCEA packs the number into a pointer value, the form in which numeric
        // resource names are passed.
        HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id), kUsEnglish);
        if (found == nullptr)
            return {};
        // LockResource gives a pointer into the mapped module, so there is nothing to unlock or
        // free. The bytes are copied, and the vector stays usable whatever happens to the module
        // handle.
        const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
        return std::vector<uint8_t>(data, data + SizeofResource(module, found));
    }

    static HMODULE module;
};
HMODULE ProgramResources::module = nullptr;

// Reads a dialog template field by field.
class TemplateReader {
public:
    // Keeps a reference, not a copy: the vector has to outlive the reader, so don't pass a
    // temporary.
    explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Reads two bytes in little-endian order; memcpy also copes with an odd position. Past the end
    // the value is 0 but the position still moves on, so a template cut short yields zeros and
    // failed expectations instead of a read outside the vector.
    uint16_t Word()
    {
        uint16_t value = 0;
        if (position_ + 2 <= bytes_.size())
            memcpy(&value, &bytes_[position_], 2);
        position_ += 2;
        return value;
    }
    // The low half is stored first and is read in a statement of its own, which fixes the order of
    // the two calls. The bytes 78 56 34 12 give 0x12345678.
    uint32_t Dword()
    {
        uint32_t low = Word();
        return low | (static_cast<uint32_t>(Word()) << 16);
    }
    uint8_t Byte() { return position_ < bytes_.size() ? bytes_[position_++] : 0; }
    // A UTF-16 text (ASCII here), or an ordinal shown as "#n".
    std::string TextOrOrdinal()
    {
        // The word 0xFFFF announces an ordinal in the next word: FFFF 0080 becomes "#128".
        // Anything else is the first character of a text ended by a zero word, so a lone zero, as
        // for an absent menu or class, gives an empty string.
        uint16_t first = Word();
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        std::string text;
        // Ends on truncated data too, because Word() returns 0 past the end.
        for (uint16_t c = first; c != 0; c = Word())
            text += static_cast<char>(c);
        return text;
    }
    // Rounds up to a multiple of four counted from the start of the template: 18 becomes 20, and
    // 20 stays 20.
    void AlignDword() { position_ = (position_ + 3) & ~static_cast<size_t>(3); }
    bool AtEnd() const { return position_ >= bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t position_ = 0;
};

// One control of either kind of template, so a single comparison serves both. The id has 32 bits
// because extended templates store it so; a control with id -1 therefore shows as 0xFFFF in a
// standard template and as 0xFFFFFFFF in an extended one.
struct Control {
    uint32_t id;
    std::string className;  // "#128" Button, "#129" Edit, "#130" Static
    std::string text;
    short x, y, cx, cy;
    uint32_t style;
    uint32_t exStyle;
};

std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Marks a text of our own in an expected control; it is checked apart.
const std::string kOurs = "(ours)";

// Compares in template order, which is also the tab order of a dialog, so a swapped pair of
// controls fails.
void ExpectControls(const std::vector<Control>& seen, const std::vector<Control>& expected)
{
    // Stops before the loop could index past the shorter list. ASSERT leaves only this function;
    // the calling test runs on.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "control " << i << " " << expected[i].text);
        EXPECT_EQ(seen[i].id, expected[i].id);
        // windres stores class names upper-case; Windows compares them without case.
        EXPECT_EQ(Upper(seen[i].className), Upper(expected[i].className));
        // With kOurs expected, a text that is present is accepted here whatever it says. An empty
        // one still reaches the comparison and fails against "(ours)".
        if (expected[i].text != kOurs || seen[i].text.empty()) {
            EXPECT_EQ(seen[i].text, expected[i].text);
        }
        EXPECT_EQ(seen[i].x, expected[i].x);
        EXPECT_EQ(seen[i].y, expected[i].y);
        EXPECT_EQ(seen[i].cx, expected[i].cx);
        EXPECT_EQ(seen[i].cy, expected[i].cy);
        EXPECT_EQ(seen[i].style, expected[i].style);
        EXPECT_EQ(seen[i].exStyle, expected[i].exStyle);
    }
}

}  // namespace

// Walks a DLGTEMPLATE in its stored order: header, three texts, font, then the controls. Fields
// have no markers, so one skipped or extra read shifts everything that follows it. Point size and
// font name are present because the style includes DS_SETFONT (0x40).
TEST_F(ProgramResources, AboutBoxTemplateIsAStandardOne)
{
    std::vector<uint8_t> bytes = Bytes(RT_DIALOG, IDD_ABOUT);
    ASSERT_FALSE(bytes.empty());
    TemplateReader in(bytes);
    EXPECT_EQ(in.Dword(), 0x80C800C0u) << "style";
    EXPECT_EQ(in.Dword(), 0u) << "extended style";
    uint16_t count = in.Word();
    EXPECT_EQ(static_cast<short>(in.Word()), 0);
    EXPECT_EQ(static_cast<short>(in.Word()), 0);
    EXPECT_EQ(static_cast<short>(in.Word()), 222);
    EXPECT_EQ(static_cast<short>(in.Word()), 94);
    EXPECT_EQ(in.TextOrOrdinal(), "") << "menu";
    EXPECT_EQ(in.TextOrOrdinal(), "") << "class";
    EXPECT_EQ(in.TextOrOrdinal(), "About vesmark");
    EXPECT_EQ(in.Word(), 8) << "points";
    EXPECT_EQ(in.TextOrOrdinal(), "MS Sans Serif");

    std::vector<Control> controls;
    for (uint16_t i = 0; i < count; ++i) {
        // Each control starts on a four-byte boundary, while the texts before it can end on any
        // even offset.
        in.AlignDword();
        Control c = {};
        c.style = in.Dword();
        c.exStyle = in.Dword();
        c.x = static_cast<short>(in.Word());
        c.y = static_cast<short>(in.Word());
        c.cx = static_cast<short>(in.Word());
        c.cy = static_cast<short>(in.Word());
        c.id = in.Word();
        c.className = in.TextOrOrdinal();
        c.text = in.TextOrOrdinal();
        // Reads only the size word. A control with actual creation data would leave the reader out
        // of step for the next one.
        in.Word();  // creation data
        controls.push_back(c);
    }
    ExpectControls(controls, {
                                 {0xFFFF, "#130", "#128", 7, 7, 20, 20, 0x50000003, 0},
                                 {1011, "#130", "Vesmark Version 1.00A", 52, 7, 91, 8, 0x50020080, 0},
                                 {0xFFFF, "#130", kOurs, 53, 23, 85, 8, 0x50020000, 0},
                                 {1, "#128", "OK", 87, 73, 50, 14, 0x50030001, 0},
                                 {0xFFFF, "#130", kOurs, 29, 44, 181, 21, 0x50020000, 0},
                             });
    // Repeats the count check, since a failed ASSERT inside ExpectControls does not end this test
    // and controls[4] must exist below.
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_NE(controls[4].text.find("zlib"), std::string::npos) << controls[4].text;
    EXPECT_NE(controls[4].text.find("zlib.net"), std::string::npos) << "its web address";
}

// The DLGTEMPLATEEX layout differs from the standard one in more than its signature: the extended
// style comes before the style, dialog and controls have a help id, the font adds weight, italic
// and character set, and control ids take four bytes.
TEST_F(ProgramResources, MainDialogTemplateIsAnExtendedOne)
{
    std::vector<uint8_t> bytes = Bytes(RT_DIALOG, IDD_MAIN);
    ASSERT_FALSE(bytes.empty());
    TemplateReader in(bytes);
    EXPECT_EQ(in.Word(), 1) << "version";
    // In a standard template this word would be the upper half of the style, so 0xFFFF here tells
    // the two layouts apart.
    EXPECT_EQ(in.Word(), 0xFFFF) << "signature of an extended template";
    EXPECT_EQ(in.Dword(), 0u) << "help id";
    EXPECT_EQ(in.Dword(), 0x00040000u) << "extended style";
    EXPECT_EQ(in.Dword(), 0x90C800C0u) << "style";
    uint16_t count = in.Word();
    EXPECT_EQ(static_cast<short>(in.Word()), 0);
    EXPECT_EQ(static_cast<short>(in.Word()), 0);
    EXPECT_EQ(static_cast<short>(in.Word()), 425);
    EXPECT_EQ(static_cast<short>(in.Word()), 349);
    EXPECT_EQ(in.TextOrOrdinal(), "") << "menu";
    EXPECT_EQ(in.TextOrOrdinal(), "") << "class";
    EXPECT_EQ(in.TextOrOrdinal(), "Vesmark");
    EXPECT_EQ(in.Word(), 8) << "points";
    EXPECT_EQ(in.Word(), 0) << "weight";
    // Italic and character set are single bytes; together they bring the reader back to an even
    // offset for the font name.
    EXPECT_EQ(in.Byte(), 0) << "italic";
    EXPECT_EQ(in.Byte(), 1) << "character set";
    EXPECT_EQ(in.TextOrOrdinal(), "MS Sans Serif");

    std::vector<Control> controls;
    for (uint16_t i = 0; i < count; ++i) {
        in.AlignDword();
        Control c = {};
        EXPECT_EQ(in.Dword(), 0u) << "help id";
        c.exStyle = in.Dword();
        c.style = in.Dword();
        c.x = static_cast<short>(in.Word());
        c.y = static_cast<short>(in.Word());
        c.cx = static_cast<short>(in.Word());
        c.cy = static_cast<short>(in.Word());
        // A full double word here, unlike the single word of the standard layout.
        c.id = in.Dword();
        c.className = in.TextOrOrdinal();
        c.text = in.TextOrOrdinal();
        in.Word();  // creation data
        controls.push_back(c);
    }
    ExpectControls(controls, {
                                 {1003, "#128", "&Load Replay...", 4, 4, 60, 14, 0x50010000, 0},
                                 {1007, "SysListView32", "List2", 4, 25, 416, 87, 0x50818009, 0},
                                 {0xFFFFFFFF, "#130", "Map :", 197, 7, 19, 8, 0x50020000, 0},
                                 {1008, "#129", "", 221, 4, 104, 14, 0x50810880, 0},
                                 {0xFFFFFFFF, "#130", "Game duration :", 330, 7, 51, 8, 0x50020000, 0},
                                 {1009, "#129", "", 382, 4, 38, 14, 0x50810880, 0},
                                 {1010, "#130", "Static", 72, 7, 120, 8, 0x50020000, 0},
                                 {1011, "SysListView32", "List2", 4, 118, 416, 225, 0x50819009, 0},
                             });
}

TEST_F(ProgramResources, OneStringTheAboutMenuText)
{
    char text[64] = "";
    // The count leaves out the terminating zero: "&About vesmark..." has 17 characters.
    EXPECT_EQ(LoadStringA(module, IDS_ABOUT_MENU, text, sizeof(text)), 17);
    EXPECT_STREQ(text, "&About vesmark...");

    // Strings live in blocks of 16; 101 is in block 7, which holds nothing else.
    std::vector<UINT> blocks;
    // The enumerated names are block numbers, not string ids. The block of an id is id / 16 + 1,
    // so 101 gives 6 + 1 = 7.
    EnumResourceNamesA(module, RT_STRING, CollectName, reinterpret_cast<LONG_PTR>(&blocks));
    EXPECT_EQ(blocks, std::vector<UINT>{7});
    // Block 7 covers the ids 96 to 111. An unused slot in a block has length zero, which
    // LoadStringA reports as 0.
    for (UINT id = 96; id < 112; ++id) {
        if (id != IDS_ABOUT_MENU) {
            EXPECT_EQ(LoadStringA(module, id, text, sizeof(text)), 0) << id;
        }
    }
}

// The one key of the main dialog: Ctrl+D, the Game details item's system command.
// Its rows: flags, key, command, padding; the last row's flags carry 0x80.
TEST_F(ProgramResources, AcceleratorTableHoldsCtrlDForTheDetails)
{
    std::vector<uint8_t> bytes = Bytes(RT_ACCELERATOR, IDR_MAIN_KEYS);
    // Eight bytes are exactly one row of four words, so this also proves that there is no second
    // key.
    ASSERT_EQ(bytes.size(), 8u);
    TemplateReader in(bytes);
    EXPECT_EQ(in.Word(), FVIRTKEY | FCONTROL | 0x80);
    // With FVIRTKEY the key word is a virtual key code, which for a letter equals its capital in
    // ASCII.
    EXPECT_EQ(in.Word(), 'D');
    EXPECT_EQ(in.Word(), IDM_DETAILS);
    std::vector<UINT> tables;
    EnumResourceNamesA(module, RT_ACCELERATOR, CollectName, reinterpret_cast<LONG_PTR>(&tables));
    EXPECT_EQ(tables, std::vector<UINT>{IDR_MAIN_KEYS});
}

// Follows the icon the way Windows does: the group is a directory with a six-byte header and one
// entry per image, and each entry names the RT_ICON resource with the picture. Both sides are
// checked against each other in length, size and depth.
TEST_F(ProgramResources, IconHasItsThreeImagesInOrder)
{
    std::vector<uint8_t> group = Bytes(RT_GROUP_ICON, IDI_MAIN);
    ASSERT_GE(group.size(), 6u);
    TemplateReader in(group);
    EXPECT_EQ(in.Word(), 0);
    EXPECT_EQ(in.Word(), 1) << "icons, not cursors";
    ASSERT_EQ(in.Word(), 3);
    struct Image {
        int size;
        int bits;
    };
    const Image expected[] = {{16, 8}, {32, 8}, {32, 24}};
    for (const Image& image : expected) {
        SCOPED_TRACE(testing::Message() << image.size << "x" << image.size << " at " << image.bits);
        EXPECT_EQ(in.Byte(), image.size);
        EXPECT_EQ(in.Byte(), image.size);
        EXPECT_EQ(in.Byte(), 0) << "colour count";
        // The reserved byte, skipped to reach the planes.
        in.Byte();
        EXPECT_EQ(in.Word(), 1) << "planes";
        EXPECT_EQ(in.Word(), image.bits);
        uint32_t length = in.Dword();
        // In a program's resources the entry ends with the id of the image; an .ico file has a
        // file offset in its place.
        uint16_t id = in.Word();

        std::vector<uint8_t> bits = Bytes(RT_ICON, id);
        ASSERT_EQ(bits.size(), length);
        BITMAPINFOHEADER header;
        ASSERT_GE(bits.size(), sizeof(header));
        memcpy(&header, bits.data(), sizeof(header));
        EXPECT_EQ(header.biWidth, image.size);
        // The height counts the colour rows and the mask rows stacked on them, so a 32 pixel image
        // says 64.
        EXPECT_EQ(header.biHeight, 2 * image.size) << "picture and mask";
        EXPECT_EQ(header.biBitCount, image.bits);
        HICON icon = CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE, 0x00030000,
                                              image.size, image.size, 0);
        EXPECT_NE(icon, nullptr) << "Windows reads the image";
        DestroyIcon(icon);
    }
}

// Works from the file's path, so it needs no module handle and stands outside the fixture.
// VerQueryValueA returns pointers into `block`; they are not freed and hold only while the vector
// lives unchanged.
TEST(ProgramVersion, VersionBlockNamesTheProgram)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(VESMARK_EXE, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(VESMARK_EXE, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // One language and code page pair takes two words, hence four bytes.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0) << "Unicode code page";

    struct Row {
        const char* name;
        const char* value;
    };
    const Row rows[] = {
        {"CompanyName", ""},
        {"FileDescription", "vesmark MFC Application"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "vesmark"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "vesmark.EXE"},
        {"ProductName", "vesmark Application"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The table's name is that pair written as eight hex digits, 0409 and 04B0.
        std::string key = std::string("\\StringFileInfo\\040904B0\\") + row.name;
        char* value = nullptr;
        length = 0;
        bool found = VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length);
        EXPECT_TRUE(found || row.value[0] == '\0') << "only an empty value may be stored without text";
        // The pointer is read only after a hit with a length, so a null never reaches std::string.
        EXPECT_EQ(found && length > 0 ? std::string(value) : std::string(), row.value);
    }
    char* notice = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\LegalCopyright",
                               reinterpret_cast<void**>(&notice), &length));
    EXPECT_GT(strlen(notice), 0u);
}

namespace {
// Carries the process to look for into the enumeration and the window found back out.
struct ProcessWindow {
    DWORD processId;
    HWND found;
};

// Looks for a visible window of the process with the running program's caption. The dialog
// template says only "Vesmark", so a window still showing that caption does not match and the
// search goes on.
BOOL CALLBACK FindMainDialog(HWND window, LPARAM lParam)
{
    ProcessWindow* search = reinterpret_cast<ProcessWindow*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char caption[64] = "";
    GetWindowTextA(window, caption, sizeof(caption));
    if (owner == search->processId && IsWindowVisible(window) && strcmp(caption, "Vesmark 1.00E") == 0) {
        search->found = window;
        // Stopping early makes EnumWindows itself return FALSE, so the caller looks at `found` and
        // not at its result.
        return FALSE;
    }
    return TRUE;
}
}  // namespace

TEST(Program, StartsWithTheMainDialogAndEndsWithIt)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // The quotes keep a path with spaces together as one argument.
    std::string commandLine = std::string("\"") + VESMARK_EXE + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));

    ProcessWindow search = {process.dwProcessId, nullptr};
    // Up to 400 rounds of 50 ms, 20 seconds of sleep in all. A program that ends early is not
    // noticed here; the loop then runs its full time.
    for (int waited = 0; waited < 20000 && search.found == nullptr; waited += 50) {
        Sleep(50);
        EnumWindows(FindMainDialog, reinterpret_cast<LPARAM>(&search));
    }
    // EXPECT and not ASSERT: the test must go on to end the process and close its handles.
    EXPECT_NE(search.found, nullptr) << "the main dialog showed";
    if (search.found != nullptr) {
        EXPECT_NE(GetWindowLongA(search.found, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
        // Posted, not sent, so that the key passes through the program's message loop, where
        // dialog keys are handled.
        PostMessageA(search.found, WM_KEYDOWN, VK_ESCAPE, 0);
    }

    bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "Escape ends the program";
    // Leaves no stray process behind. The code 99 is not 0, so a forced end cannot pass as a
    // normal exit.
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
