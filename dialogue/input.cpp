// The questions and the line they read: every key goes through the line editor, the display
// draws the line, and a refused line is answered with the refusal texts.
#include "dialogue/input.h"

#include <cmath>

#include "dialogue/conversion.h"
#include "dialogue/fault.h"
#include "console/line_editor.h"
#include "dialogue/messages.h"

namespace tessal {

std::string read_line(Console& console) {
  Display& out = console.display;
  LineEditor editor;
  out.edit_begin();
  out.edit_show(editor);
  bool rang = false;  // a burst of keys read together (a paste) rings at most once
  for (;;) {
    const auto key = console.keys.read_key();
    if (!console.keys.typed_with_previous()) rang = false;
    if (!key) {
      out.edit_finish(editor);
      fault_stop(console, NumberedError::end_of_input, FaultSite::input_end);
    }
    switch (editor.apply(*key)) {
      case LineEditor::Outcome::editing:
        out.edit_show(editor);
        break;
      case LineEditor::Outcome::beep:
        if (!rang) out.beep();
        rang = true;
        out.edit_show(editor);  // a TAB may have filled the line before it was refused
        break;
      case LineEditor::Outcome::toggle_legend:
        out.toggle_legend();
        out.edit_show(editor);
        break;
      case LineEditor::Outcome::enter:
        out.edit_finish(editor);
        out.end_line();
        return std::string(editor.text());
      case LineEditor::Outcome::break_key:
        editor.cursor_to_end();
        out.edit_finish(editor);
        break_stop(console);
    }
  }
}

namespace {

void ask(Console& console, std::string_view prompt) {
  console.display.print_text(prompt);
  console.display.print_text("? ");
}

// The line has been ended: an empty row, the error's message if there is one, the refusal.
void refuse(Display& out, std::optional<NumberedError> error) {
  out.end_line();
  if (error) {
    out.print_text(numbered_message(*error));
    out.end_line();
  }
  out.print_text(retry_message);
  out.end_line();
}

}  // namespace

double input_number(Console& console, std::string_view prompt, double limit) {
  for (;;) {
    ask(console, prompt);
    auto result = convert_number(read_line(console));
    if (result.value && std::fabs(*result.value) > limit)
      result = {std::nullopt, NumberedError::argument_out_of_range};
    if (result.value) return *result.value;
    refuse(console.display, result.error);
  }
}

std::string input_text(Console& console, std::string_view prompt) {
  for (;;) {
    ask(console, prompt);
    auto result = convert_text(read_line(console));
    if (result.value) return std::move(*result.value);
    refuse(console.display, result.error);
  }
}

}  // namespace tessal
