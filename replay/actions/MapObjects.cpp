/*
 * Gathers the object codes each player's decoded actions name and measures how many of them a rule
 * counts as the map's own. Add filters a block's parts and appends their codes to that player's
 * list, which sorts itself and drops repeats as it grows. LargestShare works on a distinct copy of
 * each list, so a code given many times weighs once.
 */
#include "actions/MapObjects.h"

#include <algorithm>

#include "actions/ActionTable.h"

namespace {

void AddCode(const DecodedAction& part, FieldName name, ObjectIdsByPlayer::Ids* ids)
{
    const FieldValue* field = part.Find(name);
    if (field != nullptr && field->whole && IsObjectCode(field->value))
        ids->Add(field->value);
}

void SortDistinct(std::vector<uint32_t>* codes)
{
    std::sort(codes->begin(), codes->end());
    codes->erase(std::unique(codes->begin(), codes->end()), codes->end());
}

}  // namespace

void ObjectIdsByPlayer::Ids::Add(uint32_t code)
{
    // A unit's orders repeat its ids one after the other.
    if (!codes_.empty() && codes_.back() == code)
        return;
    codes_.push_back(code);
    // The first sort comes at 64 codes; if 40 distinct ones stay, the next comes at 2 * 40 + 64 =
    // 144, so sorting stays rare however few codes differ.
    if (codes_.size() >= 2 * settled_ + 64) {
        SortDistinct(&codes_);
        settled_ = codes_.size();
    }
}

std::vector<uint32_t> ObjectIdsByPlayer::Ids::Distinct() const
{
    std::vector<uint32_t> codes = codes_;
    SortDistinct(&codes);
    return codes;
}

void ObjectIdsByPlayer::Add(uint8_t player, const BlockParts& parts)
{
    Ids* ids = nullptr;
    for (int i = 0; i < parts.count && parts[i].walks; ++i) {
        const DecodedAction& part = parts[i];
        if (!IsAbility(part.meaning) && part.meaning != Meaning::CommandCard && part.meaning != Meaning::Subgroup)
            continue;
        // Looked up at the first part that counts, so a block without one makes no entry for its
        // player.
        if (ids == nullptr)
            ids = &ids_[player];
        if (part.meaning == Meaning::Subgroup) {
            AddCode(part, FieldName::Object, ids);
        } else {
            AddCode(part, FieldName::Order, ids);
            if (part.meaning == Meaning::CommandCard)
                AddCode(part, FieldName::Ability, ids);
        }
    }
}

double ObjectIdsByPlayer::LargestShare(MapObjectRule rule) const
{
    double largest = 0;
    for (const auto& player : ids_) {
        std::vector<uint32_t> codes = player.second.Distinct();
        if (codes.empty())
            continue;
        size_t own = 0;
        for (uint32_t code : codes)
            own += rule != nullptr ? rule(code) : IsEditorCode(code);
        double share = static_cast<double>(own) / static_cast<double>(codes.size());
        if (share > largest)
            largest = share;
    }
    return largest;
}
