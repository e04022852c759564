/*
 * Finds orders by id and objects by code with a binary search over two sorted tables from
 * GameNames.inc, and hands out the whole tables with their row counts.
 */
#include "names/GameNames.h"

#include <algorithm>

namespace {

#include "names/GameNames.inc"

// Binary search over a table sorted by field (the generator sorts it).
template <typename Row, size_t N>
const Row* Find(const Row (&rows)[N], uint32_t key, uint32_t Row::*field)
{
    const Row* end = rows + N;
    const Row* row = std::lower_bound(rows, end, key, [field](const Row& r, uint32_t k) { return r.*field < k; });
    // lower_bound stops at the first row not below the key, so a missing key lands on a neighbour
    // or on end.
    return row != end && row->*field == key ? row : nullptr;
}

}  // namespace

const GameOrder* FindGameOrder(uint32_t id) { return Find(kGameOrders, id, &GameOrder::id); }
const GameObject* FindGameObject(uint32_t code) { return Find(kGameObjects, code, &GameObject::code); }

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
