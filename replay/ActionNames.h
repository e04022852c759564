// The Action column's names: five process-wide tables of 256 texts, filled once by
// InitNameTables. Empty slots fall back to the index as two hexadecimal digits,
// except in the block-type table.
#pragma once

struct ActionEntry;

extern const char* BlockTypeNames[256];
extern const char* ActionNames[256];
extern const char* AbilityNames[256];
extern const char* PointOrderNames[256];
extern const char* TargetOrderNames[256];

void InitNameTables();

// text when it is not empty; otherwise index as "%02X" in one shared buffer that
// the next fallback overwrites.
const char* NameOrHex(const char* text, unsigned index);
const char* LookupActionName(unsigned id);
const char* LookupAbilityName(unsigned id);
const char* LookupPointOrderName(unsigned id);
const char* LookupTargetOrderName(unsigned id);
// A four-character order by its first character: "Research" ('R'), "Summon"
// ('O'), "Learn" ('A'), "Train" (a race letter 'o', 'h', 'u', 'e'), else "unknown".
const char* FourCharacterOrderName(unsigned first);

// The Action text of an entry: a table text, "unknown", or the shared fallback
// buffer (copy it at once). A raw byte beyond the entry's length reads as 0. A
// command block of a versioned list is named as its version lays it out
// (VersionedNames.h).
const char* ActionName(const ActionEntry* entry);
