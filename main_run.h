// The dialogue's run as each platform's main file ends it, once the console is wired: the
// failures that end it early (the console or the output gone, the clock unreadable, a count
// without memory) said on standard error with status 1 after the console is given back, and
// what is still buffered for redirected output sent, its loss a failure too.
#pragma once

#include <iostream>
#include <new>
#include <optional>
#include <system_error>

#include "backends/common/stream_console.h"
#include "console/console.h"
#include "dialogue/clock.h"
#include "dialogue/main_loop.h"

namespace tessal {

// leave(): gives the console back before a message goes to standard error.
template <class Leave>
int run_wired_dialogue(Console& console, const Clock& clock, std::optional<StreamDisplay>& stream_display,
                       Leave leave) {
  int status;
  try {
    status = run_dialogue(console, clock);
  } catch (const std::system_error& e) {  // the console or the output went away, or the clock
    leave();
    std::cerr << "tessal: " << e.what() << '\n';
    status = 1;
  } catch (const std::bad_alloc&) {  // even a count on one thread could not get its memory
    leave();
    std::cerr << "tessal: not enough memory\n";
    status = 1;
  }
  if (stream_display) {
    if (const std::error_code error = stream_display->flush(); error && status == 0) {
      std::cerr << "tessal: writing the output: " << error.message() << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace tessal
