// The key decoder as a pure state machine: the bytes each terminal family sends go in, the
// line editor's key events come out; W in a case stands for the short wait after which the
// reader calls timeout().
#include "backends/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

namespace tessal {
namespace {

// The reader's timeout, written as a byte that no case below sends.
constexpr char wait = '\xfd';
const std::string W(1, wait);

std::vector<Key> decode(std::string_view bytes, TerminalEncoding enc = TerminalEncoding::utf8) {
  KeyDecoder decoder(enc);
  std::vector<Key> keys;
  for (char c : bytes) {
    const KeyDecoder::Keys out = c == wait ? decoder.timeout() : decoder.add(static_cast<std::uint8_t>(c));
    keys.insert(keys.end(), out.begin(), out.end());
  }
  return keys;
}

Key cmd(KeyKind k) { return Key::command(k); }
Key ch(char c) { return Key::single(static_cast<std::uint8_t>(c)); }

std::string describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) {
    s += '[' + std::to_string(static_cast<int>(k.kind));
    for (char b : k.text()) s += ' ' + std::to_string(static_cast<unsigned char>(b));
    s += ']';
  }
  return s;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

void check(const std::vector<Case>& cases, TerminalEncoding enc = TerminalEncoding::utf8) {
  for (const Case& c : cases)
    EXPECT_EQ(describe(decode(c.bytes, enc)), describe(c.keys)) << c.name;
}

// ---- one table per terminal family, every key the line editor has a use for ----

TEST(KeyDecoder, XtermAndLibvtermKeys) {
  check({
      {"left", "\x1b[D", {cmd(KeyKind::cursor_left)}},
      {"right", "\x1b[C", {cmd(KeyKind::cursor_right)}},
      {"up beeps", "\x1b[A", {cmd(KeyKind::beep_only)}},
      {"down beeps", "\x1b[B", {cmd(KeyKind::beep_only)}},
      {"home", "\x1b[H", {cmd(KeyKind::line_start)}},
      {"end", "\x1b[F", {cmd(KeyKind::line_end)}},
      {"insert", "\x1b[2~", {cmd(KeyKind::toggle_insert)}},
      {"delete", "\x1b[3~", {cmd(KeyKind::delete_char)}},
      {"page up beeps", "\x1b[5~", {cmd(KeyKind::beep_only)}},
      {"page down beeps", "\x1b[6~", {cmd(KeyKind::beep_only)}},
      {"shift-home is home", "\x1b[1;2H", {cmd(KeyKind::line_start)}},
      {"ctrl-delete is delete", "\x1b[3;5~", {cmd(KeyKind::delete_char)}},
      {"ctrl-left is a word left", "\x1b[1;5D", {cmd(KeyKind::word_left)}},
      {"ctrl-right is a word right", "\x1b[1;5C", {cmd(KeyKind::word_right)}},
      {"shift-up still beeps", "\x1b[1;2A", {cmd(KeyKind::beep_only)}},
  });
}

TEST(KeyDecoder, ApplicationCursorModeKeys) {
  check({
      {"left", "\x1bOD", {cmd(KeyKind::cursor_left)}},
      {"right", "\x1bOC", {cmd(KeyKind::cursor_right)}},
      {"up beeps", "\x1bOA", {cmd(KeyKind::beep_only)}},
      {"down beeps", "\x1bOB", {cmd(KeyKind::beep_only)}},
      {"home", "\x1bOH", {cmd(KeyKind::line_start)}},
      {"end", "\x1bOF", {cmd(KeyKind::line_end)}},
  });
}

TEST(KeyDecoder, LinuxConsoleTmuxAndScreenKeys) {
  check({
      {"home", "\x1b[1~", {cmd(KeyKind::line_start)}},
      {"end", "\x1b[4~", {cmd(KeyKind::line_end)}},
      {"insert", "\x1b[2~", {cmd(KeyKind::toggle_insert)}},
      {"delete", "\x1b[3~", {cmd(KeyKind::delete_char)}},
      {"left", "\x1b[D", {cmd(KeyKind::cursor_left)}},
  });
}

TEST(KeyDecoder, RxvtKeys) {
  check({
      {"home", "\x1b[7~", {cmd(KeyKind::line_start)}},
      {"end", "\x1b[8~", {cmd(KeyKind::line_end)}},
      {"ctrl-left", "\x1bOd", {cmd(KeyKind::word_left)}},
      {"ctrl-right", "\x1bOc", {cmd(KeyKind::word_right)}},
  });
}

// ---- single bytes ----

TEST(KeyDecoder, BackspaceIsEither0x7FOr0x08AndOtherControlsKeepTheirConsoleMeaning) {
  check({
      {"0x7F from a modern keyboard", "a\x7f", {ch('a'), cmd(KeyKind::backspace)}},
      {"0x08 from a vt100", "a\x08", {ch('a'), cmd(KeyKind::backspace)}},
      {"CR", "\r", {cmd(KeyKind::enter)}},
      {"LF", "\n", {cmd(KeyKind::ignored)}},
      {"TAB", "\t", {cmd(KeyKind::tab)}},
      {"Ctrl-C", "\x03", {cmd(KeyKind::break_key)}},
      {"Ctrl-U", "\x15", {cmd(KeyKind::erase_line)}},
      {"Ctrl-R", "\x12", {cmd(KeyKind::toggle_insert)}},
      {"Ctrl-T", "\x14", {cmd(KeyKind::toggle_legend)}},
      {"Ctrl-G beeps", "\x07", {cmd(KeyKind::beep_only)}},
      {"Ctrl-L beeps", "\x0c", {cmd(KeyKind::beep_only)}},
      {"Ctrl-Z is entered as a character", "\x1a", {ch('\x1a')}},
      {"printable ASCII", "1 z", {ch('1'), ch(' '), ch('z')}},
  });
}

// ---- ESC ----

TEST(KeyDecoder, LoneEscIsSettledByTheWaitAndNeverSwallowsTheNextKey) {
  check({
      {"ESC then the wait", "\x1b" + W, {cmd(KeyKind::erase_line)}},
      {"ESC then the wait then a key", "\x1b" + W + "a", {cmd(KeyKind::erase_line), ch('a')}},
      {"ESC ESC: a lone ESC, then a sequence", "\x1b\x1b[D", {cmd(KeyKind::erase_line), cmd(KeyKind::cursor_left)}},
      {"ESC ESC then the wait: two ESC keys", "\x1b\x1b" + W, {cmd(KeyKind::erase_line), cmd(KeyKind::erase_line)}},
      {"ESC, the wait, then a letter: two keys", "\x1b" + W + "x", {cmd(KeyKind::erase_line), ch('x')}},
      {"nothing held back: the wait gives nothing", "a" + W, {ch('a')}},
  });
}

// Alt-x arrives as ESC x in one write: it used to be taken as a lone ESC (erasing the line)
// and then x.
TEST(KeyDecoder, AltKeyIsOneKeyNotAnEraseAndALetter) {
  check({
      {"Alt-b: a word left", "\x1b" "b", {cmd(KeyKind::word_left)}},
      {"Alt-f: a word right", "\x1b" "f", {cmd(KeyKind::word_right)}},
      {"Alt-Backspace beeps", "\x1b\x7f", {cmd(KeyKind::beep_only)}},
      {"Alt-x beeps", "\x1bx", {cmd(KeyKind::beep_only)}},
      {"Alt-B (shifted) beeps", "\x1b" "B", {cmd(KeyKind::beep_only)}},
      {"Alt-1 beeps, the next key counts", "\x1b" "12", {cmd(KeyKind::beep_only), ch('2')}},
      {"Alt with a UTF-8 character: one beep, nothing entered", "\x1b\xe3\x81\x82" "a",
       {cmd(KeyKind::beep_only), ch('a')}},
      {"Alt-b twice", "\x1b" "b\x1b" "b", {cmd(KeyKind::word_left), cmd(KeyKind::word_left)}},
      {"a sequence after an Alt key", "\x1b" "f\x1b[D", {cmd(KeyKind::word_right), cmd(KeyKind::cursor_left)}},
  });
  check(
      {
          {"Shift-JIS: Alt-b", "\x1b" "b", {cmd(KeyKind::word_left)}},
          {"Shift-JIS: Alt with a double-byte character, one beep", "\x1b\x82\xa0" "a",
           {cmd(KeyKind::beep_only), ch('a')}},
          {"Shift-JIS: Alt with half-width katakana", "\x1b\xb1", {cmd(KeyKind::beep_only)}},
          {"Shift-JIS: Alt with a lead byte, then Enter: Enter still counts", "\x1b\x81\r",
           {cmd(KeyKind::beep_only), cmd(KeyKind::enter)}},
      },
      TerminalEncoding::shift_jis);
}

// Alt with a control key (ESC and the control at once) used to erase the line and then act:
// Alt-Enter accepted the empty line, Alt-Tab erased and put blanks, Alt-Ctrl-C erased and
// broke. Now it only beeps, and a break key still breaks, the line kept. Alt-[ and Alt-O,
// whose ESC [ and ESC O start a sequence that never comes, beep too.
TEST(KeyDecoder, AltWithAControlKeyBeepsAndErasesNothing) {
  check({
      {"Alt-Enter", "\x1b\r", {cmd(KeyKind::beep_only)}},
      {"Alt-Tab", "\x1b\t", {cmd(KeyKind::beep_only)}},
      {"Alt-Backspace sent as ^H", "\x1b\x08", {cmd(KeyKind::beep_only)}},
      {"Alt-Ctrl-U", "\x1b\x15", {cmd(KeyKind::beep_only)}},
      {"Alt-Ctrl-J", "\x1b\n", {cmd(KeyKind::beep_only)}},
      {"Alt-Ctrl-Z enters nothing", "\x1b\x1a", {cmd(KeyKind::beep_only)}},
      {"Alt-Ctrl-C still breaks", "\x1b\x03", {cmd(KeyKind::break_key)}},
      {"Alt-Enter, then Enter", "\x1b\r\r", {cmd(KeyKind::beep_only), cmd(KeyKind::enter)}},
      {"Alt-[", "\x1b[" + W, {cmd(KeyKind::beep_only)}},
      {"Alt-O", "\x1bO" + W, {cmd(KeyKind::beep_only)}},
      {"a longer sequence cut short still beeps not", "\x1b[1;" + W, {}},
  });
  check({{"Shift-JIS: Alt-Enter", "\x1b\r", {cmd(KeyKind::beep_only)}}}, TerminalEncoding::shift_jis);
}

TEST(KeyDecoder, DecoderIsPendingOnlyWhileBytesAreHeldBack) {
  KeyDecoder d(TerminalEncoding::utf8);
  EXPECT_FALSE(d.pending());
  d.add(0x1b);
  EXPECT_TRUE(d.pending()) << "after ESC";
  d.add('[');
  EXPECT_TRUE(d.pending()) << "after ESC [";
  d.add('C');
  EXPECT_FALSE(d.pending()) << "after a whole sequence";
  d.add(0xe3);
  EXPECT_TRUE(d.pending()) << "inside a UTF-8 character";
  d.reset();
  EXPECT_FALSE(d.pending()) << "after reset";
}

// ---- sequences that enter nothing ----

TEST(KeyDecoder, FunctionKeysAndUnknownSequencesAreSwallowedWithoutEatingTheNextKey) {
  check({
      {"F1 SS3", "\x1bOPa", {ch('a')}},
      {"F4 SS3", "\x1bOSa", {ch('a')}},
      {"F5 CSI", "\x1b[15~a", {ch('a')}},
      {"F12 CSI", "\x1b[24~a", {ch('a')}},
      {"rxvt F1", "\x1b[11~a", {ch('a')}},
      {"shift-F1", "\x1b[1;2Pa", {ch('a')}},
      {"old xterm shift-F1 in SS3 with a parameter", "\x1bO2Pa", {ch('a')}},
      {"an unknown final byte", "\x1b[Za", {ch('a')}},
      {"an unknown private sequence", "\x1b[?1;2ca", {ch('a')}},
      {"a sequence followed by a sequence", "\x1b[15~\x1b[D", {cmd(KeyKind::cursor_left)}},
      {"a sequence cut short by the wait", "\x1b[1" + W, {}},
  });
}

TEST(KeyDecoder, LinuxConsoleFunctionKeysDoNotLeakTheirLetter) {
  check({
      {"F1", "\x1b[[Ab", {ch('b')}},
      {"F2", "\x1b[[Bb", {ch('b')}},
      {"F3", "\x1b[[Cb", {ch('b')}},
      {"F4", "\x1b[[Db", {ch('b')}},
      {"F5", "\x1b[[Eb", {ch('b')}},
  });
}

TEST(KeyDecoder, ControlByteInsideASequenceEndsItAndCounts) {
  check({
      {"CR cuts a CSI", "\x1b[1\r", {cmd(KeyKind::enter)}},
      {"ESC cuts a CSI and starts anew", "\x1b[1\x1b[C", {cmd(KeyKind::cursor_right)}},
      {"Ctrl-C cuts an SS3", "\x1bO\x03", {cmd(KeyKind::break_key)}},
  });
}

TEST(KeyDecoder, OverlongSequenceIsStillSwallowedWhole) {
  std::string bytes = "\x1b[";
  bytes += std::string(100, '1');
  bytes += "~x";
  check({{"100 parameter digits", bytes, {ch('x')}}});
}

// ---- UTF-8 to Shift-JIS ----

TEST(KeyDecoder, Utf8CharactersEnterAsTheirShiftJisBytes) {
  check({
      {"hiragana A", "\xe3\x81\x82", {Key::pair(0x82, 0xa0)}},
      {"kanji of 'input'", "\xe5\x85\xa5", {Key::pair(0x93, 0xfc)}},
      {"full-width 1", "\xef\xbc\x91", {Key::pair(0x82, 0x50)}},
      {"full-width Y", "\xef\xbc\xb9", {Key::pair(0x82, 0x78)}},
      {"half-width katakana A is one byte", "\xef\xbd\xb1", {Key::single(0xb1)}},
      {"full-width tilde U+FF5E", "\xef\xbd\x9e", {Key::pair(0x81, 0x60)}},
      {"NEC circled 1 (CP932 only)", "\xe2\x91\xa0", {Key::pair(0x87, 0x40)}},
      {"followed by ASCII", "\xe3\x81\x82z", {Key::pair(0x82, 0xa0), ch('z')}},
  });
}

// ---- typed characters come back as typed ----

// One character converted by glibc's iconv on its own; nothing when it has no form there.
std::optional<std::string> iconv_one(const char* to, const char* from, std::string in) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char out[16];
  char* in_ptr = in.data();
  char* out_ptr = out;
  std::size_t in_left = in.size(), out_left = sizeof out;
  const std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc != 0 || in_left != 0 || out_ptr == out) return std::nullopt;
  return std::string(out, out_ptr);
}

