/*
 * Turns a replay's actions per minute into a line chart drawn with GDI. The counts per minute of
 * each player become points, the highest point and the game's length choose the two axes, and
 * these fix the scale by which points become pixels. Axes and points are computed without a device
 * context; only the drawing needs one. The drawing puts the background first, then grid, axes and
 * labels, and the players' lines last, so that they lie on top.
 */
#include "ApmChart.h"

#include <algorithm>

#include "Colours.h"
#include "DetailsText.h"
#include "Replay.h"
#include "story/Story.h"

// Picks the first step of 10, 20, 25, 50 and their multiples by ten that covers the maximum in six
// steps or fewer, then rounds the top up to a whole step. For 130, six steps of 20 reach only 120,
// so the step is 25 and the top 150. A maximum of 0 gives step 10 and top 10, so the top is never
// zero.
ChartAxis ApmAxis(uint32_t maxApm)
{
    static const uint64_t kSteps[] = {10, 20, 25, 50};
    for (uint64_t scale = 1;; scale *= 10) {
        for (uint64_t step : kSteps) {
            uint64_t s = step * scale;
            if (s * 6 < maxApm)
                continue;
            uint64_t top = std::max<uint64_t>(1, (maxApm + s - 1) / s) * s;
            // Past the last step that fits, the top stays below maxApm; the line is clipped.
            if (top > UINT32_MAX)
                top = UINT32_MAX / s * s;
            return {static_cast<uint32_t>(top), static_cast<uint32_t>(s)};
        }
    }
}

// Rounds the duration up to whole minutes, at least one, and takes the first step that fits about
// twelve times. 95 minutes gives 95 / 5 = 19, too many, then 95 / 10 = 9, so the step is 10. The
// top stays 95 and need not be a multiple of the step.
ChartAxis MinuteAxis(uint32_t durationMs)
{
    uint32_t minutes = std::max<uint32_t>(1, static_cast<uint32_t>((static_cast<uint64_t>(durationMs) + 59999) / 60000));
    static const uint32_t kSteps[] = {1, 2, 5, 10, 15, 20, 30, 60};
    uint32_t step = 60;
    for (uint32_t s : kSteps) {
        if (minutes / s <= 12) {
            step = s;
            break;
        }
    }
    // Reached with effect only from 780 minutes on, where even hourly marks are too many.
    while (minutes / step > 12)
        step *= 2;
    return {minutes, step};
}

// Makes one point per minute, set in the middle of its span. A last minute cut off by `endMs` is
// scaled up to a full one: with an end at 90000 ms, 40 actions in the second minute cover 30000 ms
// and give 80 at 75000 ms.
std::vector<ApmPoint> ApmPoints(const std::vector<uint32_t>& apmTimeline, uint32_t endMs)
{
    std::vector<ApmPoint> points;
    for (size_t i = 0; i < apmTimeline.size(); ++i) {
        uint64_t start = static_cast<uint64_t>(i) * 60000;
        if (start >= endMs)
            break;
        uint64_t length = std::min<uint64_t>(60000, endMs - start);
        // A very short rest is dropped because scaling would blow it up: 5 actions in 3 seconds
        // would show as 100.
        if (length < 10000)
            continue;
        uint64_t apm = (static_cast<uint64_t>(apmTimeline[i]) * 60000 + length / 2) / length;
        points.push_back({static_cast<uint32_t>(start + length / 2), static_cast<uint32_t>(std::min<uint64_t>(apm, UINT32_MAX))});
    }
    return points;
}

COLORREF PlayerColour(uint32_t colour)
{
    PlayerRgb rgb = PlayerColourRgb(colour);
    return RGB(rgb.r, rgb.g, rgb.b);
}

