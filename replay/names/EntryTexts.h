// The Action and Parameters texts of an entry: one naming and one formatting for
// every reading. A command block of a file's own layout is told from its decoded
// parts (actions/ActionTable.h, names/BlockActions.h): the same meaning has the
// same texts in every set. The classic set's meanings keep the rules of that
// reading on the raw bytes (names/ActionNames.h, names/ParamFormatters.h): rows of
// the table of classic texts in EntryTexts.cpp.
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