std::string utf8_of(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

// The keys one character's bytes give, fed to a decoder that has nothing held back.
std::vector<Key> keys_of(KeyDecoder& decoder, const std::string& bytes) {
  std::vector<Key> keys;
  for (char b : bytes) {
    const KeyDecoder::Keys out = decoder.add(static_cast<std::uint8_t>(b));
    keys.insert(keys.end(), out.begin(), out.end());
  }
  return keys;
}

// In UTF-8, 〜 (U+301C) came back as ～ (U+FF5E), − (U+2212) as － (U+FF0D), ¥ as '': CP932
// takes both forms of such a character and gives back one. A typed character now enters only
// when the screen shows what it enters as that very character; else it beeps.
TEST(KeyDecoder, Utf8CharacterThatWouldComeBackAsAnotherBeeps) {
  check({
      {"wave dash U+301C", "\xe3\x80\x9c", {cmd(KeyKind::beep_only)}},
      {"minus sign U+2212", "\xe2\x88\x92", {cmd(KeyKind::beep_only)}},
      {"double vertical line U+2016", "\xe2\x80\x96", {cmd(KeyKind::beep_only)}},
      {"cent sign U+00A2", "\xc2\xa2", {cmd(KeyKind::beep_only)}},
      {"yen sign U+00A5", "\xc2\xa5", {cmd(KeyKind::beep_only)}},
      {"overline U+203E", "\xe2\x80\xbe", {cmd(KeyKind::beep_only)}},
      {"full-width tilde U+FF5E", "\xef\xbd\x9e", {Key::pair(0x81, 0x60)}},
      {"full-width minus U+FF0D", "\xef\xbc\x8d", {Key::pair(0x81, 0x7c)}},
      {"parallel to U+2225", "\xe2\x88\xa5", {Key::pair(0x81, 0x61)}},
      {"full-width cent U+FFE0", "\xef\xbf\xa0", {Key::pair(0x81, 0x91)}},
  });
}

// Every character a UTF-8 terminal can send, checked against iconv: one key, and a character
// key converts back to the very character typed.
TEST(KeyDecoder, EveryUtf8CharacterEntersAsItselfOrBeeps) {
  KeyDecoder decoder(TerminalEncoding::utf8);
  int entered = 0;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string typed = utf8_of(c);
    const std::vector<Key> keys = keys_of(decoder, typed);
    ASSERT_EQ(keys.size(), 1u) << std::hex << "U+" << static_cast<unsigned>(c) << ": " << describe(keys);
    if (keys[0].kind == KeyKind::beep_only) continue;
    ASSERT_EQ(keys[0].kind, KeyKind::character) << std::hex << "U+" << static_cast<unsigned>(c);
    EXPECT_EQ(iconv_one("UTF-8", "CP932", std::string(keys[0].text())), typed)
        << std::hex << "U+" << static_cast<unsigned>(c) << " comes back as another character";
    ++entered;
  }
  EXPECT_GT(entered, 7000) << "too few characters entered: is iconv's CP932 there?";
}

