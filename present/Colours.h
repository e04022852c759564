// The game's player colours, shared by the dialog's chart and the page.
#pragma once

#include <cstdint>

struct PlayerRgb {
    uint8_t r, g, b;
};

// How many colours the game has (24 from 1.29 on).
const uint32_t kPlayerColourCount = 24;

// The colour of slot colour index `colour`; grey for one the game does not have.
PlayerRgb PlayerColourRgb(uint32_t colour);
// Its English name, "red", "blue", ...; "" for one the game does not have.
const char* PlayerColourName(uint32_t colour);
// "#ff0303": the colour as CSS writes it.
void PlayerColourHex(uint32_t colour, char text[8]);
