// The tmux harness: every command is a tmux client run with fork and exec on a private
// socket in a temporary directory, its standard output read back through a pipe.
#include "tmux_screen.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tessal::testing {

namespace {

// Runs argv with LANG set and returns its standard output; throws when it cannot be run.
std::string run(const std::vector<std::string>& argv, const std::string& lang, int* status_out = nullptr) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard output becomes the pipe's write end; both originals are then closed, so the client
    // holds the pipe only as descriptor 1.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // LC_ALL and LC_CTYPE take precedence over LANG, so they must go for lang to decide the
    // character set.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("TMUX");
    setenv("LANG", lang.c_str(), 1);
    execvp(args[0], args.data());
    // Reached only when execvp fails: the caller sees empty output, and exit status 127 if it
    // passed status_out.
    _exit(127);
  }
  // While the parent still held the write end, read() would never return 0 and the loop below
  // would not finish.
  close(out[1]);
  std::string text;
  char buf[4096];
  // Read to the end before waitpid: a client with more output than the pipe holds would block in
  // write and never exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (status_out) *status_out = status;
  return text;
}

}  // namespace

bool TmuxScreen::available() {
  int status = 0;
  run({"tmux", "-V"}, "C.UTF-8", &status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TmuxScreen::TmuxScreen(const Options& options) : lang_(options.lang) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char dir[] = "/tmp/tessal-tmux-XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  dir_ = dir;
  socket_ = dir_ + "/socket";
  // Detached (-d), so no terminal is needed here; "t" is the session name that later commands give
  // as their target.
  std::vector<std::string> args = {"new-session", "-d", "-s", "t", "-x", std::to_string(options.cols),
                                   "-y", std::to_string(options.rows)};
  if (options.command.empty()) {
    args.push_back(TESSAL_BINARY);
  } else {
    args.insert(args.end(), options.command.begin(), options.command.end());
  }
  // This comes first because it starts the server that the option commands talk to.
  tmux(args);
  // The pane keeps its size whatever clients come and go; the first program's exit leaves
  // the pane to be read.
  tmux({"set-option", "-g", "remain-on-exit", "on"});
  tmux({"set-window-option", "-g", "window-size", "manual"});
}

TmuxScreen::~TmuxScreen() {
  // run() throws when pipe or fork fails, and an exception must not leave a destructor. The server
  // is stopped before the directory with its socket is removed.
  try {
    tmux({"kill-server"});
  } catch (...) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TmuxScreen::tmux(const std::vector<std::string>& args) const {
  // -S selects this object's own server, and -f /dev/null keeps the user's tmux configuration out.
  // The exit status is dropped, so a failed command just looks like one with little or no output.
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, lang_);
}

// ---- typing and resizing ----

void TmuxScreen::type(std::string_view text) { tmux({"send-keys", "-t", "t", "-l", std::string(text)}); }

// Without the -l that type() passes, tmux looks the word up as a key name: "Enter" is the key, not
// five letters.
void TmuxScreen::key(const std::string& name) { tmux({"send-keys", "-t", "t", name}); }

void TmuxScreen::bytes(const std::vector<std::string>& hex) {
  // With -H each element is one hexadecimal character code, such as "1b" for Escape.
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  args.insert(args.end(), hex.begin(), hex.end());
  tmux(args);
}

void TmuxScreen::resize(int cols, int rows) {
  tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

// ---- reading ----

std::vector<std::string> TmuxScreen::rows() const {
  std::vector<std::string> out;
  std::istringstream in(tmux({"capture-pane", "-t", "t", "-p"}));
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blank lines are kept as empty strings, so that index r - 1 stays screen row r.
    out.push_back(line);
  }
  return out;
}

std::string TmuxScreen::row(int r) const {
  const auto all = rows();
  // Rows count from 1; one outside the capture reads as "", the same as a blank row.
  return r >= 1 && r <= static_cast<int>(all.size()) ? all[static_cast<std::size_t>(r - 1)] : "";
}

std::string TmuxScreen::query(const std::string& format) const {
  std::string s = tmux({"display-message", "-p", "-t", "t", format});
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TmuxScreen::Pos TmuxScreen::cursor() const {
  const std::string s = query("#{cursor_y} #{cursor_x}");
  std::istringstream in(s);
  Pos p{0, 0};
  in >> p.row >> p.col;
  // tmux counts from 0: "4 10" becomes row 5, column 11. An empty answer leaves the zeros and
  // gives 1,1.
  return Pos{p.row + 1, p.col + 1};
}

bool TmuxScreen::cursor_visible() const { return query("#{cursor_flag}") == "1"; }

pid_t TmuxScreen::pane_pid() const { return static_cast<pid_t>(std::atoi(query("#{pane_pid}").c_str())); }

bool TmuxScreen::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once even with a limit of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the poll's period, not a timing
  }
  return true;
}

bool TmuxScreen::wait_for_row(int r, std::string_view text) const {
  // The whole row must match, and rows() strips trailing spaces, so a text ending in a space never
  // matches.
  return wait_until([&] { return row(r) == text; });
}

bool TmuxScreen::wait_for_text(std::string_view text) const {
  return wait_until([&] {
    // Rows are searched one at a time: a text wrapped onto the next row is not found.
    for (const std::string& r : rows())
      if (r.find(text) != std::string::npos) return true;
    return false;
  });
}

bool TmuxScreen::wait_for_cursor_shown(Pos at) const {
  return wait_until([&] { return cursor() == at && cursor_visible(); });
}

std::string TmuxScreen::dump() const {
  std::string out;
  const auto all = rows();
  // One-digit numbers are padded: index 8 prints " 9|", index 9 prints "10|".
  for (std::size_t i = 0; i < all.size(); ++i) out += (i < 9 ? " " : "") + std::to_string(i + 1) + "|" + all[i] + "\n";
  const Pos at = cursor();
  out += "cursor " + std::to_string(at.row) + "," + std::to_string(at.col) + (cursor_visible() ? " shown" : " hidden");
  // The region is printed as tmux gives it, counted from 0, unlike the rows and cursor above.
  out += ", scroll region " + query("#{scroll_region_upper}..#{scroll_region_lower}");
  return out;
}

}  // namespace tessal::testing
