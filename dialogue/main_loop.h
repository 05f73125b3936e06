// The whole dialogue: the banner, the question for D, the search report, the yes/no
// question and the count between two time stamps, until D = 0 or a stop.
#pragma once

#include "dialogue/clock.h"
#include "console/console.h"

namespace tessal {

// Runs the dialogue on the console and returns the exit status: 0 after D = 0 and after the
// break, 1 after a fault stop.
int run_dialogue(Console& console, const Clock& clock);

}  // namespace tessal
