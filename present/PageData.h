// The data that the report page draws: what --html writes into its page and the
// browser's page gets from the core.
#pragma once

#include <string>

struct Replay;

// The game: the --json document without its actions, on one line, with a member
// of the page's own, "page": {"resultLine", "observers": [ids], "colours":
// ["#rrggbb" by colour index]}.
std::string PageGameJson(const Replay& replay, const char* path);

// Every entry's four cells, strings once each and rows as indices:
// {"n": rows, "s": [strings], "t": [timeMs], "i": [playerId], "p", "a", "q": [the
// Player, Action and Parameters cells as indices into s], "c": [1 where the entry
// holds a command its player counted or is his leave, else 0]}.
std::string PageActionRows(const Replay& replay);
