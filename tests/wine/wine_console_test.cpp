// The Windows build in a real console: Wine in a tmux pane, typed into with send-keys and read
// with capture-pane. Under LANG=ja_JP.UTF-8 Wine's console starts in code page 932 and shows
// the Shift-JIS texts as Japanese; under C.UTF-8 it is code page 437, where they have no form.
// Wine cannot show a resize (it sends no size record), Ctrl-C as a key (it always raises the
// control event), Home and End as tmux sends them (ESC [1~, ESC [4~ arrive as no key), the
// beep or a hidden cursor: tests/windows feeds the backend records for those instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/terminal/tmux_screen.h"
#include "tests/program_texts.h"
#include "tests/wine/wine_run.h"

namespace tessal {
namespace {

using testing::TmuxScreen;

// ja_JP.UTF-8, built once into a folder of its own (only C.UTF-8 comes installed), removed
// when the tests end; LOCPATH points the C library there. Empty when localedef cannot build it.
struct LocaleFolder {  // a path removed with all it holds when this ends
  std::string path;
  ~LocaleFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

const std::string& japanese_locales() {
  static const LocaleFolder folder{[] {
    char path[] = "/tmp/tessal-wine-locale-XXXXXX";
    if (mkdtemp(path) == nullptr) return std::string();
    const std::string dir = path;
    const std::string command = "localedef -i ja_JP -f UTF-8 " + dir + "/ja_JP.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && access((dir + "/ja_JP.UTF-8").c_str(), F_OK) != 0) {
      std::filesystem::remove_all(dir);
      return std::string();
    }
    return dir;
  }()};
  return folder.path;
}

// The program in the pane through a shell that shows its exit status when it ends.
class WindowsConsole : public ::testing::Test {
 protected:
  // redirect: the shell's redirection of the program's standard output, if any.
  void start(const std::string& lang, const std::string& redirect = "") {
    ASSERT_TRUE(windows_exe_named()) << "run through scripts/wine-tests.sh";
    if (!TmuxScreen::available()) GTEST_SKIP() << "tmux is missing";
    if (lang != "C.UTF-8") {
      ASSERT_FALSE(japanese_locales().empty()) << "localedef could not build ja_JP.UTF-8";
      setenv("LOCPATH", japanese_locales().c_str(), 1);
    }
    TmuxScreen::Options options;
    options.lang = lang;
    // The shell ignores SIGINT: the pane's terminal raises it for Ctrl-C (Wine keeps its
    // signal keys), and the shell would end with the pane before the program has ended.
    options.command = {"sh", "-c", "trap '' INT; " + std::string(TESSAL_BINARY) + redirect + "; echo EXIT=$?; sleep 600"};
    screen_.emplace(options);
    if (!redirect.empty()) return;
    // Wine's console takes keys only once it is up: the prompt first, then a key seen back.
    ASSERT_TRUE(screen_->wait_until([&] { return screen_->row(4) == "D=?"; }, std::chrono::seconds(60)))
        << screen_->dump();
  }
  void TearDown() override {
    screen_.reset();
    unsetenv("LOCPATH");
  }
  bool shows(int row, const std::string& text) {
    return screen_->wait_until([&] { return screen_->row(row) == text; }, std::chrono::seconds(30));
  }

