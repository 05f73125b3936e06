// The pty harness: openpty, the program exec'd on the slave side (as its controlling terminal
// unless told otherwise), libvterm fed from the master side. The harness keeps the slave side
// open so that the terminal's modes can still be read after the program has ended.
#include "pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessal::testing {

namespace {

// Encodes one code point as one to four UTF-8 bytes: the lead byte carries the length and the top
// bits, each later byte six more bits. U+FF11 takes the three-byte branch and gives EF BC 91.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A write to a terminal may take only part of the bytes, so the rest is offered again until
// nothing is left. An interrupted write is retried; any other failure throws, so a test cannot go
// on with half its keys sent.
void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to the pty failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// ---- start and end ----

PtyScreen::PtyScreen(const Options& options) : rows_(options.rows), cols_(options.cols) {
  // The size the kernel reports to the program may differ from the emulator's own: a reported
  // value of 0 means the same as rows_ or cols_, while libvterm is created with rows_ and cols_
  // either way.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.reported_rows ? options.reported_rows : rows_);
  size.ws_col = static_cast<unsigned short>(options.reported_cols ? options.reported_cols : cols_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  // Read before the fork, so nothing the program does can already be in the modes that later ones
  // are compared with.
  tcgetattr(slave_, &modes_before_);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to this table and uses it long after the constructor
  // has returned.
  static const VTermScreenCallbacks callbacks = {
      .damage = on_damage, .moverect = nullptr, .movecursor = nullptr, .settermprop = on_termprop,
      .bell = on_bell, .resize = nullptr, .sb_pushline = nullptr, .sb_popline = nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  // Set only after the reset, so that changes the reset itself reports are not counted in
  // on_damage.
  watching_ = true;

  int err[2] = {-1, -1}, out[2] = {-1, -1};
  if ((options.stderr_pipe && pipe(err) != 0) || (options.stdout_closed_pipe && pipe(out) != 0))
    throw std::runtime_error("pipe failed");

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // TIOCSCTTY needs a session leader without a controlling terminal, hence setsid first.
    if (options.controlling) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
    }
    int in = slave_;
    int stdout_fd = slave_;
    if (!options.stdin_file.empty()) in = open(options.stdin_file.c_str(), O_RDONLY);
    if (!options.stdout_file.empty()) stdout_fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.stdout_closed_pipe) stdout_fd = out[1];
    dup2(in, 0);
    dup2(stdout_fd, 1);
    dup2(options.stderr_pipe ? err[1] : slave_, 2);
    // The standard streams are in place by now, so the originals can go. The test for fd > 2
    // spares those streams and skips the -1 of pipes not made. The child's copy of master_ must be
    // closed too, or close_terminal in the parent would not hang up the terminal.
    for (int fd : {master_, slave_, in, stdout_fd, err[0], err[1], out[0], out[1]})
      if (fd > 2) close(fd);
    ::signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    // Both would override LANG, so the locale of whoever runs the tests would win over
    // options.lang.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", options.lang.c_str(), 1);
    setenv("TERM", "xterm", 1);
    // Runs last before the exec, with streams and environment already set, so a test can replace
    // any of them, TERM or a standard stream for example.
    if (options.in_child) options.in_child();
    execl(TESSAL_BINARY, TESSAL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (options.stderr_pipe) {
    close(err[1]);
    errors_ = err[0];
    // Non-blocking, so that errors() can take what is there and return while the program still
    // runs.
    fcntl(errors_, F_SETFL, O_NONBLOCK);
  }
  if (options.stdout_closed_pipe) {
    close(out[1]);
    close(out[0]);  // nobody reads: the program's first write meets a closed pipe
  }
}

PtyScreen::~PtyScreen() {
  // Once a status has been collected the pid may belong to another process, so only a child not
  // yet reaped is killed.
  if (child_ > 0 && !status_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (vt_) vterm_free(vt_);
  for (int fd : {master_, slave_, errors_})
    if (fd >= 0) close(fd);
}

void PtyScreen::signal(int sig) { kill(child_, sig); }

// Reaps the child at most once and keeps its status; later calls answer from status_ without
// asking the kernel again.
bool PtyScreen::ended() {
  int status = 0;
  if (!status_ && waitpid(child_, &status, WNOHANG) == child_) status_ = status;
  return status_.has_value();
}

// Blocks without a time limit and reads nothing from the terminal meanwhile. A child that ends
// instead of stopping gives false.
bool PtyScreen::wait_stopped() {
  int status = 0;
  return waitpid(child_, &status, WUNTRACED) == child_ && WIFSTOPPED(status);
}

// The terminal is read while waiting, since a program blocked on a full terminal buffer could
// never exit.
std::optional<int> PtyScreen::wait_exit(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ended()) {
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    pump(20);
  }
  // The harness holds the slave side open, so no end of file marks the last output; 50 ms of
  // silence does.
  while (pump(50)) {
  }
  return status_;
}

// Sends the bytes again about every second until the program ends, so they must do no harm when
// they arrive more than once.
std::optional<int> PtyScreen::press_until_exit(std::string_view bytes) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    type(bytes);
    if (auto status = wait_exit(1s)) return status;
  }
  return std::nullopt;
}

