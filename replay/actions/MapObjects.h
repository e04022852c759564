// Whether a game is played on a custom map, told by the object ids the players
// order or select: a custom map gives its own objects ids of its own (World-Editor
// ids, "h005") or ids the game's data does not have, and a melee game shows a
// handful at most (the figures are in docs/story.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct BlockParts;

// Decides whether an object id is a map's own; null: the World-Editor ids alone.
typedef bool (*MapObjectRule)(uint32_t code);

// A game is a custom map's when, of one player's distinct ids, at least this
// share is the map's own.
const double kMapObjectShare = 0.25;

class ObjectIdsByPlayer {
public:
    // The ids of a block's actions: the object codes its ability orders give, the
    // command card's ability and order, the type of each subgroup selected.
    void Add(uint8_t player, const BlockParts& parts);
    // The largest share of a player's distinct ids that are a map's own.
    double LargestShare(MapObjectRule rule) const;
    bool CustomMap(MapObjectRule rule) const { return LargestShare(rule) >= kMapObjectShare; }

    // A player's ids, gathered in a flat list that is sorted and rid of
    // repeats whenever it has doubled: a tree's node for each id was a
    // malloc each, and a batch's threads queued on the heap's lock for them.
    class Ids {
    public:
        void Add(uint32_t code);
        // The distinct ids, sorted.
        std::vector<uint32_t> Distinct() const;

    private:
        std::vector<uint32_t> codes_;
        size_t settled_ = 0;  // codes_ was sorted and distinct at this size
    };

private:
    std::map<uint8_t, Ids> ids_;
};
