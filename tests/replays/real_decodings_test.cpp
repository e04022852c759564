// Every real replay of VESMARK_REPLAYS decoded as often as it must be: the load
// (the story, the custom-map rule and the played races from one walk) decodes each
// command block once, and each view decodes each listed command block once more,
// whatever it shows of it (its Action, its Parameters, its parts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Output.h"
#include "Readings.h"
#include "Replay.h"
#include "ReplayWriter.h"
#include "Views.h"
#include "actions/ActionTable.h"
#include "base/Diagnostics.h"

namespace fs = std::filesystem;

namespace {

const char* Folder()
{
    const char* folder = getenv("VESMARK_REPLAYS");
    return folder != nullptr && fs::is_directory(folder) ? folder : nullptr;
}

// The command blocks each walk decodes: the listed ones and, in the story, those
// a menu opens of a player in the table.
struct Blocks {
    uint64_t listed = 0;
    uint64_t menus = 0;
};

Blocks Count(const Replay& replay)
{
    Blocks blocks;
    const ActionList& list = replay.actions;
    for (int32_t i = 0; i < list.count; ++i)
        if (list.entries[i].blockType == 0x1F && list.entries[i].length > 3)
            ++blocks.listed;
    for (int32_t i = 0; i < list.menus.count; ++i) {
        const BlockMark& mark = list.menus.marks[i];
        if (mark.length > 3 && FindPlayer(&replay, list.stream[mark.offset]) != nullptr)
            ++blocks.menus;
    }
    return blocks;
}

}  // namespace

TEST(RealDecodings, EachBlockOncePerView)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    DiagnosticSink quiet;
    quiet.quiet = true;
    int versioned = 0;
    for (const std::string& path : fixture::ReplayFilesUnder(folder)) {
        SCOPED_TRACE(path);
        Replay replay;
        replay.diagnostics = &quiet;
        uint64_t before = BlockDecodings();
        if (!LoadReplay(&replay, path.c_str()))
            continue;
        const bool own = ReadingOf(replay.file->format.range).ownLayout;
        Blocks blocks = Count(replay);
        // The classic reading names its entries from their bytes.
        const uint64_t perView = own ? blocks.listed : 0;
        EXPECT_EQ(BlockDecodings() - before, own ? blocks.listed + blocks.menus : 0) << "the load";
        before = BlockDecodings();
        replay.actions.PlaysCustomMap();
        EXPECT_EQ(BlockDecodings() - before, 0u) << "the custom-map rule, told by the story's walk";
        versioned += own;

        const struct {
            const char* name;
            void (*show)(Output&, const Replay&, const char*, const ViewOptions&);
        } views[] = {{"text", ShowHuman}, {"tsv", ShowTsv}, {"json", [](Output& out, const Replay& replay, const char* path, const ViewOptions& options) { WriteJsonDocument(out, replay, path, options); }}};
        for (const auto& view : views) {
            SCOPED_TRACE(view.name);
            Output out(false);
            before = BlockDecodings();
            view.show(out, replay, path.c_str(), ViewOptions());
            EXPECT_EQ(BlockDecodings() - before, perView);
        }
    }
    EXPECT_GT(versioned, 0);
}

TEST(RealDecodings, WithoutAStoryTheRuleWalksOnce)
{
    const char* folder = Folder();
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of real replays (VESMARK_REPLAYS)";
    DiagnosticSink quiet;
    quiet.quiet = true;
    for (const std::string& path : fixture::ReplayFilesUnder(folder)) {
        SCOPED_TRACE(path);
        Replay replay;
        replay.diagnostics = &quiet;
        replay.tellStory = false;  // as --tsv loads
        uint64_t before = BlockDecodings();
        if (!LoadReplay(&replay, path.c_str()) || !ReadingOf(replay.file->format.range).ownLayout)
            continue;
        Blocks blocks = Count(replay);
        // The played races: the blocks of the players who picked Random, at most.
        EXPECT_LE(BlockDecodings() - before, blocks.listed) << "the load";
        before = BlockDecodings();
        replay.actions.PlaysCustomMap();
        replay.actions.PlaysCustomMap();
        EXPECT_LE(BlockDecodings() - before, blocks.listed) << "the custom-map rule, once";
        Output out(false);
        before = BlockDecodings();
        ShowTsv(out, replay, path.c_str(), ViewOptions());
        EXPECT_EQ(BlockDecodings() - before, blocks.listed) << "the view";
    }
}
