// The two stops besides the normal end: the fault stop with its numbered message and the
// break (Ctrl-C in a line). Both report, ask for a key when the terminal is at both ends,
// and end the dialogue by throwing ProgramEnd, which only run_dialogue catches.
#pragma once

#include <string_view>

#include "console/console.h"
#include "dialogue/messages.h"

namespace tessal {

// How the dialogue ended, as the process's exit status: a success after D = 0 and after the
// break, a failure after a fault stop.
enum class ExitStatus : int { success = 0, failure = 1 };

struct ProgramEnd {
  ExitStatus status;
};

// The places in the program where a fault can arise, each with the fixed location the fault
// report names, so that transcripts repeat from run to run and build to build.
enum class FaultSite {
  input_end,   // the input ended while a line was read
  bound_root,  // the square root in the bound of the count
};

// "module=TESSAL   at address XXXX:XXXX" for the site.
std::string module_line(FaultSite site);

// Reports the fault `error` and ends the program with status 1.
[[noreturn]] void fault_stop(Console& console, NumberedError error, FaultSite site);

// Writes "*Break*" at the cursor (the editor has been moved to the end of the text) and ends
// the program with status 0.
[[noreturn]] void break_stop(Console& console);

}  // namespace tessal
