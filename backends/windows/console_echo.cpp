// The typed line echoed on the console while the output is redirected: written with the
// console's cell calls from the place the cursor stood when the line began, within that row.
#include "backends/windows/console_echo.h"

#include <algorithm>
#include <string>

#include "backends/windows/console_text.h"
#include "console/line_editor.h"
#include "console/sjis.h"

namespace tessal {

void EchoingConsoleDisplay::edit_begin() {
  out_.edit_begin();
  start_ = console_.cursor_place();
  shown_ = 0;
}

void EchoingConsoleDisplay::show(std::string_view sjis, std::size_t cursor) {
  // A byte of Shift-JIS is a column: a double-byte character takes two.
  const auto room = static_cast<std::size_t>(std::max(console_.size().cols - start_.col + 1, 1));
  std::size_t first = 0;
  if (sjis.size() >= room && cursor + 1 > room) {
    first = cursor + 1 - room;
    // Never from the middle of a character.
    for (std::size_t i = 0; i < sjis.size(); i += sjis::char_size(sjis, i))
      if (i >= first) {
        first = i;
        break;
      }
  }
  // Whole characters only, as many as fit.
  std::size_t end = first;
  while (end < sjis.size() && end + sjis::char_size(sjis, end) - first <= room) end += sjis::char_size(sjis, end);
  const std::string_view part = sjis.substr(first, end - first);
  std::string bytes = code_page_text(part, code_page_);
  const int columns = static_cast<int>(part.size());
  if (columns < shown_) bytes.append(static_cast<std::size_t>(shown_ - columns), ' ');
  console_.put(start_, bytes);
  shown_ = columns;
  const int at = start_.col + static_cast<int>(std::min(cursor - first, room - 1));
  console_.cursor(true, ScreenPlace{start_.row, at});
}

void EchoingConsoleDisplay::edit_show(const LineEditor& editor) { show(editor.text(), editor.cursor()); }

void EchoingConsoleDisplay::edit_finish(const LineEditor& editor) {
  console_.put(start_, std::string(static_cast<std::size_t>(shown_), ' '));
  console_.cursor(true, start_);
  shown_ = 0;
  out_.edit_finish(editor);
}

}  // namespace tessal
