// The fault report, the break, and the key prompt that follows either at the terminal.
#include "dialogue/fault.h"

#include <string>

#include "dialogue/messages.h"

namespace tessal {

namespace {

constexpr std::string_view module_name = "TESSAL  ";  // 8 characters

std::string_view site_address(FaultSite site) {
  switch (site) {
    case FaultSite::input_end: return "0E3A:04C2";
    case FaultSite::bound_root: return "0E3A:1D7E";
  }
  return "0E3A:0000";
}

// Only when the terminal is at both ends: the prompt, typed-ahead keys dropped, one key.
void key_prompt_if_interactive(Console& console) {
  if (!console.interactive()) return;
  console.display.end_line();
  console.display.print_text(key_prompt);
  console.keys.discard_typeahead();
  console.keys.wait_any_key();
  console.display.end_line();
}

}  // namespace

std::string module_line(FaultSite site) {
  return "module=" + std::string(module_name) + " at address " + std::string(site_address(site));
}

void fault_stop(Console& console, NumberedError error, FaultSite site) {
  Display& out = console.display;
  out.end_line();
  out.print_text(numbered_message(error));
  out.end_line();
  out.print_text(module_line(site));
  out.end_line();
  key_prompt_if_interactive(console);
  throw ProgramEnd{ExitStatus::failure};
}

void break_stop(Console& console) {
  console.keys.discard_typeahead();
  console.display.print_text("*Break*");
  key_prompt_if_interactive(console);
  throw ProgramEnd{ExitStatus::success};
}

}  // namespace tessal