namespace {

struct Line {
    std::wstring name;
    COLORREF colour;
    std::vector<ApmPoint> points;
};

// Joins each player's story with his record in the replay by player id; without a record there is
// no name or colour, so he is left out.
std::vector<Line> LinesOf(const Replay& replay, const GameStory& story)
{
    std::vector<Line> lines;
    for (const PlayerStory& player : story.players) {
        const PlayerRecord* record = FindPlayer(&replay, player.playerId);
        // An observer has no line, whatever he did.
        if (record == nullptr || player.observer || player.counted == 0)
            continue;
        // A player who left early has his line end there, so the empty minutes after it don't draw
        // as zeros.
        uint32_t end = player.left && player.leftMs < replay.durationMs ? player.leftMs : replay.durationMs;
        // The legend names him with his APM over the time he stayed.
        std::wstring name = Wide(record->name) + L" (" + std::to_wstring(player.apmPresent) + L")";
        lines.push_back({name, PlayerColour(record->colour), ApmPoints(player.apmTimeline, end)});
    }
    return lines;
}

SIZE TextSize(HDC dc, const std::wstring& text)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

void Text(HDC dc, int x, int y, const std::wstring& text)
{
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void LineBetween(HDC dc, int x1, int y1, int x2, int y2)
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

}  // namespace

void DrawApmChart(HDC dc, const RECT& rect, HFONT font, const Replay& replay, const GameStory& story)
{
    HBRUSH background = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &rect, background);
    DeleteObject(background);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(10, 10, 10));

    std::vector<Line> lines = LinesOf(replay, story);
    uint32_t maxApm = 0;
    for (const Line& line : lines)
        for (const ApmPoint& point : line.points)
            maxApm = std::max(maxApm, point.apm);
    ChartAxis apm = ApmAxis(maxApm);
    ChartAxis minutes = MinuteAxis(replay.durationMs);

    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    int lineHeight = metrics.tmHeight;

    // The legend: a stroke of his colour and the name, one player a row.
    int legendWidth = 0;
    for (const Line& line : lines)
        legendWidth = std::max<int>(legendWidth, TextSize(dc, line.name).cx);
    // Room for stroke and gaps: the name starts 44 pixels right of the plot, and 12 more are kept
    // free, so the longest one ends 8 pixels before the edge.
    legendWidth = lines.empty() ? 0 : legendWidth + 40;

    int labelWidth = TextSize(dc, std::to_wstring(apm.top)).cx + 8;
    RECT plot = {rect.left + labelWidth + 6, rect.top + lineHeight + 10, rect.right - legendWidth - 12,
                 rect.bottom - 2 * lineHeight - 10};
    // Too small for a chart: only the background stays. No pen exists yet, so the font is all
    // there is to restore.
    if (plot.right - plot.left < 40 || plot.bottom - plot.top < 40) {
        SelectObject(dc, oldFont);
        return;
    }
    int width = plot.right - plot.left;
    int height = plot.bottom - plot.top;
    // The product is taken in 64 bits, as milliseconds times pixels can exceed 32.
    auto xOf = [&](uint64_t timeMs) {
        return plot.left + static_cast<int>(timeMs * width / (static_cast<uint64_t>(minutes.top) * 60000));
    };
    // Screen y grows downwards, so values are subtracted from the bottom: with top 150 and height
    // 300, the value 75 lies 150 pixels up. Values above the top are held at it.
    auto yOf = [&](uint32_t value) {
        return plot.bottom - static_cast<int>(static_cast<uint64_t>(std::min(value, apm.top)) * height / apm.top);
    };

    // Grid and labels.
    HPEN grid = CreatePen(PS_SOLID, 1, RGB(225, 225, 225));
    HPEN axis = CreatePen(PS_SOLID, 1, RGB(90, 90, 90));
    HGDIOBJ oldPen = SelectObject(dc, grid);
    for (uint32_t value = 0; value <= apm.top; value += apm.step) {
        int y = yOf(value);
        LineBetween(dc, plot.left, y, plot.right, y);
        std::wstring label = std::to_wstring(value);
        Text(dc, plot.left - 6 - TextSize(dc, label).cx, y - lineHeight / 2, label);
    }
    for (uint32_t minute = 0; minute <= minutes.top; minute += minutes.step) {
        int x = xOf(static_cast<uint64_t>(minute) * 60000);
        LineBetween(dc, x, plot.top, x, plot.bottom);
        std::wstring label = std::to_wstring(minute);
        Text(dc, x - TextSize(dc, label).cx / 2, plot.bottom + 4, label);
    }
    SelectObject(dc, axis);
    LineBetween(dc, plot.left, plot.top, plot.left, plot.bottom);
    // LineTo leaves out its end pixel; the extra one closes the corner with the last grid line.
    LineBetween(dc, plot.left, plot.bottom, plot.right + 1, plot.bottom);
    Text(dc, rect.left + 4, rect.top + 4, L"APM");
    const std::wstring minutesTitle = L"game time, minutes";
    Text(dc, plot.left + (width - TextSize(dc, minutesTitle).cx) / 2, plot.bottom + 6 + lineHeight, minutesTitle);

    if (lines.empty()) {
        const std::wstring none = L"No counted actions in this replay";
        Text(dc, plot.left + (width - TextSize(dc, none).cx) / 2, plot.top + height / 2 - lineHeight / 2, none);
    }

    // A dark edge under each line keeps the light colours (yellow, snow) visible.
    HPEN edge = CreatePen(PS_SOLID, 4, RGB(70, 70, 70));
    int legendY = plot.top;
    int legendX = plot.right + 16;
    for (const Line& line : lines) {
        HPEN pen = CreatePen(PS_SOLID, 2, line.colour);
        // The wide dark pen goes first and the player's narrower one over it, which leaves a rim
        // on both sides.
        for (HPEN layer : {edge, pen}) {
            SelectObject(dc, layer);
            for (size_t i = 0; i < line.points.size(); ++i) {
                int x = xOf(line.points[i].timeMs);
                int y = yOf(line.points[i].apm);
                if (i == 0)
                    MoveToEx(dc, x, y, nullptr);
                LineTo(dc, x, y);
            }
            // A line to its own starting point draws nothing, so a single point gets a stroke five
            // pixels wide.
            if (line.points.size() == 1) {
                int x = xOf(line.points[0].timeMs);
                int y = yOf(line.points[0].apm);
                LineBetween(dc, x - 2, y, x + 3, y);
            }
            LineBetween(dc, legendX, legendY + lineHeight / 2, legendX + 22, legendY + lineHeight / 2);
        }
        // A pen must not be selected when it is deleted, so the old one goes back first.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        Text(dc, legendX + 28, legendY, line.name);
        legendY += lineHeight + 4;
    }
    // Needed here as well: without any lines the axis pen is still selected.
    SelectObject(dc, oldPen);
    DeleteObject(edge);
    DeleteObject(grid);
    DeleteObject(axis);
    SelectObject(dc, oldFont);
}