TEST(KeyDecoder, CharacterWithNoShiftJisFormBeeps) {
  check({
      {"e acute", "\xc3\xa9", {cmd(KeyKind::beep_only)}},
      {"an emoji", "\xf0\x9f\x98\x80", {cmd(KeyKind::beep_only)}},
      {"a stray continuation byte", "\x80", {cmd(KeyKind::beep_only)}},
      {"an invalid lead byte", "\xff", {cmd(KeyKind::beep_only)}},
      {"a character cut short by ASCII", "\xe3\x81" "a", {cmd(KeyKind::beep_only), ch('a')}},
      {"a character cut short by the wait", "\xe3" + W, {cmd(KeyKind::beep_only)}},
      {"a surrogate", "\xed\xa0\x80", {cmd(KeyKind::beep_only)}},
  });
}

// ---- a Shift-JIS terminal ----

TEST(KeyDecoder, ShiftJisTerminalBytesArePairedAsTheyCome) {
  check(
      {
          {"a double-byte character", "\x82\xa0", {Key::pair(0x82, 0xa0)}},
          {"a trail byte in the ASCII range", "\x83\x41", {Key::pair(0x83, 0x41)}},
          {"half-width katakana", "\xb1", {Key::single(0xb1)}},
          {"0x7F is backspace there too", "\x7f", {cmd(KeyKind::backspace)}},
          {"escape sequences as on any terminal", "\x1b[D", {cmd(KeyKind::cursor_left)}},
          {"a lead byte cut short by ESC is dropped", "\x82\x1b" + W, {cmd(KeyKind::erase_line)}},
          {"a lead byte cut short by the wait is dropped", "\x82" + W + "a", {ch('a')}},
      },
      TerminalEncoding::shift_jis);
}

