/*
 * Turns the actions of a command-block entry into verbs and readable texts. Walk cuts the entry
 * into actions by the lengths of its action set and has a Teller decode each into an ActionPart
 * and a text buffer, both gone once the callback returns. The public functions run this same walk
 * and differ in what they do with a part: hand it to a sink, copy the first verb, join the texts
 * through PartsJoiner, or all of these at once. Verbs come from a fixed table or, for orders, from
 * the game's order and object names.
 */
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

// Fixed verbs; the ability actions and the command card take theirs from the
// order.
struct Verb {
    Meaning meaning;
    const char* text;
};

// A meaning missing here, such as Ability or PointOrder, gets its verb from its order in Tell.
// CommandCard has a row, but the method of that name replaces the verb in each of its branches.
const Verb kVerbs[] = {
    {M::Pause, "Pause Game"},
    {M::Resume, "Resume Game"},
    {M::SetSpeed, "Set Game Speed"},
    {M::SpeedUp, "Increase Game Speed"},
    {M::SpeedDown, "Decrease Game Speed"},
    {M::SaveGame, "Save Game"},
    {M::SaveFinished, "Save Finished"},
    {M::Select, "Select"},
    {M::HotKeyAssign, "HotKey Assign"},
    {M::HotKeySelect, "HotKey Select"},
    {M::SubgroupNumber, "Select Subgroup"},
    {M::Subgroup, "Select Subgroup"},
    {M::PreSubselection, "Pre-Subselection"},
    {M::SelectUnit, "Select Unit"},
    {M::SelectGroundItem, "Select Ground Item"},
    {M::CancelHeroRevival, "Cancel Hero Revival"},
    {M::RemoveFromQueue, "Remove From Queue"},
    {M::Cheat, "Cheat"},
    {M::AllyOptions, "Ally Options"},
    {M::Transfer, "Transfer Resources"},
    {M::TriggerChat, "Trigger Chat"},
    {M::CancelMenu, "Cancel Menu"},
    {M::ScenarioTrigger, "Scenario Trigger"},
    {M::TriggerSyncReady, "Trigger Sync Ready"},
    {M::TrackableHit, "Trackable Hit"},
    {M::TrackableTrack, "Trackable Track"},
    {M::HeroMenu, "Open Hero Menu"},
    {M::BuildMenu, "Open Build Menu"},
    {M::MinimapSignal, "Minimap Signal"},
    {M::ContinueGameB, "Continue Game B"},
    {M::ContinueGameA, "Continue Game A"},
    {M::SyncInteger, "Sync Integer"},
    {M::SyncReal, "Sync Real"},
    {M::SyncBoolean, "Sync Boolean"},
    {M::SyncUnit, "Sync Unit"},
    {M::ClearInteger, "Clear Integer"},
    {M::ClearReal, "Clear Real"},
    {M::ClearBoolean, "Clear Boolean"},
    {M::ClearUnit, "Clear Unit"},
    {M::ArrowKey, "Arrow Key"},
    {M::MouseEvent, "Mouse Event"},
    {M::W3Api, "W3API"},
    {M::SyncData, "Sync"},
    {M::FrameEvent, "Frame Event"},
    {M::CommandCard, "Command Card"},
};

// Null tells the caller that the table has no verb for this meaning; the first matching row wins.
const char* FixedVerb(Meaning meaning)
{
    for (const Verb& verb : kVerbs)
        if (verb.meaning == meaning)
            return verb.text;
    return nullptr;
}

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

