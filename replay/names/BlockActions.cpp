#include "names/BlockActions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Cursor.h"
#include "base/Text.h"
#include "blocks/ActionList.h"
#include "names/GameNames.h"

namespace {

using M = Meaning;
using W = FieldShown;

// Target and Item take an object as absent only when both of its ids hold this value.
const uint32_t kNoObject = 0xFFFFFFFF;

// The game's name of an order id, or null when no source names it.
const char* GameOrderName(uint32_t order)
{
    const GameOrder* known = FindGameOrder(order);
    return known != nullptr && known->name[0] != '\0' ? known->name : nullptr;
}

const char* KindVerb(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Unit: return "Train";
    case ObjectKind::Building: return "Build";
    case ObjectKind::Hero: return "Summon";
    case ObjectKind::Item: return "Purchase";
    case ObjectKind::Upgrade: return "Research";
    case ObjectKind::HeroAbility: return "Learn";
    case ObjectKind::Ability:
    case ObjectKind::ItemAbility: return "Cast";
    }
    // Reached only by a kind that no case lists, so the function returns a usable verb for every
    // value.
    return "Order";
}

// A game coordinate rounded to a whole unit; what no int holds reads as 0.
int32_t Coordinate(float value)
{
    // The check must come before the conversion, because a float outside the int range has no
    // defined int value; 2e9 stays below 2147483647. So 3e9 and NaN give 0, while -1234.5 rounds
    // away from zero to -1235.
    if (!std::isfinite(value) || value > 2e9f || value < -2e9f)
        return 0;
    return static_cast<int32_t>(std::lround(value));
}

