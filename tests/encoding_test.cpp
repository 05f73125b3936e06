// The terminal encoding rule, and the Shift-JIS text as a terminal shows it: its columns are
// checked against glibc's wcwidth in C.UTF-8, which the terminal emulators agree with.
#include "backends/posix/encoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <locale.h>
#include <optional>
#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tessal {
namespace {

TEST(Encoding, LocaleRuleNamesTheTerminalEncoding) {
  struct Case {
    const char* name;
    const char* codeset;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    TerminalEncoding expected;
  };
  const Case cases[] = {
      {"C.UTF-8 installed", "UTF-8", "", "", "C.UTF-8", TerminalEncoding::utf8},
      {"ja_JP.UTF-8 not installed", "ANSI_X3.4-1968", "", "", "ja_JP.UTF-8", TerminalEncoding::utf8},
      {"ja_JP.SJIS not installed", "ANSI_X3.4-1968", "", "", "ja_JP.SJIS", TerminalEncoding::shift_jis},
      {"a Shift_JIS codeset", "SHIFT_JIS", "", "", "", TerminalEncoding::shift_jis},
      {"a CP932 codeset", "CP932", "", "", "", TerminalEncoding::shift_jis},
      {"LC_ALL before LANG", "ANSI_X3.4-1968", "ja_JP.utf8", "", "ja_JP.SJIS", TerminalEncoding::utf8},
      {"LC_CTYPE before LANG", "ANSI_X3.4-1968", "", "ja_JP.PCK-cp932", "C.UTF-8", TerminalEncoding::shift_jis},
      {"nothing set: UTF-8", "ANSI_X3.4-1968", "", "", "", TerminalEncoding::utf8},
      {"a UTF-8 codeset wins over the variables", "UTF-8", "", "", "ja_JP.SJIS", TerminalEncoding::utf8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(encoding_from_locale(c.codeset, c.lc_all, c.lc_ctype, c.lang), c.expected) << c.name;
}

// How many columns glibc gives the UTF-8 text in C.UTF-8.
int columns_by_wcwidth(const std::string& utf8) {
  locale_t c_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!c_utf8) return -1;
  const locale_t old = uselocale(c_utf8);
  int total = 0;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < utf8.size();) {
    wchar_t wc;
    const std::size_t n = std::mbrtowc(&wc, utf8.data() + i, utf8.size() - i, &state);
    if (n == 0 || n > utf8.size()) {
      total = -1000;
      break;
    }
    total += wcwidth(wc);
    i += n;
  }
  uselocale(old);
  freelocale(c_utf8);
  return total;
}

TEST(Encoding, EveryDoubleByteCharacterTakesTwoColumnsOnUtf8) {
  ASSERT_GE(columns_by_wcwidth("a"), 1) << "C.UTF-8 is missing";
  Cp932 cp932;
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string shown = terminal_text(sjis, TerminalEncoding::utf8, cp932);
      ASSERT_EQ(columns_by_wcwidth(shown), 2) << std::hex << lead << ' ' << trail << " shown as " << shown;
      if (cp932.to_utf8(sjis)) ++checked;
    }
  }
  EXPECT_GT(checked, 7000) << "CP932 converted too few characters: is iconv's CP932 there?";
}

