// tmux as a second, independent terminal for the screen tests: a private tmux server runs
// the program (or a shell) in a detached session; the test types with send-keys, resizes the
// window with resize-window and reads what a person sees with capture-pane and the pane's
// cursor. tmux has no wait primitive, so every wait polls against a deadline. tmux resets
// the scrolling region on a resize (libvterm does not), which is why the resize tests run
// here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessal::testing {

class TmuxScreen {
 public:
  struct Options {
    int rows = 25;
    int cols = 80;
    std::string lang = "C.UTF-8";
    // What runs in the pane: the program when empty, else these words (a shell, say).
    std::vector<std::string> command;
  };

  // Whether tmux can be run here at all.
  static bool available();

  explicit TmuxScreen(const Options& options);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Typing: text as typed (send-keys -l), or a key by tmux's name (Enter, C-t, Home).
  void type(std::string_view text);
  void key(const std::string& name);
  // Bytes as a terminal sends them, each as two hexadecimal digits ("1b 5b 48"): send-keys -H.
  void bytes(const std::vector<std::string>& hex);
  void resize(int cols, int rows);

  std::vector<std::string> rows() const;  // every row, trailing blanks dropped
  std::string row(int r) const;           // from 1
  struct Pos {
    int row;  // from 1
    int col;  // from 1
    friend bool operator==(const Pos&, const Pos&) = default;
  };
  Pos cursor() const;
  bool cursor_visible() const;
  // A pane variable through display -p, e.g. "#{scroll_region_lower}".
  std::string query(const std::string& format) const;
  // The process running in the pane.
  pid_t pane_pid() const;

  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
  bool wait_for_row(int r, std::string_view text) const;
  bool wait_for_text(std::string_view text) const;
  bool wait_for_cursor_shown(Pos at) const;

  // The whole pane, one row a line, for failure messages.
  std::string dump() const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  std::string dir_;
  std::string socket_;
  std::string lang_;
};

}  // namespace tessal::testing