// ---- a terminal of another codeset ----

// Under ja_JP.eucJP the typed characters are EUC-JP: they used to be taken as UTF-8 (beeps).
TEST(KeyDecoder, EucJpTerminalCharactersEnterAsTheirShiftJisBytes) {
  const TerminalEncoding euc{TerminalEncoding::Kind::other, "EUC-JP"};
  check(
      {
          {"hiragana A", "\xa4\xa2", {Key::pair(0x82, 0xa0)}},
          {"full-width 1", "\xa3\xb1", {Key::pair(0x82, 0x50)}},
          {"ideographic space (both bytes alike)", "\xa1\xa1", {Key::pair(0x81, 0x40)}},
          {"half-width katakana A", "\x8e\xb1", {Key::single(0xb1)}},
          {"ASCII between", "a\xa4\xa2z", {ch('a'), Key::pair(0x82, 0xa0), ch('z')}},
          {"JIS X 0212 (no Shift-JIS form) beeps", "\x8f\xb0\xa1", {cmd(KeyKind::beep_only)}},
          {"a character cut short by ASCII", "\xa4" "a", {cmd(KeyKind::beep_only), ch('a')}},
          {"a character cut short by the wait", "\xa4" + W, {cmd(KeyKind::beep_only)}},
          {"sequences as on any terminal", "\x1b[D", {cmd(KeyKind::cursor_left)}},
          {"Alt-f", "\x1b" "f", {cmd(KeyKind::word_right)}},
      },
      euc);
}

