// vesmark-cli.exe as a Windows user starts it: file names outside the ANSI code
// page (Chinese and Cyrillic) on the command line, the output in UTF-8. The
// fixtures are written under those names through the wide file functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "ReplayWriter.h"

using fixture::Bytes;
using fixture::CommandBlock;
using fixture::DataWriter;

namespace {

// Race 2 is Orc. It is given here in the player's extra data and again in the slots of
// NamesReplay.
fixture::OtherPlayer Player(uint8_t id, const std::string& name)
{
    fixture::OtherPlayer player;
    player.id = id;
    player.name = name;
    player.extra = fixture::ExtraWithRace(2);
    return player;
}

// A Cyrillic, a Chinese and a Windows-1252 name ("élève", not UTF-8), one hotkey
// select each.
Bytes NamesReplay()
{
    // The replay takes no input, so each call gives the same bytes. IndexesAndQueriesThem depends
    // on that: two files with these bytes have to count as one game.
    fixture::ReplayPlan plan;
    plan.header.hostName = u8"Сергей";
    plan.header.hostExtra = fixture::ExtraWithRace(2);
    plan.header.playerCount = 3;
    plan.header.gameType = 1;
    // A hex escape runs on through the hex digits that follow it. The letters l and v are not hex
    // digits, so these escapes end where they should; a letter such as "e" straight after one
    // would be taken into it.
    plan.header.others = {Player(2, u8"小猫爱干净#3102"), Player(3, "\xE9l\xE8ve")};
    // The third value is the team: the first player stands alone against the other two, hence
    // "1v2" in the summary.
    plan.header.slots = {{1, 0, 0, 0, 2, 0}, {2, 0, 1, 1, 2, 0}, {3, 0, 1, 2, 2, 0}};
    plan.data = DataWriter()
                    .TimeSlot(250, {CommandBlock(1, {0x18, 0x00, 0x03}), CommandBlock(2, {0x18, 0x01, 0x03}),
                                    CommandBlock(3, {0x18, 0x02, 0x03})})
                    .End()
                    .Get();
    // One action each in 10 seconds makes 6 a minute, the figure that the text and the TSV output
    // must show.
    plan.durationMs = 10000;
    return fixture::ReplayBytes(plan);
}

std::wstring Wide(const std::string& text)
{
    // With the length given as -1 the terminator is converted and counted too. The first call only
    // measures, the second one fills.
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
    // Takes the terminator off again. Left in, it would sit inside the command line built in
    // RunCli and end it right after the program's path.
    wide.resize(static_cast<size_t>(size) - 1);
    return wide;
}

bool WriteWide(const std::wstring& path, const Bytes& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed after a short write as well. Its result counts
    // because buffered bytes may fail to reach the disk only then.
    return fclose(file) == 0 && written;
}

struct CliRun {
    // Stays as it is when the program could not be started. It equals neither 0 nor 1, the codes
    // the tests expect, so such a run fails them.
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
};

// Starts vesmark-cli.exe with the arguments (each quoted) in `folder` and collects
// its standard output, and its standard error with it when `withErrors`.
CliRun RunCli(const std::wstring& folder, const std::wstring& arguments, bool withErrors = false)
{
    CliRun run;
    // Makes both ends of the pipe inheritable, which the child needs for the write end.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return run;
    // The read end stays with this process; the child must not get a copy of it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    // With withErrors both streams go into the same pipe, so their texts arrive in one string.
    startup.hStdError = withErrors ? writeEnd : GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // CreateProcessW may write into the command line, so it must be a buffer of its own and not a
    // literal. The arguments are put in as they come: the caller quotes names with spaces.
    std::wstring commandLine = L"\"" + Wide(VESMARK_CLI) + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                                  &startup, &process);
    // Must come before the reading. While this process still holds a write end, the pipe never
    // reports its end and the loop below would wait forever.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        // Reads until the last writer has closed the pipe. Waiting for the process first could
        // hang: a child that has filled the pipe blocks until someone reads.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.out.append(buffer, got);
        WaitForSingleObject(process.hProcess, 30000);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}

