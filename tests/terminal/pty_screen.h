// A real pty with the program on its slave side and libvterm on the master side: the screen
// a person would see (the grid, the cursor, whether it shows, the beeps), the keys a terminal
// would send, and the terminal's modes once the program has ended. Also the ends only a pty
// can make: the terminal going away, standard output a pipe nobody reads.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "tests/program_texts.h"

namespace tessal::testing {

using namespace std::chrono_literals;

// Generous: CTest runs the tests in parallel, and CI machines are slower.
constexpr std::chrono::milliseconds deadline = 15s;
// A person's pause between two keys: longer than the gap below which the program takes keys
// for one burst (a paste), 75 ms.
constexpr std::chrono::milliseconds key_pause = 200ms;

struct Pos {
  int row;  // from 1
  int col;  // from 1
  friend bool operator==(const Pos&, const Pos&) = default;
};

class PtyScreen {
 public:
  struct Options {
    int rows = 25;
    int cols = 80;
    // Non-zero: the size the pty reports, where it is more than libvterm could hold; libvterm
    // stays at rows x cols and what lands past it is lost (read output() then).
    int reported_rows = 0;
    int reported_cols = 0;
    std::string lang = "C.UTF-8";
    std::string stdin_file{};   // non-empty: the program's standard input comes from this file
    std::string stdout_file{};  // non-empty: the program's standard output goes to this file
    bool controlling = true;          // the pty is the program's controlling terminal
    bool stdout_closed_pipe = false;  // standard output a pipe whose reader has gone
    bool ignore_sigpipe = false;      // the program inherits SIGPIPE ignored (else at its default)
    bool stderr_pipe = false;         // standard error to a pipe of its own (errors()), not the pty
    // Run in the program's process just before exec, after the options above: a test's own
    // environment, signal dispositions, standard input or output, or a late start.
    std::function<void()> in_child{};
  };

  PtyScreen() : PtyScreen(Options{}) {}
  explicit PtyScreen(const Options& options);
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Typing: bytes as the keyboard sends them, or a key as libvterm's keyboard encodes it.
  void type(std::string_view bytes);
  void key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void unichar(char32_t c, VTermModifier mod = VTERM_MOD_NONE);

  // Reads the program's output into the screen until `done` holds; false at the deadline.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = deadline);
  bool wait_for_row(int row, std::string_view text);  // the row reads exactly text
  bool wait_for_text(std::string_view text);           // some row contains text
  bool wait_for_cursor(Pos at);
  bool wait_for_cursor_shown(Pos at);  // at the place, and shown: the program waits for a key
  // The program waits for a key with nothing left to read (in poll() with no time limit), and
  // has waited a person's pause (key_pause): a key typed now arrives on its own, not together
  // with the keys before it, nor in one burst with them.
  bool wait_for_idle();

  // Row r as UTF-8, a wide character once, trailing blanks dropped.
  std::string row(int r) const;
  // The whole screen, one row a line, for failure messages.
  std::string dump() const;
  Pos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cell_width(Pos at) const;
  bool reverse_video(Pos at) const;
  int bells() const { return bells_; }
  // How often the screen changed while the cursor was shown.
  int changes_with_cursor_shown() const { return changes_with_cursor_shown_; }
  int rows() const { return rows_; }
  // Every byte the program has written on the terminal so far, as written.
  const std::string& output() const { return output_; }
  pid_t pid() const { return child_; }

  // Sends a signal to the program; waits until a stop signal has stopped it.
  void signal(int sig);
  bool wait_stopped();
  // Whether the program has ended, without waiting.
  bool ended();
  // Waits for the program's end (still reading its output) and returns its wait status.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = deadline);
  // Presses `bytes` until the program ends, as a person does when a key seems to be lost: the
  // key prompt drops the keys typed during its pause.
  std::optional<int> press_until_exit(std::string_view bytes);

  // The slave side's modes now, and as they were before the program started.
  termios modes() const;
  const termios& modes_before() const { return modes_before_; }
  // The terminal takes a new size (the program gets SIGWINCH): libvterm and the pty both, or
  // the pty alone when reported_only.
  void resize(int rows, int cols, bool reported_only = false);
  // Sets the modes as a shell does when a job has stopped.
  void set_modes(const termios& t);
  // Writes on the terminal as the shell would after the program, through the slave side.
  void write_as_shell(std::string_view bytes);
  // The terminal goes away: its master side is closed (the screen stays as it was).
  void close_terminal();
  // What the program has written on standard error so far (with stderr_pipe).
  std::string errors();

 private:
  static int on_damage(VTermRect rect, void* user);
  static int on_termprop(VTermProp prop, VTermValue* val, void* user);
  static int on_bell(void* user);
  static void on_output(const char* bytes, size_t len, void* user);

  bool pump(int wait_ms);  // false once nothing came within wait_ms

  int rows_;
  int cols_;
  int master_ = -1;
  int slave_ = -1;
  int errors_ = -1;
  std::string errors_read_;
  std::string output_;
  pid_t child_ = -1;
  std::optional<int> status_;
  termios modes_before_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool watching_ = false;
  int bells_ = 0;
  int changes_with_cursor_shown_ = 0;
};

// The terminal modes as one line of text, so that two of them compare with a readable diff.
std::string describe(const termios& t);

// ---- what the tests share ----

// The program's texts as they read on the screen (UTF-8).
inline const std::string retry = "再入力してください";
inline const std::string key_prompt = "何かキーを押してください";

// The program started, its first prompt on the screen and the cursor after it, shown: the
// program waits for a line (keys typed before it would be lost). A fatal failure otherwise.
void wait_for_first_prompt(PtyScreen& s);

// Wait statuses.
bool exited(int status, int code);
bool killed(int status, int sig);
// A crash: a signal of a fault (a sanitizer report ends in SIGABRT) or a core dump; "" if none.
std::string crash_in(int status);

// A file that disappears with the test, made with the given content.
class TempFile {
 public:
  explicit TempFile(std::string_view content = {}) {
    char name[] = "/tmp/tessal-screen-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::string content() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace tessal::testing
