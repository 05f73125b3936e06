// The whole dialogue over in-memory redirected streams with a fixed clock, fed any input.
// It ends with one of the program's ends: status 0 after D = 0 (the last line is a "D=? "
// line) or the break (the output ends in "*Break*"), status 1 after a fault stop (the output
// ends in the module line). It reads no key after the input has ended, its output has CR LF
// line ends only (no bare LF, no bare CR) and grows by a bounded amount per input byte.
// The count is the one step whose work is not bounded per byte: a D past kCountLimit ends
// the input right after its report, so every run stays short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "dialogue/clock.h"
#include "console/console.h"
#include "dialogue/main_loop.h"
#include "backends/common/stream_console.h"
#include "tests/fixed_clock.h"

namespace {

using namespace tessal;

// The largest D counted here: the count up to 10^9 takes milliseconds.
constexpr double kCountLimit = 1e9;

// Output bytes one input byte may cause at most: a refusal with its message and the prompt,
// or a "no" with the banner, or the count stage with its report lines.
constexpr std::size_t kOutputPerByte = 400;
constexpr std::size_t kOutputBase = 2000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "dialogue_fuzz: %s\n", what);
  std::abort();
}

// The redirected display, watching for the D each report accepts.
class WatchedDisplay : public Display {
 public:
  explicit WatchedDisplay(std::ostream& out) : inner_(out) {}

  void print_text(std::string_view sjis) override {
    if (after_grundzahl_) accepted_ = std::strtod(std::string(sjis).c_str(), nullptr);
    after_grundzahl_ = sjis == "Grundzahl...";
    inner_.print_text(sjis);
  }
  void end_line() override { inner_.end_line(); }
  void clear_screen() override { inner_.clear_screen(); }
  void beep() override { inner_.beep(); }
  void edit_begin() override { inner_.edit_begin(); }
  void edit_show(const LineEditor& e) override { inner_.edit_show(e); }
  void edit_finish(const LineEditor& e) override { inner_.edit_finish(e); }
  void toggle_legend() override { inner_.toggle_legend(); }
  bool is_terminal() const override { return inner_.is_terminal(); }

  // The D of the last report, if it has not been taken yet.
  std::optional<double> take_accepted() {
    auto d = accepted_;
    accepted_.reset();
    return d;
  }

 private:
  StreamDisplay inner_;
  bool after_grundzahl_ = false;
  std::optional<double> accepted_;
};

// The redirected keys; the input ends early after the report of a D too large to count here.
class GuardedKeys : public KeyInput {
 public:
  GuardedKeys(std::istream& in, WatchedDisplay& display) : inner_(in), display_(display) {}

  std::optional<Key> read_key() override {
    if (ended_) fail("a key was read after the input had ended");
    ++reads_;
    std::optional<Key> key;
    if (const auto d = display_.take_accepted(); d && *d > kCountLimit) cut_ = true;
    if (!cut_) key = inner_.read_key();
    ended_ = !key;
    return key;
  }
  void discard_typeahead() override { inner_.discard_typeahead(); }
  void wait_any_key() override { inner_.wait_any_key(); }
  bool is_terminal() const override { return inner_.is_terminal(); }

  std::size_t reads() const { return reads_; }

 private:
  StreamKeys inner_;
  WatchedDisplay& display_;
  bool cut_ = false;
  bool ended_ = false;
  std::size_t reads_ = 0;
};

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "module=TESSAL   at address XXXX:XXXX" and CR LF at the end of the output.
bool is_module_line_end(const std::string& out) {
  constexpr std::string_view head = "\r\nmodule=TESSAL   at address ";
  constexpr std::size_t size = head.size() + 9 + 2;
  if (out.size() < size || !ends_with(out, "\r\n")) return false;
  const std::string_view line = std::string_view(out).substr(out.size() - size);
  if (line.substr(0, head.size()) != head) return false;
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = line[head.size() + i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return true;
}

void check_output(const std::string& out, int status, std::size_t input_size) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) fail("a bare LF in the output");
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) fail("a bare CR in the output");
  }
  if (out.size() > kOutputBase + kOutputPerByte * input_size) fail("more output than the input explains");

  if (status == 1) {
    if (!is_module_line_end(out)) fail("a fault stop without its module line");
  } else if (status == 0) {
    if (ends_with(out, "*Break*")) return;
    if (!ends_with(out, "\r\n")) fail("the normal end without its end of line");
    const std::size_t last = out.rfind("\r\n", out.size() - 3);
    const std::size_t start = last == std::string::npos ? 0 : last + 2;
    if (out.compare(start, 4, "D=? ") != 0) fail("the normal end not at the D prompt");
  } else {
    fail("an exit status other than 0 and 1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  WatchedDisplay display(out);
  GuardedKeys keys(in, display);
  Console console{display, keys};
  const FixedClock clock;

  const int status = run_dialogue(console, clock);

  if (keys.reads() > size + 1) fail("more keys read than the input holds");
  check_output(out.str(), status, size);
  return 0;
}
