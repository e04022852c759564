#include "Statistics.h"

#include "actions/ActionTable.h"
#include "base/LittleEndian.h"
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
const int kRaceCount = 4;
// Counted beside the races: object codes the names table does not know, the
// World-Editor ids of a custom map's own objects.
const int kMapObjects = kRaceCount;

const uint8_t kCommandBlock = 0x1F;
const int32_t kActionId = 3;  // behind the player id and the length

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

// Where the first action of the entry holds an order id that may name what the
// player makes, or -1.
int32_t OrderOffset(const ActionEntry& entry, const unsigned char* bytes)
{
    switch (ActionRowOf(entry.actionSet, bytes[kActionId]).meaning) {
    case Meaning::Ability:
    case Meaning::PointOrder:
        return kActionId + AbilityOrderAt(entry.actionSet);
    case Meaning::CommandCard:
        return kActionId + kCardOrderAt;
    default:
        return -1;
    }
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

void TellPlayedRaces(GameInfo* info, const ActionList& actions)
{
    // Counts by player id, for the players who picked Random.
    uint32_t counts[256][kRaceCount + 1] = {};
    bool random[256] = {};
    bool any = false;
    for (int32_t i = 0; i < info->playerCount && info->players != nullptr; ++i) {
        const PlayerRecord* player = info->players[i];
        if (player != nullptr && player->id < 256 && PickedRandom(player))
            random[player->id] = any = true;
    }
    if (!any)
        return;

    for (int32_t e = 0; e < actions.count; ++e) {
        const ActionEntry& entry = actions.entries[e];
        if (entry.blockType != kCommandBlock || !random[entry.playerId])
            continue;
        int32_t length = 0;
        const unsigned char* bytes = EntryBytes(&entry, &length);
        if (length <= kActionId)
            continue;
        int32_t at = OrderOffset(entry, bytes);
        if (at < 0 || length < at + 4)
            continue;
        int race = RaceOfOrder(ReadU32(bytes + at));
        if (race >= 0)
            ++counts[entry.playerId][race];
    }

    for (int32_t i = 0; i < info->playerCount; ++i) {
        PlayerRecord* player = info->players[i];
        if (player == nullptr || player->id >= 256 || !random[player->id])
            continue;
        const uint32_t* count = counts[player->id];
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
