// The game's story over fixtures: chat modes, leave results and the winner rule,
// counted actions and APM over time, W3MMD messages, the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Loaded.h"
#include "Replay.h"
#include "VersionWriter.h"
#include "base/Text.h"
#include "names/EntryTexts.h"
#include "story/TellStory.h"

using fixture::Bytes;
using fixture::ByteWriter;
using fixture::CommandBlock;
using fixture::Load;
using fixture::Loaded;
using fixture::VersionedDataWriter;
using fixture::VersionedReplayPlan;

namespace {

// The parameter takes an array of five chars, four letters and the closing zero, so a code of
// another length does not compile.
uint32_t Code(const char (&text)[5]) { return fixture::OrderCode(text); }

// The ability action with its arguments in the fixture's order.
Bytes Order(uint8_t id, uint32_t order, char range = 'E') { return fixture::AbilityAction(range, id, 0x40, order); }

// Mode 1 selects and mode 2 takes out of the selection, as the rows on counted actions use it. The
// units get made-up ids from 0x100 on.
Bytes Selection(uint8_t mode, int units)
{
    ByteWriter action;
    // The count has to match the pairs written below. The reader finds the next action in the
    // block by it.
    action.U8(0x16).U8(mode).U16(static_cast<uint32_t>(units));
    for (int i = 0; i < units; ++i)
        action.U32(0x100 + i).U32(0x100 + i);
    return action.Get();
}

// The four letters of the type tell whose command card is shown. The tests of heroes use this to
// say which hero is selected.
Bytes Subgroup(uint32_t type) { return ByteWriter().U8(0x19).U32(type).U32(1).U32(1).Get(); }

// Puts several actions into one player's single command block. The replay lists such a block as
// one entry, while the story counts the actions inside it one by one.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A game-cache integer of "MMD.Dat": file, mission key, key, value.
Bytes Mmd(int number, const std::string& message, const std::string& file = "MMD.Dat")
{
    // The message itself travels as the key, and the stored value is always 0 here. The number
    // goes into the mission key, and two copies of one message share it.
    return ByteWriter().U8(0x6B).Text(file).Text("val:" + std::to_string(number)).Text(message).U32(0).Get();
}

// Players 1..n: ids, names "P1".., teams as given, colours = slot numbers.
VersionedReplayPlan Players(const std::vector<uint8_t>& teams, char range = 'E')
{
    // Only the host's name is set and not his id, so this relies on the fixture's host having id
    // 1, which is also the id written into the first slot.
    VersionedReplayPlan plan = fixture::TwoPlayersPlan(range);
    plan.header.hostName = "P1";
    plan.header.players.clear();
    plan.header.slots.clear();
    for (size_t i = 0; i < teams.size(); ++i) {
        // Ids start at 1 and slots at 0, so the player in slot 0 with colour 0 is "P1".
        uint8_t id = static_cast<uint8_t>(i + 1);
        if (i > 0)
            plan.header.players.push_back(fixture::ListedPlayer{id, "P" + std::to_string(id), Bytes(1, 0), {}});
        fixture::SlotRecord slot;
        slot.playerId = id;
        slot.team = teams[i];
        // The colour equals the slot's number. Without "init pid" messages W3MMD's player numbers
        // are these colours, so its player 0 is id 1.
        slot.colour = static_cast<uint8_t>(i);
        slot.race = 0x41;
        plan.header.slots.push_back(slot);
    }
    plan.header.playerCount = static_cast<uint32_t>(teams.size());
    return plan;
}

// Looks up by id, since the position in the list need not be id minus one. The reference points
// into the replay, so the Loaded object must outlive it.
const PlayerStory& Player(const Replay& replay, uint32_t id)
{
    for (const PlayerStory& player : replay.story.players)
        if (player.playerId == id)
            return player;
    // Something has to be returned after the failure is noted, and gtest's ASSERT macros work only
    // in functions that return nothing. The caller goes on with an empty story and may fail again
    // further down.
    static PlayerStory none;
    ADD_FAILURE() << "no story of player " << id;
    return none;
}

// One word per player in the order of the story's list, as in "win loss", so a row can state all
// results in one string.
std::string Results(const Replay& replay)
{
    std::string text;
    for (const PlayerStory& player : replay.story.players)
        text += (text.empty() ? "" : " ") + std::string(GameResultName(player.result));
    return text;
}

}  // namespace

