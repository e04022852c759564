#include "actions/MapObjects.h"

#include "actions/ActionTable.h"

namespace {

void AddCode(const DecodedAction& part, FieldName name, std::set<uint32_t>* ids)
{
    const FieldValue* field = part.Find(name);
    if (field != nullptr && field->whole && IsObjectCode(field->value))
        ids->insert(field->value);
}

}  // namespace

void ObjectIdsByPlayer::Add(uint8_t player, const BlockParts& parts)
{
    std::set<uint32_t>* ids = nullptr;
    for (int i = 0; i < parts.count && parts[i].walks; ++i) {
        const DecodedAction& part = parts[i];
        if (!IsAbility(part.meaning) && part.meaning != Meaning::CommandCard && part.meaning != Meaning::Subgroup)
            continue;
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
        if (player.second.empty())
            continue;
        size_t own = 0;
        for (uint32_t code : player.second)
            own += rule != nullptr ? rule(code) : IsEditorCode(code);
        double share = static_cast<double>(own) / static_cast<double>(player.second.size());
        if (share > largest)
            largest = share;
    }
    return largest;
}
