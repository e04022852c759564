// The Action column's names: five process-wide tables of 256 texts, filled once
// (thread-safe) by InitNameTables. Empty slots fall back to the index as two
// hexadecimal digits, except in the block-type table.
#pragma once

struct EntryText;

extern const char* BlockTypeNames[256];
extern const char* ActionNames[256];
extern const char* AbilityNames[256];
extern const char* PointOrderNames[256];
extern const char* TargetOrderNames[256];

// Fills the tables the first time it runs; later calls, from any thread, find
// them filled.
void InitNameTables();

// text when it is not empty; otherwise index as "%02X" in the caller's buffer.
const char* NameOrHex(const char* text, unsigned index, EntryText* buffer);
const char* LookupActionName(unsigned id, EntryText* buffer);
const char* LookupAbilityName(unsigned id, EntryText* buffer);
const char* LookupPointOrderName(unsigned id, EntryText* buffer);
const char* LookupTargetOrderName(unsigned id, EntryText* buffer);
// A four-character order by its first character: "Research" ('R'), "Summon"
// ('O'), "Learn" ('A'), "Train" (a race letter 'o', 'h', 'u', 'e'), else "unknown".
const char* FourCharacterOrderName(unsigned first, EntryText* buffer);