// The two files are written once and shared by the tests of this suite, so a test may not delete
// them or change their contents. The index test changes the time of one.
class CliFileNames : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wchar_t temp[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps runs at the same time out of each other's folder. There is no
        // backslash at the end; users of the folder add it.
        folder = std::wstring(temp) + L"vesmark-cli-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        for (const wchar_t* name : kNames)
            ASSERT_TRUE(WriteWide(folder + L"\\" + name, NamesReplay()));
    }

    static void TearDownTestSuite()
    {
        for (const wchar_t* name : kNames)
            DeleteFileW((folder + L"\\" + name).c_str());
        // Removes the folder only if it is empty, so a test that leaves more files here has to
        // delete them itself.
        RemoveDirectoryW(folder.c_str());
    }

    static constexpr const wchar_t* kNames[] = {L"小猫爱干净.w3g", L"Сергей против всех.w3g"};
    static std::wstring folder;
};

std::wstring CliFileNames::folder;

TEST_F(CliFileNames, OpensThemAndWritesUtf8)
{
    struct Case {
        const wchar_t* file;
        const char* utf8;
    } cases[] = {{kNames[0], u8"小猫爱干净.w3g"}, {kNames[1], u8"Сергей против всех.w3g"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // By a relative name and by the whole path: both reach the core as UTF-8.
        for (bool wholePath : {false, true}) {
            std::wstring argument = wholePath ? folder + L"\\" + c.file : std::wstring(c.file);
            CliRun json = RunCli(folder, L"--summary --json \"" + argument + L"\"");
            EXPECT_EQ(json.exitCode, 0u);
            // For a whole path the value would hold the temporary folder as well, so it is
            // compared for the relative name only. The title below shows just the file name in
            // both cases.
            if (!wholePath) {
                EXPECT_NE(json.out.find(std::string("{\"file\":\"") + c.utf8 + "\","), std::string::npos) << json.out;
            }
            // A name that is not UTF-8 is given a second time as hex bytes, as the third player's
            // is below. The file's name is valid UTF-8 and must come without that.
            EXPECT_EQ(json.out.find("fileBytes"), std::string::npos) << json.out;
            EXPECT_NE(json.out.find(std::string("\"title\":\"") + c.utf8 + " (1v1 or FFA)\""), std::string::npos)
                << json.out;
            // "race" must follow the name directly, which also shows that no "nameBytes" stands
            // between them.
            EXPECT_NE(json.out.find(u8"\"name\":\"Сергей\",\"race\""), std::string::npos) << json.out;
            EXPECT_NE(json.out.find(u8"\"name\":\"小猫爱干净#3102\",\"race\""), std::string::npos) << json.out;
            // Not UTF-8: Windows-1252, and the bytes beside it.
            EXPECT_NE(json.out.find(u8"\"name\":\"élève\",\"nameBytes\":\"e96ce87665\""), std::string::npos)
                << json.out;
        }

        // The output is compared whole, so spacing counts. Names are padded by screen columns: the
        // five Chinese characters take two each, 10 + 5 = 15 with "#3102", and two spaces follow.
        // The Cyrillic name takes 6 columns and gets 11 spaces.
        CliRun shown = RunCli(folder, std::wstring(L"--summary \"") + c.file + L"\"");
        EXPECT_EQ(shown.exitCode, 0u);
        // The result line first; the players' figures as the recorded entries a minute.
        EXPECT_EQ(shown.out, u8"No winner told by the replay: Сергей (Orc) vs 小猫爱干净#3102 (Orc), élève (Orc) \u00b7 0:10 \u00b7 "
                             u8"(2)EchoIsles\n" +
                                 std::string(c.utf8) + u8" (1v1 or FFA)\n"
                                                   "Map:      (2)EchoIsles\n"
                                                   "Duration: 00:00:10\n"
                                                   "Game:     1v2, OR v OR+OR\n"
                                                   "Platform: lan or custom\n"
                                                   "Seed:     0\n"
                                                   "Game id:  96cff0ebd5513467ca041abab400fbde\n"
                                                   "\n"
                                                   "Player           Race  Actions  Rec/min\n"
                                                   "Сергей           Orc         1        6\n"
                                                   "小猫爱干净#3102  Orc         1        6\n"
                                                   "élève            Orc         1        6\n");

        // --tsv keeps the bytes as they are.
        CliRun tsv = RunCli(folder, std::wstring(L"--summary --tsv \"") + c.file + L"\"");
        EXPECT_EQ(tsv.exitCode, 0u);
        EXPECT_NE(tsv.out.find("player\t\xE9l\xE8ve\tOrc\t1\t6\n"), std::string::npos) << tsv.out;
    }
}

TEST_F(CliFileNames, AMissingWideNameIsReportedAsMissing)
{
    // Both streams are collected and compared whole, so this also shows that nothing goes to
    // standard output before the error.
    CliRun run = RunCli(folder, L"--json \"\x043D\x0435\x0442.w3g\"", true);
    EXPECT_EQ(run.exitCode, 1u);
    // Standard error is in text mode: CR LF.
    EXPECT_EQ(run.out, u8"нет.w3g: cannot open: No such file or directory\r\n");
}

#ifdef VESMARK_CLI_HAS_SQLITE
// The archive under a Cyrillic name, of the files under theirs: both are the one
// game; a later run opens neither, and one whose time changed is only hashed.
TEST_F(CliFileNames, IndexesAndQueriesThem)
{
    const std::wstring archive = folder + L"\\\x0430\x0440\x0445\x0438\x0432.db";  // "архив.db"
    const std::wstring quoted = L"\"" + archive + L"\"";
    CliRun first = RunCli(folder, L"--index " + quoted + L" \"" + kNames[0] + L"\" \"" + kNames[1] + L"\"", true);
    EXPECT_EQ(first.exitCode, 0u) << first.out;
    // Both files are new to the archive, so both are read, although they hold the same game.
    EXPECT_NE(first.out.find(": 2 read, 0 checked unchanged, 0 held, 0 vanished"), std::string::npos) << first.out;

    // Two statements in one argument give two tables with a blank line between them. The second
    // one starts from the games, so the three players come once and not once for each file.
    CliRun counts = RunCli(folder, L"--query " + quoted + L" \"SELECT count(*) AS files, count(DISTINCT game_id) AS games"
                                                         L" FROM files; SELECT p.name FROM games AS g JOIN players AS p"
                                                         L" ON p.file_id = g.file_id ORDER BY p.slot\"");
    EXPECT_EQ(counts.exitCode, 0u);
    EXPECT_EQ(counts.out, u8"files  games\n"
                          "    2      1\n"
                          "\n"
                          "name\n"
                          "Сергей\n"
                          "小猫爱干净#3102\n"
                          "élève\n");
    CliRun paths = RunCli(folder, L"--query " + quoted + L" \"SELECT path FROM files ORDER BY path\"");
    EXPECT_EQ(paths.exitCode, 0u);
    for (const char* name : {u8"\\小猫爱干净.w3g\n", u8"\\Сергей против всех.w3g\n"})
        EXPECT_NE(paths.out.find(name), std::string::npos) << paths.out;

    HANDLE file = CreateFileW((folder + L"\\" + kNames[0]).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The low half stands first. It is a fixed moment years back, so it differs from the time the
    // file got when the suite wrote it.
    FILETIME written = {0x12345600, 0x01D00000};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
    CliRun again = RunCli(folder, L"--index " + quoted + L" \"" + kNames[0] + L"\" \"" + kNames[1] + L"\"", true);
    EXPECT_EQ(again.exitCode, 0u) << again.out;
    // The first file has a new time but the same contents, so hashing finds it unchanged. The
    // second has its old time and counts as held without being opened.
    EXPECT_NE(again.out.find(": 0 read, 1 checked unchanged, 1 held, 0 vanished"), std::string::npos) << again.out;

    // SQLite may leave these two side files next to the database. Each one left behind would keep
    // TearDownTestSuite from removing the folder; deleting one that is not there does no harm.
    for (const wchar_t* end : {L"", L"-wal", L"-shm"})
        DeleteFileW((archive + end).c_str());
}
#else
TEST_F(CliFileNames, IndexIsNotInThisBuild)
{
    CliRun run = RunCli(folder, L"--index a.db \"" + std::wstring(kNames[0]) + L"\"", true);
    EXPECT_EQ(run.exitCode, 1u);
    // The refusal is written to standard error, which is why the run collects both streams.
    EXPECT_NE(run.out.find("not in this build"), std::string::npos) << run.out;
}
#endif

}  // namespace
