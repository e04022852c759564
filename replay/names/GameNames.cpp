/*
 * Looks up orders, objects, upgrades and heroes by their 32-bit ids in constant tables that are
 * compiled in from the include. The single-key lookups share one binary search and return null for
 * an unknown id. The skill lookup scans instead, and the last two functions hand out whole tables
 * with their row counts.
 */
#include "names/GameNames.h"

#include <algorithm>

#include "actions/ActionTable.h"

namespace {

#include "names/GameNames.inc"

// Binary search over a table sorted by field (the generator sorts it).
template <typename Row, size_t N>
const Row* Find(const Row (&rows)[N], uint32_t key, uint32_t Row::*field)
{
    const Row* end = rows + N;
    const Row* row = std::lower_bound(rows, end, key, [field](const Row& r, uint32_t k) { return r.*field < k; });
    return row != end && row->*field == key ? row : nullptr;
}

}  // namespace

const GameOrder* FindGameOrder(uint32_t id) { return Find(kGameOrders, id, &GameOrder::id); }
const GameObject* FindGameObject(uint32_t code) { return Find(kGameObjects, code, &GameObject::code); }

const UpgradeLevels* FindUpgradeLevels(uint32_t code) { return Find(kUpgradeLevels, code, &UpgradeLevels::code); }
const GameHero* FindGameHero(uint32_t code) { return Find(kGameHeroes, code, &GameHero::code); }

// An alias is first replaced by the skill it stands for, because the hero rows are searched for
// that one. slot is written only on a match, so it keeps its old value when null is returned.
const GameHero* HeroOfSkill(uint32_t skill, int* slot)
{
    for (const SkillAlias& alias : kSkillAliases)
        if (alias.other == skill)
            skill = alias.skill;
    for (const GameHero& hero : kGameHeroes)
        for (int i = 0; i < 4; ++i)
            if (hero.skills[i] == skill) {
                *slot = i;
                return &hero;
            }
    return nullptr;
}

bool IsMapObject(uint32_t code)
{
    return IsEditorCode(code) || FindGameObject(code) == nullptr;
}

const GameOrder* GameOrders(size_t* count)
{
    *count = sizeof kGameOrders / sizeof kGameOrders[0];
    return kGameOrders;
}

const GameObject* GameObjects(size_t* count)
{
    *count = sizeof kGameObjects / sizeof kGameObjects[0];
    return kGameObjects;
}