float Float(const Cursor& a, int64_t at)
{
    // The bits are copied instead of reading through a cast pointer, which would break the
    // aliasing rules. Bits 0x3F800000 give 1.0, and missing bytes read as 0 give 0.0.
    uint32_t bits = a.U32(at);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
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

// The part being told: its fields and its text.
class Teller {
public:
    Teller(const Cursor& action, ActionSet set, const NamingRules& rules, ActionPart* part, EntryText* text)
        : a_(action), set_(set), rules_(rules), part_(part), text_(text)
    {
    }

    // The order family shares one layout: a 4-byte order id, a gap given by the action set, an
    // 8-byte point, an 8-byte target and an 8-byte item. With the order at offset o and a gap of
    // g, the point lies at o+4+g, the target at o+12+g and the item at o+20+g.
    void Tell()
    {
        const ActionFields& fields = ActionFieldsOf(set_);
        int64_t order = AbilityOrderAt(set_);
        int64_t point = order + 4 + fields.abilityPointGap;
        const char* verb = FixedVerb(part_->meaning);
        // Set before the switch, so that a case which learns a better verb from its order can
        // still replace it.
        if (verb != nullptr)
            part_->action = verb;
        switch (part_->meaning) {
        case M::Ability:
            Order(order, "Order");
            break;
        case M::PointOrder:
            Order(order, "Build");
            Point(point);
            break;
        case M::TargetOrder:
            Order(order, "Order");
            Point(point);
            Target(point + 8);
            break;
        case M::ItemOrder:
            Order(order, "Order");
            Point(point);
            Target(point + 8);
            Item(point + 16);
            break;
        case M::TwoTargets: {
            Order(order, "Order");
            Point(point);
            // Then a second order at a second point (0x15: on an object).
            int64_t second = point + 8;
            // The second order takes 4 bytes and 9 more lie ahead of its point. With the first
            // point at p, the second order is at p+8, its point at p+21 and, for 0x15, the object
            // at p+29.
            SecondOrder(second, second + 4 + 9);
            if (part_->actionId == 0x15)
                Target(second + 4 + 9 + 8);
            break;
        }
        case M::Select: {
            // Only modes 1 and 2 have a word. Mode 1 with a count of 1 reads "select 1 unit"; mode
            // 3 with a count of 2 reads "mode 3, 2 units".
            uint8_t mode = a_.Byte(1);
            uint16_t count = a_.U16(2);
            const char* how = mode == 1 ? "select" : mode == 2 ? "deselect"
                                                               : nullptr;
            if (how != nullptr)
                text_.Append(Piece().Text(how).Text(" ").Unsigned(count).Text(count == 1 ? " unit" : " units"));
            else
                text_.Append("mode %u, %u %s", mode, count, count == 1 ? "unit" : "units");
            break;
        }
        case M::HotKeyAssign:
            // Groups are stored from 0 and shown from 1: a byte of 0 reads "group 1" and a byte of
            // 9 "group 10".
            text_.Append(Piece()
                             .Text("group ")
                             .Unsigned(a_.Byte(1) + 1u)
                             .Text(": ")
                             .Unsigned(a_.U16(2))
                             .Text(a_.U16(2) == 1 ? " unit" : " units"));
            break;
        case M::HotKeySelect:
            text_.Append(Piece().Text("group ").Unsigned(a_.Byte(1) + 1u));
            break;
        case M::SubgroupNumber:
            if (a_.Byte(1) == 0xFF)
                text_.Append("update");
            else
                text_.Append(Piece().Text("subgroup ").Unsigned(a_.Byte(1)));
            break;
        case M::Subgroup:
            Object(1);
            break;
        case M::SelectUnit:
        case M::SelectGroundItem:
            Target(2);
            break;
        case M::CancelHeroRevival:
        case M::TrackableHit:
        case M::TrackableTrack:
            Target(1);
            break;
        case M::RemoveFromQueue:
            text_.Append("slot %u: ", a_.Byte(1));
            Object(2);
            break;
        case M::Cheat:
            Cheat();
            break;
        case M::AllyOptions: {
            uint32_t flags = a_.U32(2);
            text_.Append("slot %u: flags %u", a_.Byte(1), static_cast<unsigned>(flags));
            // The bit that means allied victory is taken from the field table of the action set,
            // so it must not be written here as a constant.
            if (flags & ActionFieldsOf(set_).alliedVictory)
                text_.Append(", allied victory");
            break;
        }
        case M::Transfer:
            text_.Append("to slot %u: %u gold, %u lumber", a_.Byte(1), static_cast<unsigned>(a_.U32(2)),
                         static_cast<unsigned>(a_.U32(6)));
            break;
        case M::TriggerChat:
            TextField(9, "");
            break;
        case M::SaveGame:
            TextField(1, "");
            break;
        case M::SetSpeed:
            text_.Append("speed %u", a_.Byte(1));
            break;
        case M::ScenarioTrigger:
            // The early action set carries two dwords here, at offsets 1 and 5; the others carry a
            // third at offset 9.
            Values(1, set_ == ActionSet::Early ? 2 : 3);
            break;
        case M::TriggerSyncReady:
            Values(1, 2);
            break;
        case M::MinimapSignal:
            Point(1);
            break;
        case M::ContinueGameA:
        case M::ContinueGameB:
            Values(1, 4);
            break;
        case M::SyncInteger:
            GameCache(true);
            break;
        case M::SyncReal:
        case M::SyncBoolean:
        case M::SyncUnit:
        case M::ClearInteger:
        case M::ClearReal:
        case M::ClearBoolean:
        case M::ClearUnit:
            GameCache(false);
            break;
        case M::ArrowKey:
            text_.Append("key %u", a_.Byte(1));
            break;
        case M::MouseEvent:
            text_.Append("event %u", a_.Byte(1));
            // The point fills bytes 2 to 9, which puts the button at 10. Point adds its own comma
            // behind the event number: "event 1, (100, 200), button 2".
            Point(2);
            text_.Append(", button %u", a_.Byte(10));
            break;
        case M::W3Api:
            text_.Append("command %u, data %u, %u bytes", static_cast<unsigned>(a_.U32(1)), static_cast<unsigned>(a_.U32(5)),
                         static_cast<unsigned>(a_.U32(9)));
            break;
        case M::SyncData: {  // an empty value is not shown
            int64_t value = 1;
            // The order of the two tests matters: value points at the second text only after the
            // first TextField succeeded. A first text "ab" at offset 1 moves value to 4.
            if (TextField(1, "", &value) && a_.Byte(value) != 0)
                TextField(value, ": ");
            break;
        }
        case M::FrameEvent:  // an empty text is not shown
            text_.Append("event %u", static_cast<unsigned>(a_.U32(9)));
            // A missing byte also reads as 0, so an action that ends before its text is told
            // without one.
            if (a_.Byte(17) != 0)
                TextField(17, ": ");
            break;
        case M::CommandCard:
            CommandCard();
            break;
        // These are told by their fixed verb alone. They are listed so that they do not reach the
        // default case, which would replace the verb and dump their bytes.
        case M::Pause:
        case M::Resume:
        case M::SpeedUp:
        case M::SpeedDown:
        case M::SaveFinished:
        case M::PreSubselection:
        case M::CancelMenu:
        case M::HeroMenu:
        case M::BuildMenu:
            break;
        default:  // no fact names it: its kind, its size, its bytes
            Unknown();
            break;
        }
    }

private:
    void Separate()
    {
        if (text_.Get()[0] != '\0')
            text_.AppendBytes(", ", 2);
    }

    // What an order id names: its name, or its object's.
    void Order(int64_t at, const char* neutralCodeVerb)
    {
        // The id is recorded whatever it turns out to be. A plain order with a name uses it as the
        // verb and adds no text; one without a name keeps "Order" and shows its number. An object
        // code takes the verb of its kind, or neutralCodeVerb when its name may not be shown or is
        // not known.
        uint32_t order = a_.U32(at);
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

    // The second order of 0x14 and 0x15, at its point.
    void SecondOrder(int64_t at, int64_t point)
    {
        // Only the text tells of the second order and its point: the part's orderId, x and y stay
        // those of the first. Its object is recorded in the part only when the first order gave
        // none.
        uint32_t order = a_.U32(at);
        Separate();
        if (IsObjectCode(order)) {  // the type of what the second point holds
            text_.Append("with ");
            ObjectText(order, ShownObject(order));
        } else {
            text_.Append("then ");
            OrderText(order);
        }
        text_.Append(" at (%d, %d)", Coordinate(Float(a_, point)), Coordinate(Float(a_, point + 4)));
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
    void Object(int64_t at)
    {
        // The field may hold a plain order id instead of a unit code, in which case it is told as
        // an order.
        uint32_t code = a_.U32(at);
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

    void Point(int64_t at)
    {
        int32_t x = Coordinate(Float(a_, at));
        int32_t y = Coordinate(Float(a_, at + 4));
        part_->hasPoint = true;
        part_->x = x;
        part_->y = y;
        const char* lead = "";
        // Behind an object the point reads "hfoo at (100, 200)", behind other text ", (100, 200)",
        // and at the start of the text it has no lead.
        if (text_.Get()[0] != '\0')
            lead = part_->hasObject ? " at " : ", ";
        text_.Append(Piece().Text(lead).Text("(").Signed(x).Text(", ").Signed(y).Text(")"));
    }

    void Target(int64_t at)
    {
        uint32_t first = a_.U32(at);
        uint32_t second = a_.U32(at + 4);
        // Set even when the text says "no target", so a reader of the part must compare target
        // with 0xFFFFFFFF as well. The second id is used only for that test and is never shown.
        part_->hasTarget = true;
        part_->target = first;
        Separate();
        if (first == kNoObject && second == kNoObject)
            text_.AppendBytes("no target", 9);
        else
            text_.Append(Piece().Text("#").Hex(first));
    }

    void Item(int64_t at)
    {
        uint32_t first = a_.U32(at);
        uint32_t second = a_.U32(at + 4);
        // Unlike Target, an absent item leaves no trace in the text. The comma below is
        // unconditional because the point and the target have already been written.
        if (first == kNoObject && second == kNoObject)
            return;
        text_.Append(Piece().Text(", item #").Hex(first));
    }

    // The cheats that carry a value: an amount (0x27, 0x28, 0x2D) or a number
    // (0x2E).
    void Cheat()
    {
        switch (part_->actionId) {
        case 0x27:
        case 0x28:
        // The amount is printed as signed, so 0xFFFFFFFF reads "amount -1". It starts at offset 2,
        // while the float of 0x2E starts at 1.
        case 0x2D: text_.Append("amount %d", static_cast<int>(a_.U32(2))); break;
        case 0x2E: text_.Append("value %g", static_cast<double>(Float(a_, 1))); break;
        default: break;
        }
    }

    // Dwords that no fact names, as their values.
    void Values(int64_t at, int count)
    {
        for (int i = 0; i < count; ++i)
            text_.Append(i == 0 ? "%u" : ", %u", static_cast<unsigned>(a_.U32(at + 4 * i)));
    }

    // The command card's source: the ability and the order it gives.
    void CommandCard()
    {
        uint32_t ability = a_.U32(kCardAbilityAt);
        uint32_t order = a_.U32(kCardOrderAt);
        part_->hasOrder = true;
        part_->orderId = order;
        // The race build abilities (AHbu, AObu, AEbu, AUbu) place the building
        // their code names.
        uint8_t race = static_cast<uint8_t>(ability >> 16);
        // The mask skips the second letter, which names the race: "AHbu" is 0x41486275, and
        // without that byte 0x41006275. The test for 0 is needed because strchr also finds the
        // terminating NUL of "HOEU" and would accept a zero byte.
        bool build = (ability & 0xFF00FFFF) == 0x41006275 && race != 0 && strchr("HOEU", race) != nullptr;
        if (IsObjectCode(order)) {
            const GameObject* object = ShownObject(order);
            // A known object gives the verb of its kind. Without a shown name, as in a custom map,
            // the ability still tells whether the code is a building to place.
            part_->action = object != nullptr ? KindVerb(object->kind) : build ? "Build"
                                                                               : "Order";
            ObjectText(order, object);
            return;
        }
        part_->order = GameOrderName(order);
        part_->action = part_->order != nullptr ? part_->order : "Command Card";
        if (part_->order == nullptr)
            OrderNumber(order);
        // With a plain order the ability becomes the part's object, set off by a comma only when
        // the order's number was written before it.
        if (IsObjectCode(ability)) {
            const GameObject* object = ShownObject(ability);
            Separate();
            ObjectText(ability, object);
        }
    }

    // The text field there, up to its NUL (its first 200 bytes, never ending
    // inside a UTF-8 sequence). *next receives the offset behind the NUL.
    bool TextField(int64_t at, const char* before, int64_t* next = nullptr)
    {
        int64_t length;
        if (!a_.TextLength(at, &length))
            return false;
        // Set from the full length, before the cut below, so the next field is found even behind a
        // long text: 300 bytes at offset 1 put it at 302, though at most 200 are shown.
        if (next != nullptr)
            *next = at + length + 1;
        size_t count = static_cast<size_t>(length);
        if (count > 200) {
            count = 200;
            // The byte at count is the first one dropped. While it is a continuation byte
            // (10xxxxxx), the cut lies inside a character and moves back. A three-byte character
            // starting at index 199 is dropped whole, leaving 199 bytes.
            while (count > 0 && (a_.data[a_.position + at + count] & 0xC0) == 0x80)
                --count;
        }
        // Lead and text are checked together, so a full buffer never ends in a separator with
        // nothing behind it.
        if (!text_.Fits(strlen(before) + count))
            return false;
        return text_.AppendBytes(before, strlen(before)) &&
               text_.AppendBytes(reinterpret_cast<const char*>(a_.Checked(at)), count);
    }

    void GameCache(bool withValue)
    {
        int64_t at = 1;
        // The three texts lie back to back and each call moves at behind its NUL: "a", "b" and "c"
        // from offset 1 move it to 3, 5 and 7. The first one that fails ends the telling, as the
        // next offset can no longer be relied on.
        for (int i = 0; i < 3; ++i)
            if (!TextField(at, i == 0 ? "" : ", ", &at))
                return;
        // Without this check a cut action would show " = 0", since missing bytes read as 0.
        if (withValue && a_.Has(at, 4))
            text_.Append(" = %u", static_cast<unsigned>(a_.U32(at)));
    }

    void Unknown()
    {
        int64_t size = a_.size - a_.position;
        part_->action = "Unknown Action";
        // raw points into the entry's own bytes and covers the whole action with its id, while the
        // text lists the bytes behind the id and only as many as fit. The bytes 7A 01 02 read "id
        // 122, 3 bytes: 01 02".
        part_->raw = a_.Checked(0);
        part_->rawLength = static_cast<int32_t>(size);
        text_.Append("id %u, %d bytes", part_->actionId, static_cast<int>(size));
        for (int64_t i = 1; i < size && text_.Fits(3); ++i)
            text_.Append(i == 1 ? ": %02X" : " %02X", a_.Byte(i));
    }

    Cursor a_;  // the action, its id at 0; missing bytes read as 0
    ActionSet set_;
    const NamingRules& rules_;
    ActionPart* part_;
    TextBuilder text_;
};

// Walks the entry's actions: calls tell(part, text) for each.
template <typename Tell>
int Walk(const ActionEntry* entry, const NamingRules& rules, bool firstOnly, Tell tell)
{
    int32_t length = 0;
    const unsigned char* bytes = EntryBytes(entry, &length);
    int32_t at = 3;  // behind the player id and the block's length
    int count = 0;
    while (at < length) {
        // A length of 0 or less means that no whole action can be cut here. The rest then becomes
        // one part, which also ends the loop, because at reaches length.
        int32_t size = ActionLength(entry->actionSet, bytes + at, length - at);
        bool walks = size > 0;
        if (!walks)
            size = length - at;  // the rest, told as well as it can be
        // Both are made anew for each action, so no flag or text carries over to the next.
        // Pointers into them end with this pass of the loop.
        ActionPart part;
        EntryText text;
        part.actionId = bytes[at];
        // Once an action has walked, leftover bytes are told as unnamed even if their first byte
        // matches a known id.
        part.meaning = walks ? ActionRowOf(entry->actionSet, part.actionId).meaning : Meaning::Unnamed;
        if (!walks && count == 0)  // a first action cut short keeps its meaning
            part.meaning = ActionRowOf(entry->actionSet, part.actionId).meaning;
        Cursor action(bytes + at, size);
        Teller(action, entry->actionSet, rules, &part, &text).Tell();
        part.text = text.buffer;
        tell(part);
        ++count;
        if (firstOnly)
            break;
        // size is positive on both paths, so the loop moves forward each time and ends.
        at += size;
    }
    return count;
}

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

int ForEachPart(const ActionEntry* entry, const NamingRules& rules, PartSink sink, void* context)
{
    // sink is called without a test and must not be null here, unlike in TellParts.
    return Walk(entry, rules, false, [&](const ActionPart& part) { sink(part, context); });
}

namespace {

// The first action's verb, copied as FirstPartName hands it over.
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

// Joins the parts' texts into PartsText's text, one part at a time.
class PartsJoiner {
public:
    explicit PartsJoiner(EntryText* out) : text_(out) {}

    void Add(const ActionPart& part)
    {
        // An order given from the command card comes twice: the card's source,
        // then the order itself; it is told once.
        bool repeated = afterCard_ && part.hasOrder && part.orderId == cardOrder_;
        // Updated before the early return, so only the part directly behind a card can be dropped.
        // For a card with order X followed by two orders X, the first is skipped and the second is
        // told.
        afterCard_ = part.meaning == Meaning::CommandCard;
        cardOrder_ = part.orderId;
        if (repeated)
            return;
        // Behind the first action the game's selection bookkeeping reads as
        // plain words: "select 2 units; subgroup Footman (hfoo)".
        if (!first_ && part.meaning == Meaning::PreSubselection)
            return;
        if (!first_ && (part.meaning == Meaning::Select || part.meaning == Meaning::Subgroup ||
                        part.meaning == Meaning::SubgroupNumber)) {
            // The text can still be empty behind the first action, when that one had only a verb,
            // as a pause has; the separator would then stand at the start.
            const char* separator = text_.Get()[0] != '\0' ? "; " : "";
            text_.AppendBytes(separator, strlen(separator));
            if (part.meaning != Meaning::Select)
                text_.AppendBytes("subgroup ", 9);
            text_.AppendBytes(part.text, strlen(part.text));
            return;
        }
        if (first_) {
            text_.AppendBytes(part.text, strlen(part.text));
        } else {
            // Later parts bring their verb: a selection followed by a training order reads "select
            // 2 units; Train Footman (hfoo)". A part without text adds its verb alone, with no
            // space behind it.
            const char* separator = text_.Get()[0] != '\0' ? "; " : "";
            text_.AppendBytes(separator, strlen(separator));
            text_.AppendBytes(part.action, strlen(part.action));
            if (part.text[0] != '\0') {
                text_.AppendBytes(" ", 1);
                text_.AppendBytes(part.text, strlen(part.text));
            }
        }
        // None of the early returns above can be taken by the first part, so this flag is cleared
        // by exactly that part.
        first_ = false;
    }

    const char* Get() const { return text_.Get(); }

private:
    TextBuilder text_;
    bool first_ = true;
    // Overwritten by each part, whether or not it is a card, so it means something only while
    // afterCard_ is set.
    uint32_t cardOrder_ = 0;
    bool afterCard_ = false;
};

}  // namespace

const char* FirstPartName(const ActionEntry* entry, const NamingRules& rules, EntryText* out)
{
    // Stays the result only for an entry without any action bytes, for which the callback does not
    // run.
    const char* name = "Unknown Action";
    Walk(entry, rules, true, [&](const ActionPart& part) { name = CopyName(part.action, out); });
    return name;
}

const char* PartsText(const ActionEntry* entry, const NamingRules& rules, EntryText* out)
{
    // The joiner writes straight into *out, which must outlive the returned pointer.
    PartsJoiner joiner(out);
    Walk(entry, rules, false, [&](const ActionPart& part) { joiner.Add(part); });
    return joiner.Get();
}

void TellParts(const ActionEntry* entry, const NamingRules& rules, PartTexts* texts, PartSink sink, void* context)
{
    // The caller sets both buffers beforehand, and they must differ, since name and parameters are
    // filled side by side during one walk.
    texts->name = "Unknown Action";
    PartsJoiner joiner(texts->parametersBuffer);
    int count = 0;
    Walk(entry, rules, false, [&](const ActionPart& part) {
        // The first verb is kept here because the joiner leaves it out of the parameters.
        if (count++ == 0)
            texts->name = CopyName(part.action, texts->nameBuffer);
        joiner.Add(part);
        if (sink != nullptr)
            sink(part, context);
    });
    // Read after the walk, when all parts are joined; an entry without actions gets no joined
    // text.
    texts->parameters = joiner.Get();
}