TEST(Story, ChatModesTellTheChannel)
{
    struct Case {
        uint8_t flags;
        uint32_t mode;
        const char* channel;  // null: not in the game's chat
        // For a private message this is the mode less 3: mode 5 gives 2 and mode 14 gives 11. The
        // other channels leave it at 0, and mode 3 gives 0 as well, so it has to be read together
        // with the channel.
        uint8_t to;
    } const cases[] = {
        {0x20, 0, "all", 0},
        {0x20, 1, "allies", 0},
        {0x20, 2, "observers", 0},
        {0x20, 3, "private", 0},
        {0x20, 5, "private", 2},
        {0x20, 14, "private", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        VersionedReplayPlan plan = Players({0, 1});
        VersionedDataWriter data;
        // The time slot comes first because a chat block carries no time of its own. It gets the
        // time reached so far, here 1500 ms.
        data.StartBlocks().TimeSlot(0x1F, 1500, {}).Chat(2, c.flags, c.mode, "gl hf").Raw({0x00});
        plan.data = data.Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        // Asserted before the first message is read, since an empty list has no element 0.
        ASSERT_EQ(game.replay.story.chat.size(), 1u);
        const ChatMessage& message = game.replay.story.chat[0];
        EXPECT_STREQ(ChatChannelName(message.channel), c.channel);
        EXPECT_EQ(message.to, c.to);
        EXPECT_EQ(message.playerId, 2);
        EXPECT_EQ(message.timeMs, 1500u);
        EXPECT_EQ(message.text, "gl hf");
        EXPECT_TRUE(game.replay.story.lobbyChat.empty());
    }
}

TEST(Story, LobbyChatLateMessagesAndBytesBehindTheText)
{
    VersionedReplayPlan plan = Players({0, 1});
    VersionedDataWriter data;
    // Time moves only with the time slots, so the lobby message stands at 0, "one" at 250 and
    // "two" at 500 ms. The bytes behind "one" must be skipped by the block's stated length. A
    // reader that stopped at the text's end would take them for the next block.
    data.StartBlocks()
        .Chat(1, 0x10, 0, "ready?")                   // a lobby message sent late: no mode
        .Block(0x20, {0x02, 0x02, 0x00, 0x11, 0x01})  // a lobby setting's value: no text
        .TimeSlot(0x1F, 250, {})
        .Chat(2, 0x20, 0, "one", {0x00, 'x', 0x00})  // NetEase: a second string inside n
        .TimeSlot(0x1F, 250, {})
        .Chat(1, 0x20, 1, "two")
        .Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    const GameStory& story = game.replay.story;
    // One message, not two: the setting's block shares the chat block's id but must not turn into
    // a line of chat.
    ASSERT_EQ(story.lobbyChat.size(), 1u);
    EXPECT_EQ(story.lobbyChat[0].text, "ready?");
    ASSERT_EQ(story.chat.size(), 2u);
    EXPECT_EQ(story.chat[0].text, "one");
    EXPECT_EQ(story.chat[0].timeMs, 250u);
    EXPECT_EQ(story.chat[1].text, "two");
    EXPECT_EQ(story.chat[1].timeMs, 500u);
    // The action list stays as it was: chat is no entry.
    EXPECT_EQ(game.replay.actions.count, 0);
}

// Leave records (player, result, when) in order, and what they tell.
TEST(Story, LeaveResultsAndTheWinnerRule)
{
    // Each row is a list of these in the order they are written. Both the order and the gaps
    // between them decide who wins.
    struct Leave {
        uint8_t player;
        uint32_t result;
        uint16_t after;  // ms of game time before the record
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> teams;
        std::vector<Leave> leaves;
        // The players' results in order of their ids, an observer's included, who stays "unknown".
        const char* results;
        // The number of the winning team, not of a player: in "a told win" player 2 wins and team
        // 1 is expected.
        int winner;  // -1: none
        // "leave results" means a record told the win. "last team standing" means the other team
        // was gone earlier. With two losses at the same moment no team outlasted the other, so no
        // rule applies and the text is empty.
        const char* rule;
    } const cases[] = {
        {"a told win", {0, 1}, {{1, 0x07, 100}, {2, 0x09, 100}}, "loss win", 1, "leave results"},
        {"the loser's record alone", {0, 1}, {{2, 0x08, 100}}, "win loss", 0, "last team standing"},
        {"the loser, then the winner as an observer of the end", {0, 1}, {{2, 0x07, 100}, {1, 0x0B, 100}}, "win loss", 0, "last team standing"},
        {"both left with a loss at once", {0, 1}, {{1, 0x07, 100}, {2, 0x07, 0}}, "unknown unknown", -1, ""},
        {"Reforged's left while it went on, then the winner", {0, 1}, {{1, 0x0D, 100}, {2, 0x0B, 100}}, "loss win", 1, "last team standing"},
        {"both left while it went on, at once", {0, 1}, {{1, 0x0D, 100}, {2, 0x0D, 0}}, "unknown unknown", -1, ""},
        {"a result of no meaning", {0, 1}, {{1, 0x00, 100}, {2, 0x0B, 100}}, "unknown unknown", -1, ""},
        {"a disconnect", {0, 1}, {{2, 0x01, 100}}, "unknown left", -1, ""},
        {"a draw", {0, 1}, {{1, 0x0A, 100}, {2, 0x0A, 0}}, "draw draw", -1, ""},
        {"a win spreads to the team", {0, 0, 1, 1}, {{3, 0x07, 100}, {4, 0x07, 100}, {1, 0x09, 100}}, "win win loss loss", 0, "leave results"},
        {"the winner's teammate leaving after the win keeps it", {0, 0, 1, 1}, {{3, 0x0D, 100}, {4, 0x0D, 100}, {1, 0x09, 100}, {2, 0x07, 100}}, "win win loss loss", 0, "leave results"},
        {"a loss before the win stands", {0, 0, 1}, {{2, 0x07, 100}, {1, 0x09, 100}}, "win loss loss", 0, "leave results"},
        {"wins told on two teams", {0, 0, 1, 1}, {{1, 0x09, 100}, {3, 0x09, 0}}, "unknown unknown unknown unknown", -1, "conflicting"},
        {"one of a team still in", {0, 0, 1, 1}, {{3, 0x07, 100}, {1, 0x0B, 100}}, "unknown unknown unknown unknown", -1, ""},
        {"observers' wins are no team's", {0, 1, 12}, {{2, 0x07, 100}, {3, 0x09, 0}, {1, 0x0B, 100}}, "win loss unknown", 0, "last team standing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = Players(c.teams);
        VersionedDataWriter data;
        data.StartBlocks();
        // A gap of 0 still writes a time slot but moves no time on, so two records can fall on the
        // same moment. A loss at 100 ms and a result of 0x0B at 200 ms give the second player the
        // win, two losses both at 100 ms give nobody one.
        for (const Leave& leave : c.leaves)
            data.TimeSlot(0x1F, leave.after, {}).LeaveGame(leave.player, 0x01, leave.result);
        data.Raw({0x00});
        plan.data = data.Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        EXPECT_EQ(Results(game.replay), c.results);
        const Winner& winner = game.replay.story.winner;
        // The team holds a number even when no winner is known, so it is read only behind the
        // flag. Otherwise 0 could pass for a win of team 0.
        EXPECT_EQ(winner.known ? static_cast<int>(winner.team) : -1, c.winner);
        // The rule is checked without a winner too, as wins told on two teams give "conflicting"
        // with none known.
        EXPECT_STREQ(winner.rule, c.rule);
    }
}

TEST(Story, LeaveTimesReasonsAndTheSaver)
{
    VersionedReplayPlan plan = Players({0, 1});
    VersionedDataWriter data;
    // Player 2 leaves at 30000 ms and player 1's record stands at 30500. Player 1's last command
    // comes in a time slot 40 ms later, behind his own leave record.
    data.StartBlocks()
        .TimeSlot(0x1F, 30000, {CommandBlock(2, Order(0x10, Code("hpea")))})
        .LeaveGame(2, 0x01, 0x07)
        .LeaveGame(2, 0x01, 0x09)  // a second record of his: the first counts
        .TimeSlot(0x1F, 500, {})
        .LeaveGame(1, 0x0C, 0x0B)
        .TimeSlot(0x1F, 40, {CommandBlock(1, Order(0x12, 0x000D0003))})  // sent before he left
        .Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    const PlayerStory& moon = Player(game.replay, 2);
    EXPECT_TRUE(moon.left);
    EXPECT_EQ(moon.leftMs, 30000u);
    EXPECT_EQ(moon.leaveReason, "lost");
    EXPECT_EQ(moon.leaveReasonCode, 0x01u);
    // 0x07 from the first record. Had the second replaced it, this would be 0x09 and the reason a
    // win.
    EXPECT_EQ(moon.leaveResultCode, 0x07u);
    const PlayerStory& host = Player(game.replay, 1);
    // 30000 + 500 + 40: a command of his that arrives after his record moves his leaving on to its
    // time, so none of his commands lies behind his end.
    EXPECT_EQ(host.leftMs, 30540u);
    EXPECT_EQ(host.leaveReason, "observer left");
    EXPECT_EQ(game.replay.story.settings.saver, "P1");
}

// Each row is one command block of player 1. The block must give the expected number of counted
// actions, all of one kind, and nothing in any other kind.
TEST(Story, CountedActionsAndTheirKinds)
{
    const Bytes escape = {0x61};
    const Bytes heroMenu = {0x66};
    struct Case {
        const char* name;
        // One block may hold several actions, and their order matters: taking out units and then
        // selecting counts once, selecting and then taking out counts twice.
        Bytes block;
        uint32_t counted;
        // A pointer to the field, so that one check serves all kinds. A row that counts 0 names
        // one too, which must then be 0.
        uint32_t ActionBreakdown::*kind;  // where all of them go
        // The same byte can mean different actions: 0x1B counts as a ground item in range 'D' but
        // is a record that does not count in range 'E'.
        char range;
        uint32_t listed = 1;  // entries: a block a menu opens is one too
    } const cases[] = {
        {"right click", Order(0x12, 0x000D0003), 1, &ActionBreakdown::rightClick, 'E'},
        {"a spell", Order(0x11, fixture::BuiltInOrder(0x00EE)), 1, &ActionBreakdown::ability, 'E'},
        {"train", Order(0x10, Code("hpea")), 1, &ActionBreakdown::train, 'E'},
        {"build", Order(0x11, Code("hbar")), 1, &ActionBreakdown::build, 'E'},
        {"research", Order(0x10, Code("Rhde")), 1, &ActionBreakdown::research, 'E'},
        {"purchase", Order(0x12, Code("phea")), 1, &ActionBreakdown::item, 'E'},
        {"use an item slot", Order(0x10, 0x000D0028), 1, &ActionBreakdown::item, 'E'},
        {"give an item", Order(0x13, 0x000D0021), 1, &ActionBreakdown::item, 'E'},
        {"select", Selection(1, 2), 1, &ActionBreakdown::select, 'E'},
        {"deselect then select: once", Join({Selection(2, 1), Selection(1, 1)}), 1, &ActionBreakdown::select, 'E'},
        {"select then deselect: twice", Join({Selection(1, 1), Selection(2, 1)}), 2, &ActionBreakdown::select, 'E'},
        {"subgroup and pre-subselection not counted", Join({Selection(1, 1), {0x1A}, Subgroup(Code("hfoo"))}), 1,
         &ActionBreakdown::select, 'E'},
        {"assign group", ByteWriter().U8(0x17).U8(1).U16(1).U32(5).U32(5).Get(), 1, &ActionBreakdown::hotkeyAssign,
         'E'},
        {"select group", {0x18, 0x01, 0x03}, 1, &ActionBreakdown::hotkeySelect, 'E'},
        {"escape and a hero menu", Join({escape, heroMenu}), 2, &ActionBreakdown::other, 'E', 1},
        {"ground item, revival, queue",
         Join({ByteWriter().U8(0x1C).U8(4).U32(1).U32(1).Get(), ByteWriter().U8(0x1D).U32(1).U32(1).Get(),
               ByteWriter().U8(0x1E).U8(0).U32(Code("hpea")).Get()}),
         3, &ActionBreakdown::other, 'E'},
        {"the select-unit records of a group's selection: none",
         Join({ByteWriter().U8(0x1B).U8(1).U32(1).U32(1).Get(), ByteWriter().U8(0x1B).U8(1).U32(2).U32(2).Get(), {0x18, 0x01, 0x03}}),
         1, &ActionBreakdown::hotkeySelect, 'E'},
        {"before 1.14b 0x1B selects a ground item", ByteWriter().U8(0x1B).U8(4).U32(1).U32(1).Get(), 1,
         &ActionBreakdown::other, 'D'},
        {"ally options, transfer, minimap",
         Join({ByteWriter().U8(0x50).U8(1).U32(0x1F).Get(), ByteWriter().U8(0x51).U8(1).U32(100).U32(0).Get(),
               ByteWriter().U8(0x68).U32(0).U32(0).U32(0).Get()}),
         3, &ActionBreakdown::other, 'E'},
        {"game cache, trigger chat, pause, save: none",
         Join({Mmd(0, "init version 1 1"), ByteWriter().U8(0x60).U32(0).U32(0).Text("-ap").Get(), {0x01}, ByteWriter().U8(0x06).Text("save").Get()}),
         0, &ActionBreakdown::other, 'E'},
        {"mouse events: none", Join({ByteWriter().U8(0x76).U8(1).U32(0).U32(0).U8(1).Get(), Order(0x12, 0x000D0003, 'F')}),
         1, &ActionBreakdown::rightClick, 'F'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = Players({0, 1}, c.range);
        VersionedDataWriter data;
        data.StartBlocks().TimeSlot(0x1F, 100, {CommandBlock(1, c.block)}).Raw({0x00});
        plan.data = data.Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        const PlayerStory& player = Player(game.replay, 1);
        EXPECT_EQ(player.counted, c.counted);
        EXPECT_EQ(player.breakdown.*(c.kind), c.counted);
        const ActionBreakdown& b = player.breakdown;
        // Each counted action must land in exactly one kind. A new kind has to be added to this
        // sum, or the rows that use it fail here.
        EXPECT_EQ(b.rightClick + b.select + b.hotkeyAssign + b.hotkeySelect + b.ability + b.build + b.train +
                      b.research + b.item + b.other,
                  player.counted);
        // The classic count stays one per listed entry.
        EXPECT_EQ(game.replay.players[0]->actionCount, c.listed);
    }
}

// Real blocks (w3gjs/reforged2010.w3g, player 2 at 286,889 ms, and its like) that
// end their time slot: listed, named by what the player did, counted in full.
TEST(Story, ABlockThatStartsWithTheGamesBookkeepingIsAnEntryOfWhatFollows)
{
    // Codes are stored last letter first: 77 6F 74 68 is "htow" and 61 65 70 68 is "hpea". The
    // first byte is the pre-subselection, the next 13 are the subgroup, then 17 for the command
    // card and 15 for the train order.
    const Bytes subgroupTrain = {0x1A, 0x19, 0x77, 0x6F, 0x74, 0x68, 0x1A, 0x95, 0x00, 0x00, 0x1A, 0x95, 0x00,
                                 0x00, 0x7B, 0x1A, 0x95, 0x00, 0x00, 0x1A, 0x95, 0x00, 0x00, 0x65, 0x75, 0x71,
                                 0x41, 0x61, 0x65, 0x70, 0x68, 0x10, 0x42, 0x00, 0x61, 0x65, 0x70, 0x68, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        Bytes block;
        const char* action;
        const char* parameters;
        // The bookkeeping adds nothing here, so the whole block counts 1 for its train order and
        // its first 14 bytes count 0.
        uint32_t counted;
        // Used for both the train count and the build order, as a train order adds one to each. A
        // menu counts as an action but makes no step.
        size_t steps;
    } const cases[] = {
        {"pre-subselection, subgroup, command card, train", subgroupTrain, "Train",
         "Peasant (hpea); subgroup Town Hall (htow)", 1, 1},
        {"bookkeeping alone keeps its first verb", Bytes(subgroupTrain.begin(), subgroupTrain.begin() + 14),
         "Pre-Subselection", "subgroup Town Hall (htow)", 0, 0},
        {"a menu", {0x66}, "Open Hero Menu", "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = Players({0, 1}, 'F');
        VersionedDataWriter data;
        data.StartBlocks().TimeSlot(0x1F, 100, {CommandBlock(1, c.block)}).Raw({0x00});
        plan.data = data.Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        // Exactly one entry, asserted before entries[0] is read. The bookkeeping must neither hide
        // the block nor split it into several.
        ASSERT_EQ(game.replay.actions.count, 1);
        EntryText name, parameters;
        EXPECT_STREQ(ActionName(&game.replay.actions.entries[0], &name), c.action);
        EXPECT_STREQ(FormatParameters(&game.replay.actions.entries[0], &parameters), c.parameters);
        const PlayerStory& host = Player(game.replay, 1);
        EXPECT_EQ(host.counted, c.counted);
        EXPECT_EQ(host.breakdown.train, c.steps);
        EXPECT_EQ(host.buildOrder.size(), c.steps);
    }
}

// Player 1 gives 3 actions at 1 s, 1 at 61 s and 1 at 120 s, and the game ends at 150 s. Player 2
// gives one at 61 s and leaves at once.
TEST(Story, ApmOverTheGameAddsUpToTheCounted)
{
    VersionedReplayPlan plan = Players({0, 1});
    VersionedDataWriter data;
    Bytes click = Order(0x12, 0x000D0003);
    data.StartBlocks()
        .TimeSlot(0x1F, 1000, {CommandBlock(1, click), CommandBlock(1, Join({click, click}))})
        .TimeSlot(0x1F, 60000, {CommandBlock(1, click), CommandBlock(2, click)})  // 61 s: the second minute
        .LeaveGame(2, 0x01, 0x07)
        .TimeSlot(0x1F, 59000, {CommandBlock(1, click)})  // 120 s: the third, partial minute
        .TimeSlot(0x1F, 30000, {})
        .Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    const PlayerStory& host = Player(game.replay, 1);
    EXPECT_EQ(host.counted, 5u);
    // One number per started minute. An action at exactly 120 s belongs to the third, and 3 + 1 +
    // 1 gives back the 5 counted.
    EXPECT_EQ(host.apmTimeline, (std::vector<uint32_t>{3, 1, 1}));
    // 5 actions over 150 s are 2 a minute. The time a player was present is the measure, not the
    // number of started minutes.
    EXPECT_EQ(host.apmPresent, 2u);  // 5 in 150 s
    const PlayerStory& moon = Player(game.replay, 2);
    // As long as the host's timeline although he left in the second minute. The minutes after his
    // leaving stay 0 and are not cut off.
    EXPECT_EQ(moon.apmTimeline, (std::vector<uint32_t>{0, 1, 0}));
    // 1 action in 61 s is 0.98 a minute, and the fraction is dropped.
    EXPECT_EQ(moon.apmPresent, 0u);  // 1 in 61 s
    EXPECT_EQ(moon.leftMs, 61000u);
}

TEST(Story, TheTimelineOfADamagedHeaderStaysADay)
{
    VersionedReplayPlan plan = Players({0, 1});
    // The largest length a header can state, over 71000 minutes, while the data holds 100 ms.
    // Without a limit the header alone would decide how much memory each player's timeline takes.
    plan.durationMs = 0xFFFFFFFFu;
    VersionedDataWriter data;
    data.StartBlocks().TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x12, 0x000D0003))}).Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    const PlayerStory& host = Player(game.replay, 1);
    // 1440 minutes are kept at most. The action in the first of them must still be counted.
    EXPECT_EQ(host.apmTimeline.size(), 24u * 60);
    EXPECT_EQ(host.apmTimeline[0], 1u);
}

