// The byte layout of every action of a command block, in each action set
// (ReplayFormat.h): how many bytes an action takes, so that a command block can be
// walked action by action. Lengths below count the payload behind the id byte.
//
//   id        Early  107  113  114b  Reforged  Renumbered
//   01 02 04 05   0    0    0    0     0        0        pause, resume, speed
//   03            1    1    1    1     1        1
//   06            s    s    s    s     s        s        save game (s: text)
//   07            4    4    4    4     4        4
//   10            5   13   14   14    14       14        ability (flags, order, ...)
//   11 12 13     +8 each from 10: 13/21/22, 21/29/30, 29/37/38
//   14           34   42   43   43    43       43
//   15           42   50   51   51    51       51
//   16 17      3+8k  (k: u16 at payload + 1)                selection, group
//   18            2 in all
//   19            1    1    1   12    12       12        subgroup
//   1A            9    9    9    0     0        0
//   1B            9 in all; 1C 8 8 8 9 9 9; 1D 5 5 5 8 8 8; 1E - - - 5 5 5
//   20 22-26 29-2C 2F-32  0; 21 8; 27 28 2D 5; 2E 4         cheats
//   50 5, 51 9, 60 8+s, 61 0 in all
//   62            8   12 ...                                scenario trigger
//   63 64         8 in all
//   65            0    8 ...;  66 0 in all;  67 12  0 ...;  68 16  12 ...
//   69           16 in all;  6A  -  16 ...
//   6B 6C 6D      -  3s+4 ...;  6E - unit ...;  70-73 - 3s ...;  75 - 1 ...
//   76            -    -    -    -    10       10
//   77            -  12+t 12+t 12+t 12+t      2s+4       (t: u32 at payload + 8)
//   78            -    -    -    -   2s+4     16+s
//   79            -    -    -    -   16+s      20
//   7A            -   20   20   20    20       16
//   7B            -    -    -    -    16        -
//   92 94         -    4    4    4     4        4
#pragma once

#include <cstdint>

#include "ReplayFormat.h"

// Bytes of the action at action[0] (its id included), or -1 when the id has no
// layout in the set or the action runs past available.
int32_t ActionLength(ActionSet set, const unsigned char* action, int32_t available);

// Whether the actions of a command block, actions[0, length), walk to exactly
// their end.
bool WalkActions(ActionSet set, const unsigned char* actions, int32_t length);
