#include "Statistics.h"

#include "actions/ActionTable.h"
#include "blocks/ActionList.h"
#include "header/GameHeader.h"
#include "names/GameNames.h"

namespace {

// Race values as the slot records write them.
const uint32_t kHuman = 0x01;
const uint32_t kOrc = 0x02;
const uint32_t kNightElf = 0x04;
const uint32_t kUndead = 0x08;
const uint32_t kRaces[] = {kHuman, kOrc, kNightElf, kUndead};
// Counted beside the races: object codes the names table does not know, the
// World-Editor ids of a custom map's own objects.
const int kMapObjects = PlayedRaces::kRaceCount;

const uint8_t kCommandBlock = 0x1F;

bool PickedRandom(const PlayerRecord* player)
{
    uint32_t observers = player->observerTeam != 0 ? player->observerTeam : 12;
    if (player->team == observers)
        return false;
    for (uint32_t race : kRaces)
        if (player->race == race)
            return false;
    return true;
}

// The order id that the action naming a block gives (FirstIssued), which may
// name what the player makes (ability and point orders, command-card sources).
bool Makes(Meaning meaning)
{
    return meaning == Meaning::Ability || meaning == Meaning::PointOrder || meaning == Meaning::CommandCard;
}

bool MakingOrder(const BlockParts& parts, uint32_t* order)
{
    if (parts.count == 0)
        return false;
    const DecodedAction& first = parts[FirstIssued(parts)];
    if (!Makes(first.meaning))
        return false;
    const FieldValue* field = first.Find(FieldName::Order);
    if (field == nullptr || !field->whole)
        return false;
    *order = field->value;
    return true;
}

// The index into kRaces of what the order id makes (a unit, building or hero of
// one of the four races), kMapObjects for an object code the table does not
// know, else -1. Built-in orders (0x000Dnnnn) and values with a zero byte are no
// object codes.
int RaceOfOrder(uint32_t order)
{
    if (!IsObjectCode(order))
        return -1;
    const GameObject* object = FindGameObject(order);
    if (object == nullptr)
        return kMapObjects;
    if (object->kind != ObjectKind::Unit && object->kind != ObjectKind::Building && object->kind != ObjectKind::Hero)
        return -1;
    switch (object->race) {
    case ObjectRace::Human: return 0;
    case ObjectRace::Orc: return 1;
    case ObjectRace::NightElf: return 2;
    case ObjectRace::Undead: return 3;
    default: return -1;
    }
}

}  // namespace

PlayedRaces::PlayedRaces(const GameInfo& info)
{
    for (int32_t i = 0; i < info.playerCount && info.players != nullptr; ++i) {
        const PlayerRecord* player = info.players[i];
        if (player != nullptr && player->id < 256 && PickedRandom(player))
            random_[player->id] = any_ = true;
    }
}

void PlayedRaces::Add(const ActionEntry& entry, const BlockParts& parts)
{
    uint32_t order = 0;
    if (!random_[entry.playerId] || !MakingOrder(parts, &order))
        return;
    int race = RaceOfOrder(order);
    if (race >= 0)
        ++counts_[entry.playerId][race];
}

void PlayedRaces::AddEach(const ActionEntry& entry, const BlockParts& parts, void* races)
{
    static_cast<PlayedRaces*>(races)->Add(entry, parts);
}

void PlayedRaces::Walk(const ActionList& actions)
{
    if (!any_)
        return;
    BlockParts parts;
    for (int32_t e = 0; e < actions.count; ++e) {
        const ActionEntry& entry = actions.entries[e];
        // The entry holds its first action's id: only blocks that may make
        // something are decoded, those that start with the game's bookkeeping
        // among them.
        uint8_t id = static_cast<uint8_t>(entry.actionId);
        Meaning meaning = ActionRowOf(entry.actionSet, id).meaning;
        if (entry.blockType == kCommandBlock && random_[entry.playerId] &&
            (Makes(meaning) || IsBookkeeping(meaning, id)) && DecodeBlock(entry, &parts) > 0)
            Add(entry, parts);
    }
}

void PlayedRaces::Tell(GameInfo* info) const
{
    if (!any_)
        return;
    for (int32_t i = 0; i < info->playerCount; ++i) {
        PlayerRecord* player = info->players[i];
        if (player == nullptr || player->id >= 256 || !random_[player->id])
            continue;
        const uint32_t* count = counts_[player->id];
        int most = -1;
        bool tie = false;
        for (int r = 0; r <= kMapObjects; ++r) {
            if (count[r] == 0)
                continue;
            if (most < 0 || count[r] > count[most]) {
                most = r;
                tie = false;
            } else if (count[r] == count[most]) {
                tie = true;
            }
        }
        // A custom map whose own objects he makes most: its heroes and units may
        // reuse a race's codes, and the pick tells nothing of a race.
        player->playedRace = most >= 0 && most != kMapObjects && !tie ? kRaces[most] : 0;
    }
}

void TellPlayedRaces(GameInfo* info, const ActionList& actions)
{
    PlayedRaces races(*info);
    races.Walk(actions);
    races.Tell(info);
}