// GB18030, GBK, BIG5, BIG5-HKSCS and JOHAB have trail bytes in the ASCII range (GB18030's
// four-byte characters have digits as their second and fourth bytes): the decoder used to end
// a character at its first byte below 0x80, so that ・ (81 39 A7 39) typed under GB18030 gave
// a beep and "99". The character's length now comes from the codeset's own rule.
TEST(KeyDecoder, TrailBytesInTheAsciiRangeBelongToTheirCharacter) {
  struct Codeset {
    const char* name;
    std::vector<Case> cases;
  };
  const Codeset codesets[] = {
      {"GB18030",
       {{"katakana middle dot, four bytes", "\x81\x39\xa7\x39", {Key::pair(0x81, 0x45)}},
        {"four bytes, then a digit", "\x81\x39\xa7\x39" "5", {Key::pair(0x81, 0x45), ch('5')}},
        {"two bytes cut short by a digit and the wait", "\x81\x39" + W, {cmd(KeyKind::beep_only)}},
        {"a lead byte cut short by Enter", "\x81\r", {cmd(KeyKind::beep_only), cmd(KeyKind::enter)}}}},
      {"GBK", {{"trail byte @", "\xd2\x40", {Key::pair(0xe5, 0xf8)}},
               {"trail byte A, then A", "\xb0\x41" "A", {Key::pair(0xe1, 0x94), ch('A')}}}},
      {"BIG5", {{"one, trail byte @", "\xa4\x40", {Key::pair(0x88, 0xea)}}}},
      {"BIG5-HKSCS", {{"one, trail byte @", "\xa4\x40", {Key::pair(0x88, 0xea)}}}},
      {"JOHAB", {{"a hangul syllable, trail byte a", "\x88\x61", {cmd(KeyKind::beep_only)}}}},
  };
  for (const Codeset& c : codesets) {
    SCOPED_TRACE(c.name);
    check(c.cases, TerminalEncoding{TerminalEncoding::Kind::other, c.name});
  }
}