TEST(Story, BuildOrderHeroesSkillsAndItems)
{
    VersionedReplayPlan plan = Players({0, 1});
    VersionedDataWriter data;
    // Seven time slots of 100 ms each, so the time of a step tells which slot it came from: the
    // altar at 100, the heroes at 200 and 300, the research at 700.
    data.StartBlocks()
        .TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x10, Code("hpea"))), CommandBlock(1, Order(0x11, Code("halt")))})
        .TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x10, Code("Hamg"))), CommandBlock(1, Order(0x10, Code("Hamg")))})
        .TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x10, Code("Hmkg")))})
        // The Archmage selected learns twice; the Mountain King, summoned last, once.
        .TimeSlot(0x1F, 100, {CommandBlock(1, Join({Selection(1, 1), Subgroup(Code("Hamg")), Order(0x10, Code("AHbz"))}))})
        .TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x10, Code("AHbz")))})
        .TimeSlot(0x1F, 100, {CommandBlock(1, Join({Selection(1, 1), Subgroup(Code("hfoo")), Order(0x10, Code("AHtb"))}))})
        .TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x12, Code("phea"))), CommandBlock(1, Order(0x10, Code("Rhde")))})
        .Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    const PlayerStory& host = Player(game.replay, 1);
    std::vector<std::string> order;
    for (const ObjectStep& step : host.buildOrder)
        order.push_back(std::string(step.verb) + " " + step.object + " " + step.objectName + " " +
                        std::to_string(step.timeMs));
    // The Archmage is ordered twice in one time slot and stands here once. Learned skills and the
    // bought item are no steps of the build order and are checked below in their own lists.
    EXPECT_EQ(order, (std::vector<std::string>{"train hpea Peasant 100", "build halt Altar of Kings 100",
                                               "summon Hamg Archmage 200",
                                               "summon Hmkg Mountain King 300", "research Rhde Defend 700"}));
    // Two heroes in the order they were summoned. The count is asserted first because the lines
    // below index into the list.
    ASSERT_EQ(host.heroes.size(), 2u);
    EXPECT_STREQ(host.heroes[0].object, "Hamg");
    EXPECT_EQ(host.heroes[0].timeMs, 200u);
    ASSERT_EQ(host.heroes[0].skills.size(), 2u);
    EXPECT_EQ(host.heroes[0].skills[0].level, 1u);
    // The level counts the learns of one skill by that hero: AHbz ordered twice gives levels 1 and
    // 2.
    EXPECT_EQ(host.heroes[0].skills[1].level, 2u);
    EXPECT_EQ(host.heroes[0].skills[1].objectName, "Blizzard");
    // A footman's subgroup was selected when this was ordered, so the selection cannot tell the
    // hero. The skill itself has to lead to the Mountain King.
    ASSERT_EQ(host.heroes[1].skills.size(), 1u);
    EXPECT_STREQ(host.heroes[1].skills[0].object, "AHtb");
    ASSERT_EQ(host.items.size(), 1u);
    EXPECT_STREQ(host.items[0].object, "phea");
}