  std::optional<TmuxScreen> screen_;
};

TEST_F(WindowsConsole, DialogueAndJapaneseTextsInCodePage932) {
  start("ja_JP.UTF-8");
  if (HasFatalFailure()) return;
  screen_->type("12abc");
  ASSERT_TRUE(shows(4, "D=? 12abc")) << screen_->dump();
  screen_->key("Enter");
  ASSERT_TRUE(shows(6, "再入力してください")) << screen_->dump();
  ASSERT_TRUE(shows(7, "D=?")) << screen_->dump();
  screen_->type("21");
  ASSERT_TRUE(shows(7, "D=? 21")) << screen_->dump();
  screen_->key("Enter");
  ASSERT_TRUE(shows(11, "CULC ? (Y/N) ?")) << screen_->dump();
  screen_->type("y");
  ASSERT_TRUE(shows(11, "CULC ? (Y/N) ? y")) << screen_->dump();
  screen_->key("Enter");
  ASSERT_TRUE(shows(20, "HD 23 = 3")) << screen_->dump();
  EXPECT_EQ(screen_->row(9), "Grundzahl... 23");
  EXPECT_EQ(screen_->row(14), "*** reduced form : f(x,y) ***");
  screen_->type("0");
  ASSERT_TRUE(shows(22, "D=? 0")) << screen_->dump();
  screen_->key("Enter");
  ASSERT_TRUE(screen_->wait_for_text("EXIT=0")) << screen_->dump();
  EXPECT_TRUE(screen_->cursor_visible()) << "the cursor is shown again at the end";
}

// The editing keys Wine's console passes on: arrows, Backspace, Delete, Insert, Home and End
// as ESC [H and ESC [F, Alt-b, Ctrl-E, ESC and Ctrl-T.
TEST_F(WindowsConsole, EditingKeysOfTheLineEditor) {
  start("ja_JP.UTF-8");
  if (HasFatalFailure()) return;
  screen_->type("1234");
  ASSERT_TRUE(shows(4, "D=? 1234")) << screen_->dump();
  screen_->key("Left");
  screen_->key("Left");
  screen_->key("BSpace");
  ASSERT_TRUE(shows(4, "D=? 134")) << screen_->dump();
  screen_->bytes({"1b", "5b", "48"});  // Home
  screen_->type("9");
  ASSERT_TRUE(shows(4, "D=? 934")) << "Home, then 9 over the 1\n" << screen_->dump();
  screen_->bytes({"1b", "5b", "46"});  // End
  screen_->key("Left");
  screen_->key("Insert");
  screen_->type("5");
  ASSERT_TRUE(shows(4, "D=? 9354")) << "End, Left, Insert: 5 put in before the 4\n" << screen_->dump();
  screen_->key("DC");
  ASSERT_TRUE(shows(4, "D=? 935")) << "Delete under the cursor\n" << screen_->dump();
  screen_->key("Enter");
  ASSERT_TRUE(shows(6, "Grundzahl... 935")) << screen_->dump();
  screen_->type("yx");
  ASSERT_TRUE(shows(10, "CULC ? (Y/N) ? yx")) << screen_->dump();
  screen_->key("M-b");
  screen_->key("C-e");
  ASSERT_TRUE(shows(10, "CULC ? (Y/N) ?")) << "Alt-b to the word's start, Ctrl-E erases to the end\n"
                                            << screen_->dump();
  screen_->type("n");
  screen_->key("Enter");
  ASSERT_TRUE(shows(4, "D=?")) << "a no clears the screen\n" << screen_->dump();
  screen_->type("77");
  ASSERT_TRUE(shows(4, "D=? 77")) << screen_->dump();
  screen_->key("Escape");
  ASSERT_TRUE(shows(4, "D=?")) << "ESC erases the line\n" << screen_->dump();
  screen_->key("C-t");
  ASSERT_TRUE(screen_->wait_until([&] { return screen_->row(25).rfind("Home^K", 0) == 0; }))
      << "Ctrl-T shows the key legend on the bottom row\n" << screen_->dump();
  screen_->key("C-t");
  ASSERT_TRUE(shows(25, "")) << screen_->dump();
  screen_->type("0");
  screen_->key("Enter");
  ASSERT_TRUE(screen_->wait_for_text("EXIT=0")) << screen_->dump();
}

// Wine hands Ctrl-C to the control handler, never as a key: it must still be the break, after
// the text typed before it, then the key prompt, and the end with status 0.
TEST_F(WindowsConsole, CtrlCIsTheBreakThenTheKeyPrompt) {
  start("ja_JP.UTF-8");
  if (HasFatalFailure()) return;
  screen_->type("12");
  ASSERT_TRUE(shows(4, "D=? 12")) << screen_->dump();
  screen_->key("C-c");
  ASSERT_TRUE(shows(4, "D=? 12*Break*")) << screen_->dump();
  ASSERT_TRUE(shows(5, "何かキーを押してください")) << screen_->dump();
  // The keys typed within the prompt's short pause are dropped with the typed-ahead ones:
  // the key is typed again until the program takes one, as a person would.
  bool ended = false;
  for (int tries = 0; tries < 10 && !ended; ++tries) {
    screen_->type("x");
    ended = screen_->wait_until([&] { return screen_->dump().find("EXIT=0") != std::string::npos; },
                                std::chrono::seconds(2));
  }
  EXPECT_TRUE(ended) << screen_->dump();
}

// The output to a file, the keys from the console: the console echoes nothing of the keys
// the program reads, so the program shows the typed line there itself; the file has the
// dialogue as any redirected output has it.
TEST_F(WindowsConsole, TypedLineEchoedWhileTheOutputGoesToAFile) {
  char path[] = "/tmp/tessal-wine-output-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const LocaleFolder removed_at_the_end{path};  // a file: remove_all takes it too
  start("C.UTF-8", std::string(" > ") + path);
  if (HasFatalFailure()) return;
  // Nothing shows before the first key: type until the echo appears.
  bool echoed = false;
  for (int tries = 0; tries < 30 && !echoed; ++tries) {
    screen_->type("2");
    echoed = screen_->wait_until([&] { return screen_->row(1).rfind("2", 0) == 0; }, std::chrono::seconds(2));
  }
  ASSERT_TRUE(echoed) << screen_->dump();
  screen_->key("BSpace");
  screen_->type("219");
  screen_->key("BSpace");
  ASSERT_TRUE(shows(1, "21")) << screen_->dump();
  screen_->key("Enter");
  // The blanking at Enter is the unit tests' (tests/windows/console_echo_test.cpp): in this
  // pane the first key, typed before the program took the console, has Wine's own echo move
  // the console's cursor.
  ASSERT_TRUE(screen_->wait_until([&] {
    std::ifstream in(path);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return out.find("CULC ? (Y/N) ? ") != std::string::npos;
  })) << screen_->dump();
  screen_->type("n");
  screen_->key("Enter");
  screen_->type("0");
  screen_->key("Enter");
  ASSERT_TRUE(screen_->wait_for_text("EXIT=0")) << screen_->dump();
  std::ifstream in(path, std::ios::binary);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(out, banner + "D=? 21\r\n\r\nGrundzahl... 23 \r\n           23 \r\nCULC ? (Y/N) ? n\r\n" + banner + "D=? 0\r\n");
}

// Code page 437 has no Japanese: the refusal shows as one '?' a column, the dialogue as ever.
TEST_F(WindowsConsole, CodePageWithoutJapaneseShowsQuestionMarks) {
  start("C.UTF-8");
  if (HasFatalFailure()) return;
  screen_->type("x");
  ASSERT_TRUE(shows(4, "D=? x")) << screen_->dump();
  screen_->key("Enter");
  ASSERT_TRUE(shows(6, std::string(18, '?'))) << screen_->dump();
  screen_->type("0");
  ASSERT_TRUE(shows(7, "D=? 0")) << screen_->dump();
  screen_->key("Enter");
  ASSERT_TRUE(screen_->wait_for_text("EXIT=0")) << screen_->dump();
}

}  // namespace
}  // namespace tessal
