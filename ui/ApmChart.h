// The APM-over-time chart of the Game details window: one line per player in
// his colour, game minutes along the bottom, APM up the side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WinTypes.h"

struct GameStory;
struct Replay;

// One axis from 0 to `top` in steps of `step` (both > 0, top a multiple of step).
struct ChartAxis {
    uint32_t top;
    uint32_t step;
};
// The APM axis: the smallest top of at most six steps of 10, 20, 25, 50, 100,
// 200, 250, 500, ... that reaches maxApm.
ChartAxis ApmAxis(uint32_t maxApm);
// The minutes axis: the game's length rounded up to whole minutes (at least 1),
// labelled every 1, 2, 5, 10, 15, 20, 30 or 60 minutes, at most twelve labels.
ChartAxis MinuteAxis(uint32_t durationMs);

// One point of a player's line: the middle of a minute of game time and the
// rate of that minute (counted actions per minute of the part he was in it).
struct ApmPoint {
    uint32_t timeMs;
    uint32_t apm;
};
// The points of apmTimeline over the game's durationMs, for a player who stayed
// until endMs (durationMs when he did not leave). A minute he was in for less
// than ten seconds gives no point: its rate would say little.
std::vector<ApmPoint> ApmPoints(const std::vector<uint32_t>& apmTimeline, uint32_t endMs);

// The colour of the game's player colour index (red, blue, teal, ...); grey for
// an index no version has.
COLORREF PlayerColour(uint32_t colour);

// Draws the chart of every player with counted actions into rect of dc, in
// font (the window's); the legend on the right gives each name with his APM
// over the time he stayed.
void DrawApmChart(HDC dc, const RECT& rect, HFONT font, const Replay& replay, const GameStory& story);
