// How many cores this process may run on: its affinity (a `taskset`, a
// container's CPU set), not the machine's count, so threads never outnumber them.
#pragma once

// At least 1.
unsigned UsableCores();
