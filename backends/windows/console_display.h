// The program's screen in the Windows console. The model (ScreenModel) keeps what the program
// means to show; each change draws the difference between the model's view and what the
// console shows, through a ConsoleOutput: with escape sequences (VtScreen) where the console
// has virtual-terminal processing, else row by row through the console's cell calls. A size
// change of the console's window redraws the whole screen from the model, as on a terminal.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/common/screen_model.h"
#include "backends/common/vt_screen.h"
#include "console/console.h"

namespace tessal {

// The console's screen: the real one (win32_console.h), or a test's record of what would be
// drawn. Rows and columns count from 1 within the console's window.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;

  struct Size {
    int rows;
    int cols;
  };
  // The window's size now.
  virtual Size size() = 0;
  // Bytes in the output code page, escape sequences among them where the console takes them.
  // A console that is gone throws std::system_error.
  virtual void write(std::string_view bytes) = 0;

  // ---- the console's cell calls, where it takes no escape sequences ----
  // A whole row: the bytes from column 1 on (in the output code page), the rest blanked; the
  // columns in reverse video given as runs [first, last].
  using Runs = std::vector<std::pair<int, int>>;
  virtual void put_row(int row, std::string_view bytes, const Runs& reverse) = 0;
  // Bytes at a place, the rest of the row as it was.
  virtual void put(ScreenPlace at, std::string_view bytes) = 0;
  virtual void cursor(bool visible, ScreenPlace at) = 0;
  // Where the console's cursor stands now.
  virtual ScreenPlace cursor_place() = 0;
  virtual void beep() = 0;
};

// What ends the screen, from the one restore path; the console's control handler calls it too,
// from a thread of its own.
class ScreenLeave {
 public:
  virtual void leave_screen() noexcept = 0;

 protected:
  ~ScreenLeave() = default;
};

class ConsoleDisplay : public Display, public ScreenLeave {
 public:
  enum class Drawing { escapes, cell_calls };

  // Sets the screen up (with escapes: the scroll window, auto-wrap off, the cursor hidden;
  // the cursor stays where it was and nothing is cleared). Texts go out in code_page.
  ConsoleDisplay(ConsoleOutput& out, unsigned code_page, Drawing drawing);

  void print_text(std::string_view sjis) override;
  void end_line() override;
  void clear_screen() override;
  void beep() override;
  void edit_begin() override;
  void edit_show(const LineEditor& editor) override;
  void edit_finish(const LineEditor& editor) override;
  void toggle_legend() override;
  bool is_terminal() const override { return true; }

  // A record said the console's size changed: the size is read again, and a new one drawn
  // whole from the model.
  void resized();

  // The bottom rows blanked, the window and auto-wrap reset, the cursor shown where the
  // program's cursor stood. Only the first call does anything.
  void leave_screen() noexcept override;

 private:
  void draw();
  void draw_cells(const TerminalFrame& want);
  std::string text(std::string_view sjis) const;

  ConsoleOutput& out_;
  unsigned code_page_;
  Drawing drawing_;
  ConsoleOutput::Size size_;
  ScreenModel model_;
  VtScreen vt_;
  // What the console shows, for the cell calls; unknown until the first draw.
  TerminalFrame shown_;
  bool shown_known_ = false;
  bool cursor_shown_ = true;  // the console shows its cursor when the program starts
  ScreenPlace cursor_at_{0, 0};

  // For the control handler: where an end leaves the cursor, and the first of the bottom rows.
  std::atomic<int> end_place_{1 << 16 | 1};  // row << 16 | column
  std::atomic<int> bottom_row_{25};
  std::atomic<bool> left_{false};
};

// The console's window size as the screen takes it: at least the bottom row and one row to
// scroll, and one column; 25 x 80 for a console that reports nothing.
ConsoleOutput::Size usable_size(ConsoleOutput::Size reported);

}  // namespace tessal