TEST(Encoding, TerminalTextKeepsColumnsAndCarriesNoControls) {
  Cp932 cp932;
  struct Case {
    const char* name;
    std::string sjis;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII as it is", "D=? 21", "D=? 21"},
      {"0x5C and 0x7E stay backslash and tilde", "\\~", "\\~"},
      {"hiragana", "\x82\xa0", "\xe3\x81\x82"},
      {"a message", "\x8d\xc4\x93\xfc\x97\xcd", "\xe5\x86\x8d\xe5\x85\xa5\xe5\x8a\x9b"},
      {"half-width katakana", "\xb1", "\xef\xbd\xb1"},
      {"the minus sign is the full-width one in CP932", "\x81\x7c", "\xef\xbc\x8d"},
      {"a one-column glyph is padded: horizontal bar", "\x81\x5c", "\xe2\x80\x95 "},
      {"a one-column glyph is padded: Greek capital alpha", "\x83\x9f", "\xce\x91 "},
      {"a control byte is harmless", "a\x1b[2Jb", "a?[2Jb"},
      {"DEL is harmless", "\x7f", "?"},
      {"a lead byte at the end", "a\x82", "a?"},
      {"a lead byte before a non-trail byte", "\x82\x20", "? "},
      {"a single byte with no character", "\x80\xa0\xfd", "???"},
      {"a double-byte code with no character", "\x85\x40", "??"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_text(c.sjis, TerminalEncoding::utf8, cp932), c.utf8) << c.name;
}

TEST(Encoding, ShiftJisTerminalGetsTheBytesButNoControls) {
  Cp932 cp932;
  EXPECT_EQ(terminal_text("\x82\xa0\xb1z", TerminalEncoding::shift_jis, cp932), "\x82\xa0\xb1z");
  EXPECT_EQ(terminal_text("a\x07\x1b", TerminalEncoding::shift_jis, cp932), "a??");
}

// A locale whose charmap makes the circled numbers (U+2460..U+2473) two columns wide, as the
// terminal does where ambiguous characters are wide; built for the test in a directory of its
// own. Empty when localedef cannot build it.
std::string wide_circled_numbers_locale(const std::string& dir) {
  const std::string charmap = dir + "/UTF-8-WIDE";
  const std::string command =
      "zcat /usr/share/i18n/charmaps/UTF-8.gz 2>/dev/null | sed 's/^END WIDTH/<U2460>...<U2473> 2\\nEND WIDTH/' > " +
      charmap + " && localedef -i C -f " + charmap + " " + dir + "/en_XX.UTF-8 >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? "en_XX.UTF-8" : "";
}

// glibc's newlocale keeps a copy of LOCPATH that it never frees: not a leak of the program's,
// so LeakSanitizer is told to pass over what is allocated in this scope.
class GlibcLocpathCopy {
 public:
  GlibcLocpathCopy() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~GlibcLocpathCopy() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  GlibcLocpathCopy(const GlibcLocpathCopy&) = delete;
  GlibcLocpathCopy& operator=(const GlibcLocpathCopy&) = delete;
};

// One environment variable set for a scope, and put back as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// ① (0x8740) always got a padding blank, as if every terminal drew it one column wide. Its
// columns now follow the terminal's own convention, the locale's wcwidth: where the locale
// makes it two columns wide no blank follows it.
TEST(Encoding, AmbiguousCharacterTakesTheColumnsTheLocaleGivesIt) {
  char dir[] = "/tmp/tessal-wide-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string wide = wide_circled_numbers_locale(dir);
  if (wide.empty()) {
    std::system(("rm -rf " + std::string(dir)).c_str());
    GTEST_SKIP() << "localedef could not build a locale";
  }
  {
    ScopedEnv locpath("LOCPATH", dir);
    ScopedEnv lc_all("LC_ALL", wide);
    const GlibcLocpathCopy not_ours;
    Cp932 cp932;
    EXPECT_EQ(terminal_text("\x87\x40" "1", TerminalEncoding::utf8, cp932), "\xe2\x91\xa0" "1") << "① wide there";
    EXPECT_EQ(terminal_text("\x81\x5c" "1", TerminalEncoding::utf8, cp932), "\xe2\x80\x95 1") << "― narrow still";
  }
  {
    ScopedEnv lc_all("LC_ALL", "C.UTF-8");
    Cp932 cp932;
    EXPECT_EQ(terminal_text("\x87\x40" "1", TerminalEncoding::utf8, cp932), "\xe2\x91\xa0 1") << "① narrow in C.UTF-8";
  }
  std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
}  // namespace tessal