termios PtyScreen::modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

// The emulator changes size before the kernel is told, because TIOCSWINSZ sends SIGWINCH and the
// redraw that follows must land on the new size. With reported_only the emulator keeps its old
// size.
void PtyScreen::resize(int rows, int cols, bool reported_only) {
  if (!reported_only) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyScreen::set_modes(const termios& t) { tcsetattr(slave_, TCSANOW, &t); }

// Writing to the slave side sends the bytes through the terminal's current output processing, as
// another program's output would go. Nothing reads the master until the write returns, so the text
// must fit in the terminal's buffer.
void PtyScreen::write_as_shell(std::string_view bytes) {
  write_fully(slave_, bytes);
  while (pump(100)) {
  }
}

// The -1 makes pump only wait and keeps the destructor from closing the descriptor twice.
void PtyScreen::close_terminal() {
  close(master_);
  master_ = -1;
}

// Returns everything read since the start, not just what is new.
std::string PtyScreen::errors() {
  char buf[4096];
  for (ssize_t n; errors_ >= 0 && (n = read(errors_, buf, sizeof buf)) > 0;)
    errors_read_.append(buf, static_cast<std::size_t>(n));
  return errors_read_;
}

// ---- keys ----

void PtyScreen::type(std::string_view bytes) { write_fully(master_, bytes); }

// libvterm chooses the bytes, following the key modes the program has set, and hands them to
// on_output; type() sends its bytes unchanged.
void PtyScreen::key(VTermKey key, VTermModifier mod) { vterm_keyboard_key(vt_, key, mod); }

void PtyScreen::unichar(char32_t c, VTermModifier mod) { vterm_keyboard_unichar(vt_, c, mod); }

void PtyScreen::on_output(const char* bytes, size_t len, void* user) {
  write_fully(static_cast<PtyScreen*>(user)->master_, std::string_view(bytes, len));
}

// ---- reading the screen ----

bool PtyScreen::pump(int wait_ms) {
  if (master_ < 0) {  // the terminal is gone: only the wait
    poll(nullptr, 0, wait_ms);
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  // The raw bytes are kept as well, for tests that look for sequences or encodings the screen does
  // not show.
  output_.append(buf, static_cast<std::size_t>(n));
  // The damage, bell and cursor callbacks run inside this call, so their counters are current when
  // pump returns.
  vterm_input_write(vt_, buf, static_cast<size_t>(n));
  return true;
}

// The condition is tested before the clock and after each pump, so one that already holds succeeds
// without reading. A pump returns as soon as bytes arrive, or after 20 ms.
bool PtyScreen::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump(20);
  }
  return true;
}

