/*
 * One constant table ties each format range to its header parser, block table and action sets, and
 * the lookups below scan it by range. They return references or values from static storage, so a
 * row stays valid while the program runs.
 */
#include "Readings.h"

#include "blocks/BlockTables.h"
#include "header/ClassicGameHeader.h"
#include "header/VersionedGameHeader.h"

namespace {

using S = ActionSet;

// Only the Reforged row holds two different action sets, so the renumbered flag changes nothing
// for the others.
const Reading kReadings[] = {
    {FormatRange::Classic, "classic", ParseGameHeader, &kClassicBlocks, S::Classic, S::Classic, false},
    {FormatRange::Early, "1.00-1.02", ParseVersionedGameHeader, &kEarlyBlocks, S::Early, S::Early, true},
    {FormatRange::Patch107, "1.07-1.12", ParseVersionedGameHeader, &kLaterBlocks, S::Patch107, S::Patch107, true},
    {FormatRange::Patch113, "1.13-1.14", ParseVersionedGameHeader, &kLaterBlocks, S::Patch113, S::Patch113, true},
    {FormatRange::Patch114b, "1.14b-1.31", ParseVersionedGameHeader, &kLaterBlocks, S::Patch114b, S::Patch114b, true},
    {FormatRange::Reforged, "Reforged", ParseVersionedGameHeader, &kLaterBlocks, S::Reforged, S::Renumbered, true},
};

}  // namespace

const Reading& ReadingOf(FormatRange range)
{
    for (const Reading& reading : kReadings)
        if (reading.range == range)
            return reading;
    // A range without a row falls back here, so Classic must stay first.
    return kReadings[0];
}

ActionSet ActionSetOf(const ReplayFormat& format, bool renumbered)
{
    const Reading& reading = ReadingOf(format.range);
    return renumbered ? reading.renumbered : reading.actions;
}

const char* FormatRangeName(FormatRange range)
{
    return ReadingOf(range).name;
}