// Heroes as the game has them: whose skill a learn is, the learns the game
// refuses, a Tome of Retraining, a hero the map gives. Each block comes 100 ms
// after the one before.
TEST(Story, HeroesLearnTheirOwnSkillsWithinTheGamesLimits)
{
    // w3gjs/1448202825.w3g at 380,830 ms: the command card's source, then the
    // learn of Frost Arrows (ANfa).
    const Bytes frostArrows = {0x7B, 0x9E, 0x52, 0x00, 0x00, 0x72, 0x8D, 0x00, 0x00, 0x72, 0x65, 0x48,
                               0x41, 0x61, 0x66, 0x4E, 0x41, 0x10, 0x42, 0x00, 0x61, 0x66, 0x4E, 0x41,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Learning and summoning are the same action with a different code. The two helpers only keep
    // the rows readable, and the reader has to tell them apart by the code.
    auto learn = [](const char (&skill)[5]) { return Order(0x10, Code(skill), 'F'); };
    auto summon = [](const char (&hero)[5]) { return Order(0x10, Code(hero), 'F'); };
    // The Keeper's subgroup is active when Frost Arrows is learned, yet the skill must go to the
    // other hero, so whose skill it is counts more than the selection.
    const Bytes selectKeeper = Join({Selection(1, 2), Subgroup(Code("Ekee"))});
    const Bytes selectArchmage = Join({Selection(1, 1), Subgroup(Code("Hamg"))});
    // Uses an item slot without saying which item lies in it. Whether it was the tome has to be
    // worked out from what the player bought before.
    const Bytes useSlot = Order(0x10, 0x000D0028, 'F');
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        // The points are the skill levels held at the end. In the retraining row the use at 400 ms
        // comes before the tome is bought and does nothing, the one at 800 clears the hero, and
        // the one at 1000 finds the tome spent, so only AHwe is left and the points are 1.
        const char* heroes;  // hero@ms (points): skill+level ..., "retrained@ms"
    } const cases[] = {
        {"two heroes selected and a skill of the second", {summon("Ekee"), summon("Nngs"), selectKeeper, frostArrows},
         "Ekee@100 (0); Nngs@200 (1): ANfa1"},
        {"a fourth learn click and a second ultimate",
         {summon("Ekee"), learn("AEer"), learn("AEer"), learn("AEer"), learn("AEer"), learn("AEtq"), learn("AEtq")},
         "Ekee@100 (4): AEer1 AEer2 AEer3 AEtq1"},
        {"a retraining: the tome bought, then an item used with the hero selected",
         {summon("Hamg"), learn("AHbz"), selectArchmage, useSlot, learn("AHbz"), Order(0x12, Code("tret"), 'F'),
          selectArchmage, useSlot, learn("AHwe"), useSlot},
         "Hamg@100 (1): AHbz1 AHbz2 retrained@800 AHwe1"},
        {"a tome used with no hero of his selected", {summon("Hamg"), learn("AHbz"), Order(0x12, Code("tret"), 'F'),
          Join({Selection(1, 1), Subgroup(Code("hfoo"))}), useSlot, learn("AHbz")},
         "Hamg@100 (2): AHbz1 AHbz2"},
        {"a hero the map gives, told by his first skill", {learn("AHtb"), learn("AHtc")},
         "Hmkg@100 (2): AHtb1 AHtc1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = Players({0, 1}, 'F');
        VersionedDataWriter data;
        data.StartBlocks();
        // The number of the block times 100 is its time: the eighth block of the retraining row
        // gives "retrained@800".
        for (const Bytes& block : c.blocks)
            data.TimeSlot(0x1F, 100, {CommandBlock(1, block)});
        data.Raw({0x00});
        plan.data = data.Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        std::string told;
        for (const HeroStory& hero : Player(game.replay, 1).heroes) {
            told += std::string(told.empty() ? "" : "; ") + hero.object + "@" + std::to_string(hero.timeMs) + " (" +
                    std::to_string(hero.skillPoints) + ")";
            std::string skills;
            // Walks the retrainings alongside the skills, so each is printed before the first
            // skill learned at or after it. One behind the last skill would not be printed, so a
            // row has to learn something afterwards to show it.
            size_t retrained = 0;
            for (const ObjectStep& skill : hero.skills) {
                for (; retrained < hero.retrainings.size() && hero.retrainings[retrained] <= skill.timeMs; ++retrained)
                    skills += " retrained@" + std::to_string(hero.retrainings[retrained]);
                skills += " " + std::string(skill.object) + std::to_string(skill.level);
            }
            // A hero without skills is printed without the colon, as "Ekee@100 (0)".
            if (!skills.empty())
                told += ":" + skills;
        }
        EXPECT_EQ(told, c.heroes);
    }
}

// Build orders as a player tells them: an order given again within 3 s of the
// last of its step is that step, a unit taken out of a queue takes one order off,
// a levelled upgrade names its level.
TEST(Story, BuildOrderStepsAsThePlayerTellsThem)
{
    // wc3-replay-parser-web/example1.w3g at 3,009 ms: an Altar of Elders placed
    // at (-3296, -4256).
    const Bytes altar = {0x11, 0x04, 0x00, 0x65, 0x74, 0x61, 0x65, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x4E, 0xC5, 0x00, 0x00, 0x85, 0xC5};
    // Byte 17 is the third byte of x, a little-endian float. At this size one step there is 16
    // units: 4E to 4A makes 64, 4E to 46 makes 128. The other bytes stay as they were, so the
    // place alone differs.
    Bytes altarAside = altar;
    altarAside[17] = 0x4A;  // x = -3232: nudged by two cells of the placement grid
    Bytes altarApart = altar;
    altarApart[17] = 0x46;  // x = -3168: where another building could stand
    const Bytes altarCard = Order(0x10, Code("eate"), 'F');  // chosen on the card: no place
    const Bytes peasant = Order(0x10, Code("hpea"), 'F');
    // The opposite of one train order, for the same unit code. It takes off one order and does not
    // name which.
    const Bytes unqueue = ByteWriter().U8(0x1E).U8(0).U32(Code("hpea")).Get();
    const Bytes swords = Order(0x10, Code("Rhme"), 'F');
    struct Timed {
        // The wait since the block before, not the time since the start. Rows place these gaps
        // just inside or outside 3 s.
        uint16_t afterMs;
        Bytes block;
    };
    struct Case {
        const char* name;
        std::vector<Timed> blocks;
        // Each step as "verb code@time xN", where the time is that of its first order and N the
        // orders merged into it.
        const char* steps;
    } const cases[] = {
        {"a build clicked again at its place, on the card, and after 3 s",
         {{100, altarCard}, {100, altar}, {2900, altar}, {3001, altar}},
         "build eate@100 x3; build eate@6101 x1"},
        {"a build nudged 64 units aside is the same", {{100, altar}, {100, altarAside}, {100, altar}},
         "build eate@100 x3"},
        {"a build 128 units aside is another", {{100, altar}, {100, altarApart}, {100, altar}},
         "build eate@100 x2; build eate@200 x1"},
        {"trains 2 s apart are one step", {{100, peasant}, {2000, peasant}, {2000, peasant}, {3001, peasant}},
         "train hpea@100 x3; train hpea@7101 x1"},
        {"units taken out of the queue", {{100, peasant}, {100, peasant}, {100, unqueue}, {5000, peasant}, {100, unqueue}},
         "train hpea@100 x1"},
        {"a levelled upgrade names its level",
         {{100, swords}, {4000, swords}, {4000, swords}, {4000, swords}},
         "research Rhme@100 x1 level 1 Iron Forged Swords; research Rhme@4100 x1 level 2 Steel Forged Swords; "
         "research Rhme@8100 x1 level 3 Mithril Forged Swords; research Rhme@12100 x1 level 4 Mithril Forged Swords"},
    };
    // The first row's builds fall at 100, 200, 3100 and 6101 ms. The gap of 2900 joins, the gap of
    // 3001 starts a new step. The trains at 100, 2100 and 4100 are one step though 4 s lie between
    // first and third, since the wait counts from the latest order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionedReplayPlan plan = Players({0, 1}, 'F');
        VersionedDataWriter data;
        data.StartBlocks();
        for (const Timed& block : c.blocks)
            data.TimeSlot(0x1F, block.afterMs, {CommandBlock(1, block.block)});
        data.Raw({0x00});
        plan.data = data.Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        // In the queue row two orders make x2 and the first removal leaves x1. The order at 5300
        // ms starts a step of its own, and the second removal empties it, so that step disappears
        // instead of standing at x0.
        std::string told;
        for (const ObjectStep& step : Player(game.replay, 1).buildOrder) {
            told += std::string(told.empty() ? "" : "; ") + step.verb + " " + step.object + "@" +
                    std::to_string(step.timeMs) + " x" + std::to_string(step.orders);
            // Level 0 marks a step without levels, so only upgrades print one. The fourth order of
            // the swords still gets level 4 but keeps the name of the third, the last there is.
            if (step.level > 0)
                told += " level " + std::to_string(step.level) + " " + step.objectName;
        }
        EXPECT_EQ(told, c.steps);
    }
}