// Idle means blocked in a poll without a timeout. The kernel's file gives the system call number
// and its arguments in hex; for a running process it lacks these fields, so the read fails and the
// wait goes on. A timed poll does not count: 150 ms would show as 0x96. The numbers are those of
// x86-64.
bool PtyScreen::wait_for_idle() {
  const std::string file = "/proc/" + std::to_string(child_) + "/syscall";
  const bool idle = wait_until([&] {
    std::ifstream in(file);
    std::string number, fds, nfds, timeout;
    if (!(in >> number >> fds >> nfds >> timeout)) return false;
    return (number == "7" && timeout == "0xffffffff") ||  // poll(..., -1)
           (number == "271" && timeout == "0x0");         // ppoll(..., NULL, ...)
  });
  if (idle) wait_until([] { return false; }, key_pause);  // the pause, the screen still read
  return idle;
}

// row() drops trailing blanks, so the text must have none: "D=?" matches the prompt, "D=? " never
// would.
bool PtyScreen::wait_for_row(int r, std::string_view text) {
  return wait_until([&] { return row(r) == text; });
}

bool PtyScreen::wait_for_text(std::string_view text) {
  return wait_until([&] {
    for (int r = 1; r <= rows_; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  });
}

bool PtyScreen::wait_for_cursor(Pos at) {
  return wait_until([&] { return cursor() == at; });
}

// Unlike wait_for_cursor, this ignores a position the cursor passes while hidden.
bool PtyScreen::wait_for_cursor_shown(Pos at) {
  return wait_until([&] { return cursor() == at && cursor_visible_; });
}

// Rows count from 1 here and from 0 in libvterm. A cell never written reads as a blank, and blanks
// at the end are dropped, so an untouched row is the empty string.
std::string PtyScreen::row(int r) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
    if (cell.chars[0] == 0xFFFFFFFFu) continue;  // the right half of a wide character
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    // A cell can hold a base character followed by combining ones.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) append_utf8(out, cell.chars[i]);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string PtyScreen::dump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += (r < 10 ? " " : "") + std::to_string(r) + "|" + row(r) + "\n";
  const Pos at = cursor();
  out += "cursor " + std::to_string(at.row) + "," + std::to_string(at.col) + (cursor_visible_ ? " shown" : " hidden");
  return out;
}

// Converts libvterm's zero-based position: its row 3, column 4 is {4, 5} here.
Pos PtyScreen::cursor() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return Pos{p.row + 1, p.col + 1};
}

int PtyScreen::cell_width(Pos at) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{at.row - 1, at.col - 1}, &cell);
  return cell.width;
}

bool PtyScreen::reverse_video(Pos at) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{at.row - 1, at.col - 1}, &cell);
  return cell.attrs.reverse;
}

int PtyScreen::on_damage(VTermRect, void* user) {
  auto* self = static_cast<PtyScreen*>(user);
  if (self->watching_ && self->cursor_visible_) ++self->changes_with_cursor_shown_;
  return 1;
}

int PtyScreen::on_termprop(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtyScreen*>(user)->cursor_visible_ = val->boolean;
  return 1;
}

int PtyScreen::on_bell(void* user) {
  ++static_cast<PtyScreen*>(user)->bells_;
  return 1;
}

// Text rather than a struct comparison, so that a failed test prints both sets of modes. The line
// speeds are left out.
std::string describe(const termios& t) {
  std::ostringstream s;
  s << std::hex << "iflag " << t.c_iflag << " oflag " << t.c_oflag << " cflag " << t.c_cflag
    << " lflag " << t.c_lflag << " cc";
  for (cc_t c : t.c_cc) s << ' ' << static_cast<int>(c);
  return s.str();
}

// ---- what the tests share ----

void wait_for_first_prompt(PtyScreen& s) {
  // Column 5 because the prompt ends in a blank, which row() has trimmed.
  ASSERT_TRUE(s.wait_for_row(4, "D=?") && s.wait_for_cursor_shown({4, 5})) << s.dump();
}

bool exited(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool killed(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

// An empty result means no crash. A core dump counts whatever the signal; without one, only the
// signals listed below do, so a plain SIGTERM or SIGKILL gives an empty string, as does any exit
// status.
std::string crash_in(int status) {
  if (!WIFSIGNALED(status)) return "";
  if (WCOREDUMP(status)) return "a core dump";
  const int sig = WTERMSIG(status);
  for (int bad : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP})
    if (sig == bad) return std::string("killed by ") + strsignal(sig);
  return "";
}

}  // namespace tessal::testing