// A coordinate's bits as the game writes them.
float Real(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// The part being told, field by field of its row: its fields and its text.
class Teller {
public:
    Teller(const DecodedAction& action, const NamingRules& rules, ActionPart* part, EntryText* text)
        : action_(action), a_(action.bytes, action.size), rules_(rules), part_(part), text_(text)
    {
    }

    void Tell()
    {
        part_->actionId = action_.id;
        part_->meaning = action_.meaning;
        if (action_.meaning == M::Unnamed || IsClassic(action_.meaning)) {
            Unknown();  // no fact names it: its kind, its size, its bytes
            return;
        }
        if (action_.row->verb != nullptr)
            part_->action = action_.row->verb;
        for (int i = 0; i < action_.fieldCount; ++i)
            if (!Field(action_.RowOf(i), action_.Field(i)))
                break;
    }

private:
    // Shows one field; false when the text ends there.
    bool Field(const FieldRow& row, const FieldValue& field)
    {
        switch (row.shown) {
        case W::Hidden: break;
        case W::Order: Order(field.value, row.tail); break;
        case W::CardOrder: CommandCard(field.value); break;
        case W::SecondOrder: SecondOrder(field.value); break;
        case W::Object: Object(field.value); break;
        case W::Point: Point(field); break;
        case W::SecondPoint:
            text_.Append(" at (%d, %d)", Coordinate(Real(field.value)), Coordinate(Real(field.second)));
            break;
        case W::Target: Target(field); break;
        case W::Item:
            if (field.value != kNoObject || field.second != kNoObject)
                text_.Append(Piece().Text(", item #").Hex(field.value));
            break;
        case W::Number:
            if ((row.options & kWhenWhole) && !field.whole)
                break;
            text_.Append(Piece().Text(row.lead).Unsigned(field.value + ((row.options & kOneBased) ? 1u : 0u)).Text(row.tail));
            break;
        case W::Signed: text_.Append(Piece().Text(row.lead).Signed(static_cast<int>(field.value)).Text(row.tail)); break;
        case W::Real: text_.Append("%s%g%s", row.lead, static_cast<double>(Real(field.value)), row.tail); break;
        case W::Count:
            text_.Append(Piece().Text(row.lead).Unsigned(field.value).Text(row.tail).Text(field.value == 1 ? "" : "s"));
            break;
        case W::Word: Word(row, field.value); break;
        case W::Listed:
            text_.Append(Piece().Text(text_.Get()[0] != '\0' ? ", " : "").Unsigned(field.value));
            break;
        case W::Text:
            if ((row.options & kWhenFilled) && (field.at < 0 || a_.Byte(field.at) == 0))
                break;
            return TextField(field, row.lead);
        case W::Flag:
            if (field.value != 0)
                text_.AppendBytes(row.lead, strlen(row.lead));
            break;
        }
        return true;
    }

    void Separate()
    {
        if (text_.Get()[0] != '\0')
            text_.AppendBytes(", ", 2);
    }

    // What an order id names: its name, or its object's.
    void Order(uint32_t order, const char* neutralCodeVerb)
    {
        part_->hasOrder = true;
        part_->orderId = order;
        if (!IsObjectCode(order)) {
            part_->order = GameOrderName(order);
            part_->action = part_->order != nullptr ? part_->order : "Order";
            if (part_->order == nullptr)
                OrderNumber(order);
            return;
        }
        const GameObject* object = ShownObject(order);
        part_->action = object != nullptr ? KindVerb(object->kind) : neutralCodeVerb;
        ObjectText(order, object);
    }

    // The second order of 0x14 and 0x15; its point follows.
    void SecondOrder(uint32_t order)
    {
        Separate();
        if (IsObjectCode(order)) {  // the type of what the second point holds
            text_.Append("with ");
            ObjectText(order, ShownObject(order));
        } else {
            text_.Append("then ");
            OrderText(order);
        }
    }

    // The row of a code whose game name is shown: only in melee games.
    const GameObject* ShownObject(uint32_t code) const
    {
        if (rules_.customMap)
            return nullptr;
        const GameObject* object = FindGameObject(code);
        // A row with an empty name counts as no row, so callers may print object->name without
        // testing it.
        return object != nullptr && object->name[0] != '\0' ? object : nullptr;
    }

    void ObjectText(uint32_t code, const GameObject* object)
    {
        char chars[5];
        ObjectCodeText(code, chars);
        // The first object of an action stays the part's object; later ones are only added to the
        // text. The flag also makes Point write " at " in place of a comma.
        if (!part_->hasObject) {
            part_->hasObject = true;
            part_->object = code;
            part_->objectName = object != nullptr ? object->name : nullptr;
        }
        if (object != nullptr)
            text_.Append(Piece().Text(object->name).Text(" (").Text(chars).Text(")"));
        else
            text_.Append(Piece().Text(chars));
    }

    // A unit type's code (subgroups, queues).
    void Object(uint32_t code)
    {
        if (IsObjectCode(code)) {
            ObjectText(code, ShownObject(code));
            return;
        }
        OrderText(code);
    }

    // An order by its name, or by number when no source names it.
    void OrderText(uint32_t order)
    {
        if (const char* name = GameOrderName(order))
            text_.Append(Piece().Text(name));
        else
            OrderNumber(order);
    }

    void OrderNumber(uint32_t order)
    {
        text_.Append(Piece().Text("order 0x").Hex(order).Text(" (").Unsigned(order).Text(")"));
    }

    void Point(const FieldValue& field)
    {
        int32_t x = Coordinate(Real(field.value));
        int32_t y = Coordinate(Real(field.second));
        part_->hasPoint = true;
        part_->x = x;
        part_->y = y;
        const char* lead = "";
        if (text_.Get()[0] != '\0')
            lead = part_->hasObject ? " at " : ", ";
        text_.Append(Piece().Text(lead).Text("(").Signed(x).Text(", ").Signed(y).Text(")"));
    }

    void Target(const FieldValue& field)
    {
        part_->hasTarget = true;
        part_->target = field.value;
        Separate();
        if (field.value == kNoObject && field.second == kNoObject)
            text_.AppendBytes("no target", 9);
        else
            text_.Append(Piece().Text("#").Hex(field.value));
    }

    void Word(const FieldRow& row, uint32_t value)
    {
        for (const FieldWord* word = row.words; word != nullptr && word->text != nullptr; ++word)
            if (word->value == value) {
                text_.Append(Piece().Text(word->text));
                return;
            }
        text_.Append(Piece().Text(row.lead).Unsigned(value).Text(row.tail));
    }

    // The command card's source: the ability and the order it gives.
    void CommandCard(uint32_t order)
    {
        const FieldValue* source = action_.Find(FieldName::Ability);
        uint32_t ability = source != nullptr ? source->value : 0;
        part_->hasOrder = true;
        part_->orderId = order;
        // The race build abilities (AHbu, AObu, AEbu, AUbu) place the building
        // their code names.
        uint8_t race = static_cast<uint8_t>(ability >> 16);
        bool build = (ability & 0xFF00FFFF) == 0x41006275 && race != 0 && strchr("HOEU", race) != nullptr;
        if (IsObjectCode(order)) {
            const GameObject* object = ShownObject(order);
            part_->action = object != nullptr ? KindVerb(object->kind) : build ? "Build"
                                                                               : "Order";
            ObjectText(order, object);
            return;
        }
        part_->order = GameOrderName(order);
        part_->action = part_->order != nullptr ? part_->order : "Command Card";
        if (part_->order == nullptr)
            OrderNumber(order);
        if (IsObjectCode(ability)) {
            const GameObject* object = ShownObject(ability);
            Separate();
            ObjectText(ability, object);
        }
    }

    // The text field (its first 200 bytes, never ending inside a UTF-8 sequence);
    // false when it has no end or does not fit.
    bool TextField(const FieldValue& field, const char* before)
    {
        if (field.at < 0)
            return false;
        size_t count = static_cast<size_t>(field.size);
        if (count > 200) {
            count = 200;
            while (count > 0 && (a_.data[field.at + count] & 0xC0) == 0x80)
                --count;
        }
        if (!text_.Fits(strlen(before) + count))
            return false;
        return text_.AppendBytes(before, strlen(before)) &&
               text_.AppendBytes(reinterpret_cast<const char*>(a_.Checked(field.at)), count);
    }

    void Unknown()
    {
        int64_t size = a_.size;
        part_->action = "Unknown Action";
        part_->raw = a_.Checked(0);
        part_->rawLength = static_cast<int32_t>(size);
        text_.Append("id %u, %d bytes", part_->actionId, static_cast<int>(size));
        for (int64_t i = 1; i < size && text_.Fits(3); ++i)
            text_.Append(i == 1 ? ": %02X" : " %02X", a_.Byte(i));
    }

    const DecodedAction& action_;
    Cursor a_;  // the action, its id at 0; missing bytes read as 0
    const NamingRules& rules_;
    ActionPart* part_;
    TextBuilder text_;
};

}  // namespace