// The game turns out a custom map's only at a later order: what the first ones
// made is not told by the game's names either.
TEST(Story, ACustomMapToldLateNamesNothing)
{
    // Player 1 uses only codes the game knows. Player 2's "h005" comes last, and it alone changes
    // how the earlier orders are told.
    VersionedReplayPlan plan = Players({0, 1});
    VersionedDataWriter data;
    data.StartBlocks()
        .TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x10, Code("hpea"))), CommandBlock(1, Order(0x10, Code("Hamg")))})
        .TimeSlot(0x1F, 100, {CommandBlock(1, Order(0x10, Code("AHbz"))), CommandBlock(2, Order(0x10, Code("h005")))})
        .Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    EXPECT_TRUE(game.replay.actions.PlaysCustomMap());
    const PlayerStory& host = Player(game.replay, 1);
    // By id with neutral verbs.
    ASSERT_EQ(host.buildOrder.size(), 2u);
    // "order" instead of "train": a custom map may have changed what the code stands for, so only
    // the code itself is kept and the name stays empty.
    EXPECT_STREQ(host.buildOrder[0].verb, "order");
    EXPECT_STREQ(host.buildOrder[0].object, "hpea");
    EXPECT_EQ(host.buildOrder[0].objectName, "");
    EXPECT_STREQ(host.buildOrder[1].verb, "hero");
    ASSERT_EQ(host.heroes.size(), 1u);
    EXPECT_STREQ(host.heroes[0].object, "Hamg");
    EXPECT_EQ(host.heroes[0].objectName, "");
    // The skill still finds its hero by the game's own table although neither is given a name.
    ASSERT_EQ(host.heroes[0].skills.size(), 1u);
    EXPECT_STREQ(host.heroes[0].skills[0].verb, "skill");
    EXPECT_STREQ(host.heroes[0].skills[0].object, "AHbz");
    // The two orders at 100 ms and the learn at 200 ms. Not knowing what they made does not lower
    // the count.
    EXPECT_EQ(host.counted, 3u);
    // Train, summon and learn all fall under ability, as their usual kinds can no longer be told.
    EXPECT_EQ(host.breakdown.ability, 3u);
    EXPECT_EQ(host.apmTimeline, (std::vector<uint32_t>{3}));
}

