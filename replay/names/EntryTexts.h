// The Action and Parameters texts of an entry: one naming and one formatting for
// every reading, told by the meaning of the entry's first action in its action set
// (actions/ActionTable.h). The same meaning has the same texts in every set; the
// classic set keeps its own rules (names/ActionNames.h, names/ParamFormatters.h).
//
// Fields read (raw bytes: 0 player id, 1-2 l, 3 the action id):
//   ability actions 0x10-0x15: flags at 4 (one byte, two from 1.13), the order id
//     behind them, two more dwords from 1.07, then target x, y
//   command-card source (0x7B, 0x7A from 2.0.2): object 4-11, ability 12-15,
//     order 16-19
//   subgroup of 1.14b on (0x19): unit type 4-7; remove from queue (0x1D, 0x1E
//     from 1.14b): slot 4, order 5-8
//   0x50: slot 4, flags 5-8; 0x51: slot 4, gold 5-8, lumber 9-12
//   texts: save game at 4, trigger chat at 12, game cache (three texts, then the
//     value) and the sync data (two texts) at 4, frame event: event 12-15, text at 20
//
// An order id of the form 0x000Dnnnn is a built-in order, named from the classic
// tables by nnnn below 0xFC (the slots from 0xFC on name four-character orders);
// an order id of four non-zero bytes otherwise is a four-character code, named by
// its first character as the classic rule names one. Actions without a table of
// their own (0x13-0x15, the command-card source) look their order up in all three;
// a command-card code of a race build ability is a building ("Build").
#pragma once

#include "names/BlockActions.h"

struct ActionEntry;
struct EntryText;

// The Action text: a table text, "unknown", or a fallback of hexadecimal digits
// in *out. Missing bytes read as 0.
const char* ActionName(const ActionEntry* entry, EntryText* out);
// The Parameters text, in *out (or "?" for an entry that is neither a leave-game
// record nor a command block). Nothing past the entry's length is read; the first
// piece that needs a missing byte is not written and the text ends there.
const char* FormatParameters(const ActionEntry* entry, EntryText* out);
// ActionName and FormatParameters of the entry into texts, and, when sink is not
// null, each action of its command block handed to sink as ForEachPart hands it;
// the block is decoded once for the three (into *parts, which a caller that
// tells entry after entry may keep for the next).
void EntryTextsAndParts(const ActionEntry* entry, PartTexts* texts, PartSink sink, void* context);
void EntryTextsAndParts(const ActionEntry* entry, PartTexts* texts, PartSink sink, void* context, BlockParts* parts);