void ObjectCodeText(uint32_t code, char text[5])
{
    for (int i = 0; i < 4; ++i) {
        // The highest byte comes first: 0x68666F6F gives "hfoo".
        unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
        text[i] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';  // the bytes come from the file
    }
    text[4] = '\0';
}

void TellAction(const DecodedAction& action, const NamingRules& rules, ActionPart* part, EntryText* text)
{
    *part = ActionPart();
    Teller(action, rules, part, text).Tell();
    part->text = text->buffer;
}

int ForEachPart(const BlockParts& parts, const NamingRules& rules, PartSink sink, void* context)
{
    for (int i = 0; i < parts.count; ++i) {
        ActionPart part;
        EntryText text;
        TellAction(parts[i], rules, &part, &text);
        sink(part, context);
    }
    return parts.count;
}

int ForEachPart(const ActionEntry* entry, const NamingRules& rules, PartSink sink, void* context)
{
    BlockParts parts;
    DecodeBlock(*entry, &parts);
    return ForEachPart(parts, rules, sink, context);
}

namespace {

// The first action's verb, copied into the name's buffer.
const char* CopyName(const char* action, EntryText* out)
{
    size_t n = strlen(action);
    // A verb longer than the buffer is cut to leave room for its NUL. The copy lets the caller
    // keep the name after the part is gone.
    if (n >= sizeof out->buffer)
        n = sizeof out->buffer - 1;
    memcpy(out->buffer, action, n);
    out->buffer[n] = '\0';
    return out->buffer;
}

// Joins the parts' texts into the Parameters text, one part at a time: the part
// that names the block first, then the others in their order.
class PartsJoiner {
public:
    explicit PartsJoiner(EntryText* out) : text_(out) {}

    void Add(const ActionPart& part)
    {
        // Behind the first action the game's selection bookkeeping reads as
        // plain words: "select 2 units; subgroup Footman (hfoo)".
        if (!first_ && part.meaning == Meaning::PreSubselection)
            return;
        if (!first_ && (part.meaning == Meaning::Select || part.meaning == Meaning::Subgroup ||
                        part.meaning == Meaning::SubgroupNumber)) {
            const char* separator = text_.Get()[0] != '\0' ? "; " : "";
            text_.AppendBytes(separator, strlen(separator));
            if (part.meaning == Meaning::Subgroup)  // the old subgroup's text says so already
                text_.AppendBytes("subgroup ", 9);
            text_.AppendBytes(part.text, strlen(part.text));
            return;
        }
        if (first_) {
            text_.AppendBytes(part.text, strlen(part.text));
        } else {
            const char* separator = text_.Get()[0] != '\0' ? "; " : "";
            text_.AppendBytes(separator, strlen(separator));
            text_.AppendBytes(part.action, strlen(part.action));
            if (part.text[0] != '\0') {
                text_.AppendBytes(" ", 1);
                text_.AppendBytes(part.text, strlen(part.text));
            }
        }
        first_ = false;
    }

    const char* Get() const { return text_.Get(); }

private:
    TextBuilder text_;
    bool first_ = true;
};

// An order given from the command card comes twice: the card's source, then the
// order itself; it is told once, by the order.
bool CardRepeated(const BlockParts& parts, int i)
{
    if (parts[i].meaning != Meaning::CommandCard || i + 1 >= parts.count || !IsAbility(parts[i + 1].meaning))
        return false;
    const FieldValue* card = parts[i].Find(FieldName::Order);
    const FieldValue* order = parts[i + 1].Find(FieldName::Order);
    return card != nullptr && order != nullptr && card->whole && order->whole && card->value == order->value;
}

}  // namespace

void TellParts(const BlockParts& parts, const NamingRules& rules, PartTexts* texts, PartSink sink, void* context)
{
    texts->name = "Unknown Action";
    if (parts.count == 0)
        return;
    // The block is named by what the player did, ahead of what the game wrote
    // around it.
    int first = FirstIssued(parts);
    ActionPart issued;
    EntryText issuedText;
    TellAction(parts[first], rules, &issued, &issuedText);
    texts->name = CopyName(issued.action, texts->nameBuffer);
    if (texts->parametersBuffer == nullptr)
        return;
    PartsJoiner joiner(texts->parametersBuffer);
    joiner.Add(issued);
    for (int i = 0; i < parts.count; ++i) {
        if (i == first) {
            // Told above already.
            if (sink != nullptr)
                sink(issued, context);
            continue;
        }
        ActionPart part;
        EntryText text;
        TellAction(parts[i], rules, &part, &text);
        if (!CardRepeated(parts, i))
            joiner.Add(part);
        if (sink != nullptr)
            sink(part, context);
    }
    texts->parameters = joiner.Get();
}