// Every Shift-JIS double-byte character, converted into each East Asian codeset by iconv and
// typed there: one key, a beep or the character itself, never ASCII keys. Before, 2,497 of
// them came out as a beep and ASCII keys under GB18030, 2,735 under BIG5-HKSCS.
TEST(KeyDecoder, EveryCharacterOfAnEastAsianCodesetIsOneKeyOrOneBeep) {
  for (const char* codeset : {"GB18030", "GBK", "BIG5", "BIG5-HKSCS", "JOHAB", "EUC-JP", "EUC-KR", "EUC-TW", "CP949"}) {
    SCOPED_TRACE(codeset);
    KeyDecoder decoder(TerminalEncoding{TerminalEncoding::Kind::other, codeset});
    int typed_count = 0, entered = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead >= 0xA0 && lead <= 0xDF) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
        const auto typed = iconv_one(codeset, "CP932", sjis);
        if (!typed || static_cast<unsigned char>((*typed)[0]) < 0x80) continue;
        ++typed_count;
        const std::vector<Key> keys = keys_of(decoder, *typed);
        ASSERT_EQ(keys.size(), 1u) << std::hex << lead << ' ' << trail << ": " << describe(keys);
        if (keys[0].kind == KeyKind::beep_only) continue;
        ASSERT_EQ(keys[0].kind, KeyKind::character) << std::hex << lead << ' ' << trail;
        EXPECT_EQ(iconv_one(codeset, "CP932", std::string(keys[0].text())), typed)
            << std::hex << lead << ' ' << trail << " comes back as another character";
        ++entered;
      }
    }
    EXPECT_GT(typed_count, 1000) << "iconv converted too few characters";
    EXPECT_GT(entered, typed_count / 2);
  }
}

}  // namespace
}  // namespace tessal