TEST(Story, MmdWordsTakeEscapedSpacesAndBackslashes)
{
    struct Case {
        const char* message;
        // Quotes stay part of the word at this stage. Spaces at either end make no empty words,
        // and an empty message gives no words at all.
        std::vector<std::string> words;
    } const cases[] = {
        {"FlagP 0 winner", {"FlagP", "0", "winner"}},
        {"VarP 1 hero\\ name = \"Mountain\\ King\"", {"VarP", "1", "hero name", "=", "\"Mountain King\""}},
        {"Event kill 0 a\\\\b", {"Event", "kill", "0", "a\\b"}},
        {"  Blank  ", {"Blank"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> words;
        SplitMmdWords(c.message, &words);
        EXPECT_EQ(words, c.words);
    }
}

TEST(Story, MmdVariablesValuesEventsAndFlags)
{
    // P2 is on team 1 and holds the map's number 0. Values, flags and the winner must follow that
    // number to id 2, so using colours here would swap the two players throughout.
    VersionedReplayPlan plan = Players({0, 1});
    Bytes messages = Join({
        Mmd(0, "init version 1 1"),
        Mmd(1, "init pid 0 P2"),  // the map's player 0 is P2 (id 2), not the player of colour 0
        Mmd(2, "init pid 1 P1"),
        Mmd(3, "DefVarP kills int high leaderboard"),
        Mmd(4, "DefVarP gold real none track"),
        Mmd(5, "DefVarP hero string none none"),
        Mmd(6, "VarP 0 kills = 3"),
        Mmd(7, "VarP 0 kills += 4"),
        Mmd(8, "VarP 0 kills -= 2"),
        Mmd(9, "VarP 1 gold = 2.5"),
        Mmd(10, "VarP 1 gold += 0.25"),
        Mmd(11, "VarP 1 hero = \"Mountain\\ King\""),
        Mmd(12, "DefEvent kill 2 killer victim {0:player} killed {1:player}"),
        Mmd(13, "Event kill 0 1"),
        Mmd(14, "FlagP 0 winner"),
        Mmd(15, "FlagP 1 loser"),
        Mmd(15, "FlagP 1 loser"),   // another player's copy
        Mmd(16, "FlagP 0 leaver"),  // leaving after the win keeps it
        Mmd(17, "FlagP 1 1"),       // a ladder's own scheme: no result
        Mmd(18, "VarP 0 kills = 99", "Other.Dat"),
    });
    VersionedDataWriter data;
    // All messages go into one command block of player 1, though they speak of both players. Its
    // time slot ends at 100 + 400 = 500 ms, which is the event's time.
    data.StartBlocks().TimeSlot(0x1F, 100, {}).TimeSlot(0x1F, 400, {CommandBlock(1, messages)}).Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    const MmdStory& mmd = game.replay.story.mmd;
    // Types only, since goal and display hint are not kept. The map sorts by name, so the order
    // differs from that of the definitions.
    EXPECT_EQ(mmd.variables, (std::map<std::string, std::string>{{"gold", "real"}, {"hero", "string"}, {"kills", "int"}}));
    // Values are keyed by replay id. The count is asserted first because at() throws on a missing
    // key.
    ASSERT_EQ(mmd.values.count(2), 1u);
    // 3 + 4 - 2. A 99 here would mean that the message in the other cache file had been read.
    EXPECT_EQ(mmd.values.at(2).at("kills"), "5");
    ASSERT_EQ(mmd.values.count(1), 1u);
    // 2.5 + 0.25, held as text and written without trailing zeros.
    EXPECT_EQ(mmd.values.at(1).at("gold"), "2.75");
    // Escape and quotes are both gone by now, though splitting into words keeps the quotes.
    EXPECT_EQ(mmd.values.at(1).at("hero"), "Mountain King");
    ASSERT_EQ(mmd.events.size(), 1u);
    EXPECT_EQ(mmd.events[0].name, "kill");
    // The arguments stay as the map wrote them, so "0" is the map's player number and not a replay
    // id.
    EXPECT_EQ(mmd.events[0].args, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(mmd.events[0].timeMs, 500u);
    // One flag per player. The second copy changes nothing, and neither "leaver" nor the "1"
    // replaces a verdict already there.
    EXPECT_EQ(mmd.flags, (std::map<uint32_t, std::string>{{1, "loser"}, {2, "winner"}}));
    EXPECT_EQ(Results(game.replay), "loss win");
    EXPECT_TRUE(game.replay.story.winner.known);
    // P2's team. There are no leave records in this replay, so the flags alone decide.
    EXPECT_EQ(game.replay.story.winner.team, 1u);
    EXPECT_STREQ(game.replay.story.winner.rule, "w3mmd");
    // The game cache is no counted action.
    EXPECT_EQ(Player(game.replay, 1).counted, 0u);
}

// One verdict per player: the rules' result, and beside it how he left, never
// the leave record's win or loss words; an observer gets no result; wins given to
// two teams (the flags of w3gjs/999.w3g) tell none.
TEST(Story, OneVerdictPerPlayer)
{
    // Without "init pid" messages the numbers 0 to 3 are the colours of ids 1 to 4. All four are
    // flagged winners, two on each team.
    VersionedReplayPlan plan = Players({0, 0, 1, 1, 12});
    VersionedDataWriter data;
    data.StartBlocks()
        .TimeSlot(0x1F, 100, {CommandBlock(1, Join({Mmd(0, "FlagP 0 winner"), Mmd(1, "FlagP 1 winner"),
                                                   Mmd(2, "FlagP 2 winner"), Mmd(3, "FlagP 3 winner")}))})
        .LeaveGame(2, 0x01, 0x07)  // "lost", while his map flags him a winner
        .LeaveGame(3, 0x01, 0x01)
        .LeaveGame(5, 0x01, 0x09)  // an observer's "won"
        .TimeSlot(0x1F, 100, {})
        .LeaveGame(1, 0x0C, 0x09)
        .LeaveGame(4, 0x0C, 0x07)  // still in when the saver's game closed
        .Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    const GameStory& story = game.replay.story;
    // Players 1 and 4 both have reason 0x0C, and player 1's record comes first.
    EXPECT_EQ(story.settings.saver, "P1");
    // A leave record exists, so he counts as having left even though LeaveHowName tells "stayed"
    // for him below.
    EXPECT_TRUE(Player(game.replay, 4).left);
    // The records hold a win for player 1 and a loss for player 2, yet neither shows: once the
    // flags conflict, the leave records do not step in for them.
    EXPECT_EQ(Results(game.replay), "unknown unknown unknown unknown unknown");
    EXPECT_FALSE(story.winner.known);
    EXPECT_STREQ(story.winner.rule, "conflicting");
    std::string hows;
    for (const PlayerStory& player : story.players)
        hows += std::string(hows.empty() ? "" : " ") + LeaveHowName(player.leave);
    // In the order of the ids. Player 2's lost result still reads "left", and only the result 0x01
    // makes "disconnected", so this word tells the manner of leaving and no verdict.
    EXPECT_EQ(hows, "saver left disconnected stayed left");
    EXPECT_EQ(Player(game.replay, 2).leaveReason, "lost");  // kept as the record says
    EXPECT_TRUE(Player(game.replay, 5).observer);
    EXPECT_FALSE(Player(game.replay, 4).observer);
}

TEST(Story, MmdFlagsOverruleTheLeaveRecords)
{
    // The two sources contradict each other on purpose: the leave record says that player 1 won,
    // the flags say that player 2, the map's number 1, did.
    VersionedReplayPlan plan = Players({0, 1});
    VersionedDataWriter data;
    data.StartBlocks()
        .TimeSlot(0x1F, 100, {CommandBlock(1, Join({Mmd(0, "FlagP 1 winner"), Mmd(1, "FlagP 0 loser")}))})
        .LeaveGame(1, 0x01, 0x09)
        .Raw({0x00});
    plan.data = data.Get();
    Loaded game;
    Load(&game, plan);
    ASSERT_TRUE(game.ok);
    // Without inits, the map's player numbers are the slots' colours.
    EXPECT_EQ(Results(game.replay), "loss win");
    EXPECT_STREQ(game.replay.story.winner.rule, "w3mmd");
}

TEST(Story, SettingsFromTheGameHeader)
{
    struct Case {
        // The raw header bytes, each holding several settings as bits. 0x64 is 0x04 for always
        // visible, 0x20 for observers on defeat and 0x40 for teams together. 0x32 is 0x02 for map
        // explored and 0x30 for full observers. Options 0x40 makes the observers referees.
        uint8_t speed, visibility, teams, options;
        // The expected text doubles as the row's name in a failure. The five digits are yes or no,
        // so 0x06 in the teams byte shows as the 1 for locked teams.
        const char* text;  // speed, visibility, observers, together, lock, shared, random races, random hero
    } const cases[] = {
        {0x02, 0x08, 0x06, 0x00, "fast default none 0 1 0 0 0"},
        {0x00, 0x01, 0x00, 0x00, "slow hide terrain none 0 0 0 0 0"},
        {0x01, 0x32, 0x00, 0x00, "normal map explored full 0 0 0 0 0"},
        {0x02, 0x64, 0x06, 0x07, "fast always visible on defeat 1 1 1 1 1"},
        {0x02, 0x18, 0x06, 0x40, "fast default referees 0 1 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VersionedReplayPlan plan = Players({0, 1});
        plan.header.settings.speed = c.speed;
        plan.header.settings.visibility = c.visibility;
        plan.header.settings.teams = c.teams;
        plan.header.settings.options = c.options;
        plan.header.settings.creator = "Battle.net";
        // No time passes and nobody acts, since the settings come from the header alone.
        plan.data = VersionedDataWriter().StartBlocks().Raw({0x00}).Get();
        Loaded game;
        Load(&game, plan);
        ASSERT_TRUE(game.ok);
        const GameSettings& s = game.replay.story.settings;
        // to_string turns a bool into "0" or "1", which keeps all eight values in one line and
        // shows a wrong one beside its neighbours.
        std::string text = s.speed + " " + s.visibility + " " + s.observers + " " + std::to_string(s.teamsTogether) +
                           " " + std::to_string(s.lockTeams) + " " + std::to_string(s.sharedControl) + " " +
                           std::to_string(s.randomRaces) + " " + std::to_string(s.randomHero);
        EXPECT_EQ(text, c.text);
        // The host is the header's creator field and need not be a player: here the lobby holds
        // only P1 and P2.
        EXPECT_EQ(s.host, "Battle.net");
    }
}
