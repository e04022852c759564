/*
 * Looks up a player colour by slot index in one fixed table, as RGB, name or CSS text. The CSS
 * form goes through the RGB lookup, so both fall back to the same grey.
 */
#include "Colours.h"

#include <cstdio>

namespace {

// A row's position in the table is its colour index, so rows must not be reordered.
struct NamedColour {
    PlayerRgb rgb;
    const char* name;
};

// The game's player colours; 12-23 from 1.29 on.
const NamedColour kColours[kPlayerColourCount] = {
    {{255, 3, 3}, "red"},
    {{0, 66, 255}, "blue"},
    {{28, 230, 185}, "teal"},
    {{84, 0, 129}, "purple"},
    {{255, 252, 1}, "yellow"},
    {{254, 138, 14}, "orange"},
    {{32, 192, 0}, "green"},
    {{229, 91, 176}, "pink"},
    {{149, 150, 151}, "gray"},
    {{126, 191, 241}, "light blue"},
    {{16, 98, 70}, "dark green"},
    {{78, 42, 4}, "brown"},
    {{155, 0, 0}, "maroon"},
    {{0, 0, 195}, "navy"},
    {{0, 234, 255}, "turquoise"},
    {{190, 0, 254}, "violet"},
    {{235, 205, 135}, "wheat"},
    {{248, 164, 139}, "peach"},
    {{191, 255, 128}, "mint"},
    {{220, 185, 235}, "lavender"},
    {{40, 40, 40}, "coal"},
    {{235, 240, 255}, "snow"},
    {{0, 120, 30}, "emerald"},
    {{164, 111, 51}, "peanut"},
};

}  // namespace

PlayerRgb PlayerColourRgb(uint32_t colour)
{
    return colour < kPlayerColourCount ? kColours[colour].rgb : PlayerRgb{128, 128, 128};
}

const char* PlayerColourName(uint32_t colour)
{
    return colour < kPlayerColourCount ? kColours[colour].name : "";
}

void PlayerColourHex(uint32_t colour, char text[8])
{
    PlayerRgb rgb = PlayerColourRgb(colour);
    // Two digits a channel keep the length fixed: seven characters and the terminator fill the 8
    // bytes. Index 5 (254, 138, 14) gives "#fe8a0e", index 24 "#808080".
    snprintf(text, 8, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
}
