#include "story/TellStory.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>

#include "actions/ActionTable.h"
#include "actions/MapObjects.h"
#include "base/LittleEndian.h"
#include "blocks/ActionList.h"
#include "header/GameHeader.h"
#include "names/BlockActions.h"
#include "names/GameNames.h"

namespace {

const uint8_t kLeaveBlock = 0x17;
const uint8_t kCommandBlock = 0x1F;
const uint32_t kMinuteMs = 60000;
// The timeline's length, whatever a damaged header or clock says: a day. Later
// actions count in its last minute.
const uint32_t kMaxMinutes = 24 * 60;

// Order tests this id before it looks for an object, so a right click never lands in the ability
// count.
const uint32_t kRightClick = 0x000D0003;
// Modes in the second byte of a select action. Command compares them to join a deselect with the
// select that follows it.
const uint32_t kSelectAdd = 1;
const uint32_t kSelectRemove = 2;

// Chat flags and modes.
const uint8_t kLobbyChat = 0x10;
const uint8_t kGameChat = 0x20;
// Modes from here on address one slot: mode 3 is slot 0, mode 5 is slot 2.
const uint32_t kFirstPrivate = 3;

// Leave results.
const uint32_t kLeftDisconnect = 0x01;
// This result and kLostBuildings are treated alike wherever a loss is decided; only their texts
// differ.
const uint32_t kLost = 0x07;
const uint32_t kLostBuildings = 0x08;
const uint32_t kWon = 0x09;
const uint32_t kDraw = 0x0A;
const uint32_t kObserverLeft = 0x0B;
// Compared with the record's reason, while the other codes of this group are compared with its
// result. It tells whose game saved the replay.
const uint32_t kLocalLeave = 0x0C;
// Reforged's record of a player who left the game while it went on, where
// earlier versions write 0x07.
const uint32_t kLeftPlaying = 0x0D;

// Item orders: pick up, drop or give, move to a slot, use a slot.
bool IsItemOrder(uint32_t order)
{
    // The range is inclusive at both ends: 0x000D0022 is an item order, the right click 0x000D0003
    // is not.
    return order == 0x000D000D || (order >= 0x000D0021 && order <= 0x000D002D);
}

// Using the item of an inventory slot.
bool IsItemUse(uint32_t order)
{
    return order >= 0x000D0028 && order <= 0x000D002D;
}

const uint32_t kTomeOfRetraining = ObjectCode("tret");
// A hero's levels: one skill point each.
const uint32_t kMaxSkillPoints = 10;
const uint32_t kSkillLevels = 3;
const uint32_t kUltimateLevels = 1;

uint32_t Team(const PlayerRecord& player)
{
    return player.team;
}

const char* LeaveResultText(uint32_t result)
{
    // A result without a text here gives null, and Leave then writes the number itself.
    switch (result) {
    case kLeftDisconnect: return "disconnected";
    case kLost: return "lost";
    case kLostBuildings: return "lost (buildings destroyed)";
    case kWon: return "won";
    case kDraw: return "draw";
    case kObserverLeft: return "observer left";
    case kLeftPlaying: return "left";
    default: return nullptr;
    }
}

// A command block: player id, u16 l, l bytes of actions.
struct Block {
    // Null for a classic entry of the main walk, so ClassicFirstAction must not read it.
    const unsigned char* bytes;
    // Counts from the player id, so the three header bytes are included and a block of 3 holds no
    // action.
    int32_t length;
    uint32_t timeMs;
    ActionSet actionSet;
};

// An order of an object code: what it makes is told once the walk has told
// whether the game's names apply (a custom map's codes are its own).
struct ObjectOrder {
    enum Kind : uint8_t { Made, ItemUse, Unqueued };
    uint32_t timeMs;
    uint32_t code;
    uint32_t selectedType;  // as it was when he gave it
    Kind kind = Made;
    bool hasPoint = false;  // where a build goes
    float x = 0, y = 0;
};

// A build, train or research ordered again within this time of the last order
// of its step is the same step: players click twice while the game answers.
const uint32_t kRepeatMs = 3000;
// A build placed again within two cells of the placement grid (32 game units a
// cell) is the same build: players nudge a building they are placing, and no
// other building fits that close (the smallest stands on 2 by 2 cells).
const float kSamePlace = 2 * 32.0f;

float RealOf(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// What one player's actions tell while the entries are walked.
struct PlayerWork {
    PlayerStory* story = nullptr;
    uint32_t lastActionMs = 0;
    uint32_t selectedType = 0;  // the unit type of the last subgroup selected
    std::vector<ObjectOrder> objectOrders;
    // Per build-order step: the time of its last order, and where it is built.
    struct StepWork {
        uint32_t lastMs;
        ObjectOrder order;
    };
    std::vector<StepWork> steps;
    std::map<uint32_t, size_t> heroByType;
    // Per hero (as in PlayerStory::heroes): the levels of his skills by place
    // (a melee hero's) or by code (any other's) since his last retraining.
    std::vector<std::map<uint32_t, uint32_t>> skillLevels;
    uint32_t tomes = 0;  // Tomes of Retraining bought and not used yet
};

class Teller {
public:
    Teller(GameStory& story, const GameInfo& info, const ActionList& actions, ActionSet set, EntryPartsSink also,
           void* context)
        : story_(story), info_(info), actions_(actions), set_(set), ownLayout_(set != ActionSet::Classic),
          also_(also), alsoContext_(context)
    {
    }

    void Run()
    {
        // Whether the game is a custom map's is told by this walk unless it is
        // told already: every listed command block is decoded here once.
        bool verdictOpen = ownLayout_ && actions_.customMap.load(std::memory_order_relaxed) == 0;
        ObjectIdsByPlayer mapIds;
        story_.commandEntries.assign(static_cast<size_t>(actions_.count > 0 ? actions_.count : 0), false);
        // The clock of the time slots and the header's duration differ by a few
        // percent: the game lasts to the later of them.
        gameMs_ = std::max(actions_.gameTimeMs, info_.durationMs);
        uint32_t minutes = static_cast<uint32_t>((uint64_t(gameMs_) + kMinuteMs - 1) / kMinuteMs);
        minutes = std::min(minutes, kMaxMinutes);
        for (int32_t i = 0; i < info_.playerCount && info_.players != nullptr; ++i) {
            const PlayerRecord* record = info_.players[i];
            if (record == nullptr)
                continue;
            PlayerStory player;
            player.playerId = record->id;
            player.apmTimeline.assign(minutes, 0);
            story_.players.push_back(player);
        }
        for (size_t i = 0; i < story_.players.size(); ++i)
            if (story_.players[i].playerId < 256 && byId_[story_.players[i].playerId] == nullptr)
                byId_[story_.players[i].playerId] = &work_[i];
        for (size_t i = 0; i < story_.players.size(); ++i)
            work_[i].story = &story_.players[i];

        Settings();
        Chat();
        // The entries and the command blocks a menu opens, in the stream's order
        // (only the classic reading marks menus).
        const BlockMarks& menus = actions_.menus;
        int32_t m = 0;
        for (int32_t e = 0; e <= actions_.count; ++e) {
            const ActionEntry* entry = e < actions_.count ? &actions_.entries[e] : nullptr;
            for (; m < menus.count && (entry == nullptr || menus.marks[m].offset < entry->offset); ++m) {
                const BlockMark& mark = menus.marks[m];
                Block block = {actions_.stream + mark.offset, mark.length, mark.timeMs, set_};
                if (PlayerWork* player = byId_[block.bytes[0]])
                    Command(block, *player);
            }
            if (entry == nullptr)
                break;
            // The scan has long passed these bytes: ask for them ahead.
            if (ownLayout_ && e + 8 < actions_.count)
                __builtin_prefetch(actions_.stream + actions_.entries[e + 8].offset);
            PlayerWork* player = byId_[entry->playerId];
            entry_ = e;
            if (entry->blockType == kLeaveBlock) {
                Leave(*entry);
            } else if (player != nullptr && !ownLayout_) {
                // The classic entry holds its first action's id: its bytes stay untouched.
                if (entry->length > 3) {
                    player->lastActionMs = entry->timeMs;
                    ClassicFirstAction(Block{nullptr, entry->length, entry->timeMs, entry->actionSet},
                                       static_cast<uint8_t>(entry->actionId), *player);
                }
            } else if (ownLayout_ && entry->blockType == kCommandBlock) {
                DecodeBlock(*entry, &parts_);
                if (verdictOpen)
                    mapIds.Add(entry->playerId, parts_);
                if (also_ != nullptr)
                    also_(*entry, parts_, alsoContext_);
                int32_t length = 0;
                const unsigned char* bytes = EntryBytes(entry, &length);
                if (player != nullptr)
                    Command(Block{bytes, length, entry->timeMs, entry->actionSet}, *player);
            }
            entry_ = -1;
        }
        if (verdictOpen)
            actions_.SettleCustomMap(mapIds.CustomMap(actions_.mapObject));
        customMap_ = ownLayout_ && actions_.PlaysCustomMap();
        for (PlayerWork& player : work_) {
            for (const ObjectOrder& order : player.objectOrders)
                MadeObject(order, player);
            if (player.story != nullptr)
                UpgradeLevelsOf(*player.story);
        }
        // A player's last commands may come in the time slot behind his leave
        // record: he left when they were sent.
        for (size_t i = 0; i < story_.players.size(); ++i) {
            PlayerStory& player = story_.players[i];
            if (player.left && work_[i].lastActionMs > player.leftMs)
                player.leftMs = work_[i].lastActionMs;
        }
        for (PlayerStory& player : story_.players) {
            uint32_t stayed = player.left ? player.leftMs : gameMs_;
            player.apmPresent = stayed == 0 ? 0 : static_cast<uint32_t>(uint64_t(player.counted) * kMinuteMs / stayed);
        }
        Results();
        for (PlayerStory& player : story_.players)
            if (player.observer)
                player.result = GameResult::Unknown;  // watching is no result
    }

private:
    const PlayerRecord* Record(uint32_t id) const { return FindPlayer(&info_, id); }

    void Settings()
    {
        GameSettings& settings = story_.settings;
        if (info_.trailingText != nullptr)
            settings.host = info_.trailingText;
        if (!info_.hasSettings)
            return;
        const uint8_t* s = info_.settings;
        // The index is masked to two bits, so each of its four values needs an element here; the
        // last two speak of the same speed.
        static const char* const kSpeeds[] = {"slow", "normal", "fast", "fast"};
        settings.speed = kSpeeds[s[0] & 0x03];
        // The lowest set bit decides when several are set. For s[1] = 0x34 the first two tests
        // fail and 0x04 matches, which gives "always visible"; bits 4 and 5 are 3, which gives
        // "full" observers below.
        if (s[1] & 0x01)
            settings.visibility = "hide terrain";
        else if (s[1] & 0x02)
            settings.visibility = "map explored";
        else if (s[1] & 0x04)
            settings.visibility = "always visible";
        else
            settings.visibility = "default";
        static const char* const kObservers[] = {"none", "referees", "on defeat", "full"};
        settings.observers = kObservers[(s[1] >> 4) & 0x03];
        // This flag overrides whatever the two observer bits gave, so it has to be tested after
        // them.
        if ((s[3] & 0x40) != 0)
            settings.observers = "referees";
        settings.teamsTogether = (s[1] & 0x40) != 0;
        // Both bits must be set; one of them alone does not lock the teams.
        settings.lockTeams = (s[2] & 0x06) == 0x06;
        settings.sharedControl = (s[3] & 0x01) != 0;
        settings.randomHero = (s[3] & 0x02) != 0;
        settings.randomRaces = (s[3] & 0x04) != 0;
    }

    void Chat()
    {
        // The marks hold offsets into the stream, and the texts are copied out, so the story does
        // not depend on the stream afterwards.
        for (int32_t i = 0; i < actions_.chats.count; ++i) {
            const BlockMark& mark = actions_.chats.marks[i];
            const unsigned char* bytes = actions_.stream + mark.offset;
            // player id, u16 n, flags, [mode], text
            if (mark.length < 4)
                continue;
            ChatMessage message;
            message.timeMs = mark.timeMs;
            message.playerId = bytes[0];
            uint8_t flags = bytes[3];
            int32_t at = 4;
            bool lobby = flags == kLobbyChat;
            if (flags == kGameChat) {
                // Game chat has four bytes of mode before its text, so it needs at least 8 bytes
                // where lobby chat needs 4.
                if (mark.length < at + 4)
                    continue;
                uint32_t mode = ReadU32(bytes + at);
                at += 4;
                if (mode == 0) {
                    message.channel = ChatChannel::All;
                } else if (mode == 1) {
                    message.channel = ChatChannel::Allies;
                } else if (mode == 2) {
                    message.channel = ChatChannel::Observers;
                } else {
                    message.channel = ChatChannel::Private;
                    message.to = static_cast<uint8_t>(mode - kFirstPrivate);
                }
            } else if (!lobby) {
                continue;  // a lobby setting's value, no text
            }
            const char* text = reinterpret_cast<const char*>(bytes + at);
            // The search is limited to the block. A text without a closing NUL ends with the
            // block, and a block with nothing behind its header gives an empty text.
            const void* nul = memchr(text, 0, static_cast<size_t>(mark.length - at));
            size_t length = nul != nullptr ? static_cast<const char*>(nul) - text : static_cast<size_t>(mark.length - at);
            message.text.assign(text, length);
            (lobby ? story_.lobbyChat : story_.chat).push_back(message);
        }
    }

    void Leave(const ActionEntry& entry)
    {
        int32_t length = 0;
        const unsigned char* bytes = EntryBytes(&entry, &length);
        if (length < 13)
            return;
        uint32_t reason = ReadU32(bytes);
        uint32_t result = ReadU32(bytes + 5);
        PlayerWork* player = byId_[entry.playerId];
        // The saver's game closes first; the players still in when it does are
        // recorded behind him with the same reason.
        bool saver = false;
        if (reason == kLocalLeave && story_.settings.saver.empty()) {
            const PlayerRecord* record = Record(entry.playerId);
            if (record != nullptr && record->name != nullptr) {
                story_.settings.saver = record->name;
                saver = true;
            }
        }
        if (player == nullptr || player->story->left)
            return;
        PlayerStory& story = *player->story;
        story.left = true;
        story.leftMs = entry.timeMs;
        story.leaveReasonCode = reason;
        story.leaveResultCode = result;
        story.leave = result == kLeftDisconnect ? LeaveHow::Disconnected
                      : saver                   ? LeaveHow::Saver
                      : reason == kLocalLeave   ? LeaveHow::Stayed
                                                : LeaveHow::Left;
        const char* text = LeaveResultText(result);
        if (text != nullptr) {
            story.leaveReason = text;
        } else {
            char code[24];
            snprintf(code, sizeof code, "result 0x%02X", static_cast<unsigned>(result));
            story.leaveReason = code;
        }
    }

    // ---- commands ----

    // The entry being told holds a command its player counted.
    void MarkCommand()
    {
        if (entry_ >= 0)
            story_.commandEntries[static_cast<size_t>(entry_)] = true;
    }

    void Count(PlayerWork& player, const Block& entry, uint32_t ActionBreakdown::*kind)
    {
        PlayerStory& story = *player.story;
        MarkCommand();
        ++story.counted;
        ++(story.breakdown.*kind);
        uint32_t minute = entry.timeMs / kMinuteMs;
        if (story.apmTimeline.empty())
            story.apmTimeline.push_back(0);
        if (minute >= story.apmTimeline.size())
            minute = static_cast<uint32_t>(story.apmTimeline.size() - 1);
        ++story.apmTimeline[minute];
    }

    // A command block whose parts (own layouts) are in parts_.
    void Command(const Block& entry, PlayerWork& player)
    {
        const unsigned char* bytes = entry.bytes;
        int32_t length = entry.length;
        if (length <= 3)
            return;
        player.lastActionMs = entry.timeMs;
        if (!ownLayout_) {
            ClassicFirstAction(entry, bytes[3], player);
            return;
        }
        bool deselected = false;  // the last action was a deselect
        for (int i = 0; i < parts_.count; ++i) {
            const DecodedAction& part = parts_[i];
            if (!part.walks)
                break;
            bool wasDeselect = false;
            switch (part.meaning) {
            case Meaning::Select: {
                uint32_t mode = part.Number(FieldName::Mode);
                if (!(deselected && mode == kSelectAdd))
                    Count(player, entry, &ActionBreakdown::select);
                wasDeselect = mode == kSelectRemove;
                break;
            }
            case Meaning::HotKeyAssign: Count(player, entry, &ActionBreakdown::hotkeyAssign); break;
            case Meaning::HotKeySelect: Count(player, entry, &ActionBreakdown::hotkeySelect); break;
            case Meaning::Ability:
            case Meaning::PointOrder:
            case Meaning::TargetOrder:
            case Meaning::ItemOrder:
            case Meaning::TwoTargets: Order(entry, player, part); break;
            // The select-unit records (0x1B from 1.14b) come with a group's
            // selection, one per unit: the game writes them, like the subgroup.
            case Meaning::SelectGroundItem:
            case Meaning::CancelHeroRevival:
            case Meaning::RemoveFromQueue:
                Count(player, entry, &ActionBreakdown::other);
                if (const FieldValue* type = part.Find(FieldName::Object))
                    if (type->whole && IsObjectCode(type->value))
                        player.objectOrders.push_back(
                            ObjectOrder{entry.timeMs, type->value, player.selectedType, ObjectOrder::Unqueued});
                break;
            case Meaning::AllyOptions:
            case Meaning::Transfer:
            case Meaning::CancelMenu:
            case Meaning::HeroMenu:
            case Meaning::BuildMenu:
            case Meaning::MinimapSignal: Count(player, entry, &ActionBreakdown::other); break;
            case Meaning::Subgroup:
                if (const FieldValue* type = part.Find(FieldName::Object))
                    player.selectedType = type->value;
                break;
            case Meaning::SyncInteger: CacheValue(entry, part); break;
            default: break;
            }
            deselected = wasDeselect;
        }
    }

    void ClassicFirstAction(const Block& entry, uint8_t actionId, PlayerWork& player)
    {
        // Works from the id alone, so the object of an order is not known: all three kinds of
        // order count as abilities, and a classic game gets no build order, heroes or items here.
        switch (ActionRowOf(entry.actionSet, actionId).meaning) {
        case Meaning::ClassicAbility:
        case Meaning::ClassicPointOrder:
        case Meaning::ClassicTargetOrder: Count(player, entry, &ActionBreakdown::ability); break;
        case Meaning::ClassicSelect: Count(player, entry, &ActionBreakdown::select); break;
        case Meaning::ClassicHotKeyAssign: Count(player, entry, &ActionBreakdown::hotkeyAssign); break;
        case Meaning::ClassicHotKeySelect: Count(player, entry, &ActionBreakdown::hotkeySelect); break;
        case Meaning::ClassicMinimapSignal:
        case Meaning::CancelMenu:
        case Meaning::HeroMenu:
        case Meaning::BuildMenu: Count(player, entry, &ActionBreakdown::other); break;
        default: break;
        }
    }

    ObjectStep Step(const Block& entry, const char* verb, uint32_t code, const GameObject* object) const
    {
        // The level stays 0 here, and Learn sets it for hero skills. The verb is kept as a
        // pointer, so callers must pass a string literal.
        ObjectStep step;
        step.timeMs = entry.timeMs;
        step.verb = verb;
        ObjectCodeText(code, step.object);
        if (object != nullptr)
            step.objectName = object->name;
        return step;
    }

    void Order(const Block& entry, PlayerWork& player, const DecodedAction& part)
    {
        Meaning meaning = part.meaning;
        uint32_t order = part.Number(FieldName::Order);
        if (meaning == Meaning::ItemOrder || IsItemOrder(order)) {
            Count(player, entry, &ActionBreakdown::item);
            if (IsItemUse(order))  // told in order with what he bought
                player.objectOrders.push_back(
                    ObjectOrder{entry.timeMs, order, player.selectedType, ObjectOrder::ItemUse});
            return;
        }
        if (order == kRightClick) {
            Count(player, entry, &ActionBreakdown::rightClick);
            return;
        }
        if (!IsObjectCode(order)) {
            Count(player, entry, &ActionBreakdown::ability);
            return;
        }
        ObjectOrder made{entry.timeMs, order, player.selectedType};
        if (const FieldValue* point = part.Find(FieldName::Point)) {
            made.hasPoint = point->whole;
            made.x = RealOf(point->value);
            made.y = RealOf(point->second);
        }
        MarkCommand();  // counted once the walk is done (MadeObject)
        player.objectOrders.push_back(made);
    }

    // A step of his build order, or one more order of the step he ordered last
    // of the same (a build at the same place) within kRepeatMs.
    void AddStep(PlayerWork& player, const ObjectOrder& made, const char* verb, const GameObject* object)
    {
        PlayerStory& story = *player.story;
        for (size_t i = story.buildOrder.size(); i-- > 0;) {
            ObjectStep& step = story.buildOrder[i];
            PlayerWork::StepWork& work = player.steps[i];
            if (work.order.code != made.code || strcmp(step.verb, verb) != 0)
                continue;
            // An order of no place (a building chosen on the card) is at any.
            bool samePlace = !made.hasPoint || !work.order.hasPoint ||
                             (std::fabs(made.x - work.order.x) <= kSamePlace &&
                              std::fabs(made.y - work.order.y) <= kSamePlace);
            if (samePlace && made.timeMs - work.lastMs <= kRepeatMs) {
                ++step.orders;
                work.lastMs = made.timeMs;
                if (!work.order.hasPoint)
                    work.order = made;
                return;
            }
            if (samePlace)
                break;  // the latest step of it is older
        }
        const Block entry = {nullptr, 0, made.timeMs, set_};
        story.buildOrder.push_back(Step(entry, verb, made.code, object));
        player.steps.push_back(PlayerWork::StepWork{made.timeMs, made});
    }

    // A unit (or research) taken out of a queue: one order less of the latest
    // step of it, which goes when none is left.
    void Unqueued(PlayerWork& player, uint32_t code)
    {
        std::vector<ObjectStep>& steps = player.story->buildOrder;
        for (size_t i = steps.size(); i-- > 0;) {
            if (player.steps[i].order.code != code || strcmp(steps[i].verb, "summon") == 0 ||
                strcmp(steps[i].verb, "hero") == 0)
                continue;
            if (--steps[i].orders == 0) {
                steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i));
                player.steps.erase(player.steps.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return;
        }
    }

    // A levelled upgrade's steps: each its level and that level's name (beyond
    // the names known, the last).
    static void UpgradeLevelsOf(PlayerStory& story)
    {
        std::map<std::string, uint32_t> researched;
        for (ObjectStep& step : story.buildOrder) {
            if (strcmp(step.verb, "research") != 0)
                continue;
            const UpgradeLevels* levels = FindUpgradeLevels(ObjectCode(step.object));
            if (levels == nullptr)
                continue;
            step.level = ++researched[step.object];
            step.objectName = levels->names[std::min(step.level, levels->count) - 1];
        }
    }

    // A player's hero, told by a summon or by his first skill.
    size_t AddHero(PlayerWork& player, uint32_t code, const GameObject* object, uint32_t timeMs)
    {
        PlayerStory& story = *player.story;
        HeroStory hero;
        ObjectCodeText(code, hero.object);
        if (object != nullptr)
            hero.objectName = object->name;
        hero.timeMs = timeMs;
        player.heroByType[code] = story.heroes.size();
        story.heroes.push_back(hero);
        player.skillLevels.emplace_back();
        return story.heroes.size() - 1;
    }

    // An item used while one of his heroes is selected, after he bought a Tome
    // of Retraining: that hero unlearns his skills.
    void UsedItem(const ObjectOrder& use, PlayerWork& player)
    {
        auto hero = player.heroByType.find(use.selectedType);
        if (player.tomes == 0 || hero == player.heroByType.end())
            return;
        --player.tomes;
        HeroStory& story = player.story->heroes[hero->second];
        story.retrainings.push_back(use.timeMs);
        story.skillPoints = 0;
        player.skillLevels[hero->second].clear();
    }

    // What an object order made, in the order he gave them, once the walk is done.
    void MadeObject(const ObjectOrder& made, PlayerWork& player)
    {
        const Block entry = {nullptr, 0, made.timeMs, set_};
        uint32_t order = made.code;
        if (made.kind == ObjectOrder::ItemUse) {
            UsedItem(made, player);  // counted as it came
            return;
        }
        if (made.kind == ObjectOrder::Unqueued) {
            Unqueued(player, order);
            return;
        }
        if (customMap_) {
            Count(player, entry, &ActionBreakdown::ability);
            MapObject(made, player);
            return;
        }
        const GameObject* object = FindGameObject(order);
        if (object == nullptr) {
            Count(player, entry, &ActionBreakdown::ability);
            return;
        }
        PlayerStory& story = *player.story;
        switch (object->kind) {
        case ObjectKind::Unit:
            Count(player, entry, &ActionBreakdown::train);
            AddStep(player, made, "train", object);
            break;
        case ObjectKind::Building:
            Count(player, entry, &ActionBreakdown::build);
            AddStep(player, made, "build", object);
            break;
        case ObjectKind::Upgrade:
            Count(player, entry, &ActionBreakdown::research);
            AddStep(player, made, "research", object);
            break;
        case ObjectKind::Hero:
            Count(player, entry, &ActionBreakdown::train);
            // One hero of a kind: a second order of him is a repeated click or a revival.
            if (player.heroByType.find(order) == player.heroByType.end()) {
                story.buildOrder.push_back(Step(entry, "summon", order, object));
                player.steps.push_back(PlayerWork::StepWork{made.timeMs, made});
                AddHero(player, order, object, entry.timeMs);
            }
            break;
        case ObjectKind::Item:
            Count(player, entry, &ActionBreakdown::item);
            story.items.push_back(Step(entry, "purchase", order, object));
            if (order == kTomeOfRetraining)
                ++player.tomes;
            break;
        case ObjectKind::HeroAbility:
            Count(player, entry, &ActionBreakdown::ability);
            Learn(entry, player, made.selectedType, order, object);
            break;
        default: Count(player, entry, &ActionBreakdown::ability); break;
        }
    }

    // An object a custom map's player ordered, by its id alone: the map's ids
    // follow the editor's letters (A an ability, a hero's skill when ordered; I
    // an item; B a buff; R an upgrade; another capital a hero; else a unit or
    // building), and its standard ids may be anything.
    // The hero a skill goes to: the selected one, else the one summoned last
    // (there is one at least).
    static size_t HeroFor(const PlayerWork& player, uint32_t selectedType)
    {
        auto selected = player.heroByType.find(selectedType);
        return selected != player.heroByType.end() ? selected->second : player.story->heroes.size() - 1;
    }

    void MapObject(const ObjectOrder& made, PlayerWork& player)
    {
        PlayerStory& story = *player.story;
        const Block entry = {nullptr, 0, made.timeMs, set_};
        char first = static_cast<char>(made.code >> 24);
        if (first == 'A') {
            if (story.heroes.empty())
                return;
            size_t index = HeroFor(player, made.selectedType);
            ObjectStep step = Step(entry, "skill", made.code, nullptr);
            step.level = ++player.skillLevels[index][made.code];
            ++story.heroes[index].skillPoints;
            story.heroes[index].skills.push_back(step);
        } else if (first == 'I') {
            story.items.push_back(Step(entry, "item", made.code, nullptr));
        } else if (first >= 'A' && first <= 'Z' && first != 'B' && first != 'R') {
            if (player.heroByType.find(made.code) == player.heroByType.end()) {
                story.buildOrder.push_back(Step(entry, "hero", made.code, nullptr));
                player.steps.push_back(PlayerWork::StepWork{made.timeMs, made});
                AddHero(player, made.code, nullptr, made.timeMs);
            }
        } else if (first != 'B') {
            AddStep(player, made, "order", nullptr);
        }
    }

    // A melee hero's skill goes to the hero whose skill it is (a hero the map
    // gives is told from his first skill); any other to the hero selected when
    // he learnt it, else the one summoned last. A learn the game refuses (a
    // fourth level, a second of the ultimate, an eleventh point) raises nothing.
    void Learn(const Block& entry, PlayerWork& player, uint32_t selectedType, uint32_t code, const GameObject* object)
    {
        PlayerStory& story = *player.story;
        int place = 0;
        const GameHero* owner = HeroOfSkill(code, &place);
        size_t index = 0;
        uint32_t key = code;
        uint32_t most = kSkillLevels;
        if (owner != nullptr) {
            auto known = player.heroByType.find(owner->code);
            index = known != player.heroByType.end() ? known->second
                                                     : AddHero(player, owner->code, FindGameObject(owner->code), entry.timeMs);
            key = static_cast<uint32_t>(place);
            most = place == 3 ? kUltimateLevels : kSkillLevels;
        } else {
            if (story.heroes.empty())
                return;
            index = HeroFor(player, selectedType);
        }
        HeroStory& hero = story.heroes[index];
        uint32_t& level = player.skillLevels[index][key];
        if (level >= most || hero.skillPoints >= kMaxSkillPoints)
            return;
        ObjectStep step = Step(entry, "learn", code, object);
        step.level = ++level;
        ++hero.skillPoints;
        hero.skills.push_back(step);
    }

    // ---- W3MMD ----

    void CacheValue(const Block& entry, const DecodedAction& part)
    {
        // The file, the mission and the key: the first three fields.
        std::string texts[3];
        for (int i = 0; i < 3; ++i) {
            const FieldValue& field = part.Field(i);
            texts[i].assign(reinterpret_cast<const char*>(part.bytes + field.at), static_cast<size_t>(field.size));
        }
        if (texts[0] != "MMD.Dat")
            return;
        // Each player's game may send its own copy of a message: the first counts.
        // Some ladders number every message alike, so the number alone does not
        // tell a copy.
        if (!seenMessages_.insert(texts[1] + '\n' + texts[2]).second)
            return;
        std::vector<std::string> words;
        SplitMmdWords(texts[2], &words);
        if (words.empty())
            return;
        MmdStory& mmd = story_.mmd;
        const std::string& kind = words[0];
        if (kind == "init" && words.size() >= 4 && words[1] == "pid") {
            mmdNames_[ParseNumber(words[2])] = words[3];
        } else if (kind == "DefVarP" && words.size() >= 3) {
            mmd.variables[words[1]] = words[2];
        } else if (kind == "VarP" && words.size() >= 5) {
            SetValue(MmdPlayer(words[1]), words[2], words[3], words[4]);
        } else if (kind == "FlagP" && words.size() >= 3) {
            const std::string& flag = words[2];
            if (flag != "winner" && flag != "loser" && flag != "drawer" && flag != "leaver" && flag != "practicing")
                return;  // not a result: some ladders send their own scheme under the same file
            uint32_t id = MmdPlayer(words[1]);
            std::string& held = mmd.flags[id];
            // A result stays when the player leaves after it.
            if (!(flag == "leaver" && (held == "winner" || held == "loser" || held == "drawer")))
                held = flag;
        } else if (kind == "Event" && words.size() >= 2) {
            MmdEvent event;
            event.timeMs = entry.timeMs;
            event.name = words[1];
            event.args.assign(words.begin() + 2, words.end());
            mmd.events.push_back(event);
        }
    }

    static uint32_t ParseNumber(const std::string& text)
    {
        // Text without leading digits gives 0, so it is taken for player number 0.
        return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
    }

    // The player id of a W3MMD player number (the slot): the player that its
    // init names, else the player of that colour, else the number itself.
    uint32_t MmdPlayer(const std::string& text) const
    {
        uint32_t pid = ParseNumber(text);
        auto named = mmdNames_.find(pid);
        for (int32_t i = 0; i < info_.playerCount && info_.players != nullptr; ++i) {
            const PlayerRecord* record = info_.players[i];
            if (record != nullptr && named != mmdNames_.end() && record->name != nullptr && named->second == record->name)
                return record->id;
        }
        for (int32_t i = 0; i < info_.playerCount && info_.players != nullptr; ++i) {
            const PlayerRecord* record = info_.players[i];
            if (record != nullptr && record->colour == pid && !ObservesGame(record))
                return record->id;
        }
        return pid;
    }

    void SetValue(uint32_t id, const std::string& name, const std::string& op, const std::string& value)
    {
        MmdStory& mmd = story_.mmd;
        // Creates an empty text for a new variable. It reads as 0 below, so a first "+=" of 5
        // gives 5.
        std::string& held = mmd.values[id][name];
        auto type = mmd.variables.find(name);
        std::string kind = type != mmd.variables.end() ? type->second : "";
        // A value without a declared type is a string when it starts with a quote, otherwise a
        // whole number. Strings are replaced whatever the operator is.
        if (kind == "string" || (kind.empty() && !value.empty() && value[0] == '"')) {
            // SplitMmdWords leaves the quotes in the word, so a pair around the value is removed
            // here. A single quote character alone stays.
            std::string text = value;
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            held = text;
            return;
        }
        if (kind == "real") {
            double now = op == "=" ? 0 : strtod(held.c_str(), nullptr);
            double given = strtod(value.c_str(), nullptr);
            // An operator other than these two simply sets the value.
            double result = op == "+=" ? now + given : op == "-=" ? now - given
                                                                  : given;
            char text[64];
            // Fifteen digits hide the rounding of binary sums: 0.1 plus 0.2 is written as "0.3".
            snprintf(text, sizeof text, "%.15g", result);
            held = text;
            return;
        }
        long long now = op == "=" ? 0 : strtoll(held.c_str(), nullptr, 10);
        long long given = strtoll(value.c_str(), nullptr, 10);
        // Already the answer for a plain assignment. For a sum or difference the overflow builtins
        // below do the arithmetic and write it here, even though they stand in a condition.
        long long result = given;
        // A map's sums past the range stay at its end.
        if (op == "+=" && __builtin_add_overflow(now, given, &result))
            result = given > 0 ? LLONG_MAX : LLONG_MIN;
        else if (op == "-=" && __builtin_sub_overflow(now, given, &result))
            result = given < 0 ? LLONG_MAX : LLONG_MIN;
        held = std::to_string(result);
    }

    // ---- results ----

    void Results()
    {
        for (PlayerStory& player : story_.players)
            player.observer = !Plays(player);
        MmdStory& mmd = story_.mmd;
        bool flagged = false;
        for (const auto& flag : mmd.flags)
            flagged = flagged || flag.second == "winner" || flag.second == "loser" || flag.second == "drawer";
        if (flagged) {
            for (PlayerStory& player : story_.players) {
                auto flag = mmd.flags.find(player.playerId);
                if (flag == mmd.flags.end())
                    continue;
                if (flag->second == "winner")
                    player.result = GameResult::Win;
                else if (flag->second == "loser")
                    player.result = GameResult::Loss;
                else if (flag->second == "drawer")
                    player.result = GameResult::Draw;
                else if (flag->second == "leaver")
                    player.result = GameResult::Left;
            }
            int won = WinningTeam([](const PlayerStory& player) { return player.result == GameResult::Win; });
            if (won == kTwoTeams)
                Conflicting();
            else
                TeamWon(won, "w3mmd");
            return;
        }

        // A player's own record tells a win (0x09) for his team.
        int won = WinningTeam([](const PlayerStory& player) { return player.left && player.leaveResultCode == kWon; });
        if (won >= 0) {
            // A loss told before the first win stands; one told after it is a
            // winner leaving the decided game.
            uint32_t firstWin = UINT32_MAX;
            for (const PlayerStory& player : story_.players)
                if (Plays(player) && player.left && player.leaveResultCode == kWon)
                    firstWin = std::min(firstWin, player.leftMs);
            for (PlayerStory& player : story_.players)
                if (Plays(player) && player.left && player.leftMs <= firstWin &&
                    (player.leaveResultCode == kLost || player.leaveResultCode == kLostBuildings))
                    player.result = GameResult::Loss;
            TeamWon(won, "leave results");
        } else if (won == kNoTeam) {
            int standing = LastTeamStanding();
            if (standing >= 0)
                TeamWon(standing, "last team standing");
        } else {
            Conflicting();
            return;
        }
        for (PlayerStory& player : story_.players) {
            if (player.result != GameResult::Unknown || !player.left || !Plays(player))
                continue;
            if (player.leaveResultCode == kDraw)
                player.result = GameResult::Draw;
            else if (player.leaveResultCode == kLeftDisconnect)
                player.result = GameResult::Left;
        }
    }

    bool Plays(const PlayerStory& player) const
    {
        const PlayerRecord* record = Record(player.playerId);
        return record != nullptr && !ObservesGame(record);
    }

    // Both are negative, so a test for 0 or more tells a real team, team 0 included.
    static const int kNoTeam = -1;
    static const int kTwoTeams = -2;

    // The one team of the playing players that match; kNoTeam when none does,
    // kTwoTeams when they are on more than one.
    template <typename Match>
    int WinningTeam(Match match) const
    {
        int team = kNoTeam;
        for (const PlayerStory& player : story_.players) {
            if (!Plays(player) || !match(player))
                continue;
            int own = static_cast<int>(Team(*Record(player.playerId)));
            // Returns at the first player of a second team; more matches on the same team change
            // nothing.
            if (team >= 0 && own != team)
                return kTwoTeams;
            team = own;
        }
        return team;
    }

    static bool LeftDefeated(const PlayerStory& player)
    {
        uint32_t code = player.leaveResultCode;
        return player.left && (code == kLost || code == kLostBuildings || code == kLeftPlaying);
    }

    // Without a told win: every playing player of all teams but one left with a
    // loss (0x07, 0x08) or while the game went on (0x0D) before anyone of that
    // team left, and its players left later with neither (or stayed to the end).
    int LastTeamStanding() const
    {
        // Teams without a playing player never get in, so observers cannot be the team left
        // standing.
        std::map<uint32_t, bool> lostTeams;  // team -> all its players left with a loss
        std::map<uint32_t, uint32_t> lastLoss;
        for (const PlayerStory& player : story_.players) {
            if (!Plays(player))
                continue;
            uint32_t team = Team(*Record(player.playerId));
            bool lost = LeftDefeated(player);
            auto held = lostTeams.find(team);
            // One player who did not leave defeated is enough to keep his team from being lost, in
            // whatever order the players come.
            lostTeams[team] = (held == lostTeams.end() || held->second) && lost;
            if (lost)
                lastLoss[team] = std::max(lastLoss[team], player.leftMs);
        }
        int standing = kNoTeam;
        uint32_t lastDefeat = 0;
        // If team 0 lost its players at 600000 and 700000 ms and nobody of team 1 left, team 1
        // stands and lastDefeat is 700000. A second team that is not lost makes it undecided.
        for (const auto& team : lostTeams) {
            if (team.second) {
                lastDefeat = std::max(lastDefeat, lastLoss[team.first]);
            } else if (standing != kNoTeam) {
                return kNoTeam;
            } else {
                standing = static_cast<int>(team.first);
            }
        }
        // A game with one team has no opponent to outlast, so it has no winner by this rule.
        if (standing < 0 || lostTeams.size() < 2)
            return kNoTeam;
        for (const PlayerStory& player : story_.players) {
            if (!Plays(player) || Team(*Record(player.playerId)) != static_cast<uint32_t>(standing) || !player.left)
                continue;
            // Each leaver of the standing team must have gone after the last defeat. Leaving in
            // the same millisecond is not enough, and a disconnect or a defeat at any time also
            // leaves it open.
            if (player.leftMs <= lastDefeat || LeftDefeated(player) || player.leaveResultCode == kLeftDisconnect)
                return kNoTeam;
        }
        return standing;
    }

    // Wins told on two teams: no result stands.
    void Conflicting()
    {
        for (PlayerStory& player : story_.players)
            player.result = GameResult::Unknown;
        story_.winner.known = false;
        story_.winner.rule = "conflicting";
    }

    // The team won: its players won, those of the other teams lost, where no
    // rule told them otherwise.
    void TeamWon(int team, const char* rule)
    {
        // Lets callers pass the answer of WinningTeam on directly: kNoTeam and kTwoTeams change
        // nothing.
        if (team < 0)
            return;
        // Only unknown results are filled, so anything a flag or an early loss has told must be
        // set before this call.
        for (PlayerStory& player : story_.players) {
            if (!Plays(player) || player.result != GameResult::Unknown)
                continue;
            player.result = Team(*Record(player.playerId)) == static_cast<uint32_t>(team) ? GameResult::Win : GameResult::Loss;
        }
        story_.winner.known = true;
        story_.winner.team = static_cast<uint32_t>(team);
        // Kept as a pointer, so the rule must be a string that outlives the story, such as a
        // literal.
        story_.winner.rule = rule;
    }

    GameStory& story_;
    const GameInfo& info_;
    const ActionList& actions_;
    ActionSet set_;
    bool ownLayout_;
    EntryPartsSink also_;
    void* alsoContext_;
    BlockParts parts_;  // of the command block being told
    bool customMap_ = false;
    uint32_t gameMs_ = 0;
    int32_t entry_ = -1;  // the index of the listed entry being told; -1 for a menu's block
    // Null for an id that no player of the table has; the commands of such an id are skipped.
    PlayerWork* byId_[256] = {};
    // Must be declared after info_, since its size is read from there when it is built. It never
    // grows, which keeps the pointers in byId_ good.
    std::vector<PlayerWork> work_ = std::vector<PlayerWork>(static_cast<size_t>(info_.playerCount > 0 ? info_.playerCount : 0));
    std::set<std::string> seenMessages_;
    std::map<uint32_t, std::string> mmdNames_;
};

}  // namespace

void SplitMmdWords(const std::string& message, std::vector<std::string>* words)
{
    words->clear();
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        // A backslash at the very end has nothing to escape and is kept as an ordinary character.
        if (c == '\\' && i + 1 < message.size()) {
            word += message[++i];
            inWord = true;
        } else if (c == ' ') {
            if (inWord)
                words->push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no space behind it, so it is added here.
    if (inWord)
        words->push_back(word);
}

bool TellStory(GameStory* story, const GameInfo& info, const ActionList& actions, ActionSet set,
               EntryPartsSink also, void* context)
{
    *story = GameStory();
    try {
        Teller(*story, info, actions, set, also, context).Run();
        return true;
    } catch (const std::bad_alloc&) {
        *story = GameStory();
        return false;
    }
}

const char* GameResultName(GameResult result)
{
    // Unknown falls to the default along with any value outside the enum. The names are literals,
    // so the caller frees nothing.
    switch (result) {
    case GameResult::Win: return "win";
    case GameResult::Loss: return "loss";
    case GameResult::Draw: return "draw";
    case GameResult::Left: return "left";
    default: return "unknown";
    }
}

const char* LeaveHowName(LeaveHow how)
{
    switch (how) {
    case LeaveHow::Left: return "left";
    case LeaveHow::Disconnected: return "disconnected";
    case LeaveHow::Saver: return "saver";
    default: return "stayed";
    }
}

const char* ChatChannelName(ChatChannel channel)
{
    switch (channel) {
    case ChatChannel::Allies: return "allies";
    case ChatChannel::Observers: return "observers";
    case ChatChannel::Private: return "private";
    default: return "all";
    }
}
