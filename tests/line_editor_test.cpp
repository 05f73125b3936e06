// The line editor as a state machine: bytes go through the console's key table (as they do
// from redirected input) and the buffer, cursor and insert flag are checked after each case.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key.h"

namespace tessal {
namespace {

// The result of one run of keys: `type` plays bytes into a new editor and fills this in, and the
// table tests below compare it with literal expectations. The text is the struct's own copy, so it
// outlives the editor it came from.
struct Edited {
  std::string text;
  // A byte offset into the text, not a count of characters: after one double-byte character it is
  // 2.
  std::size_t cursor;
  // One entry for each key, in order, not for each byte: a byte that completes no key adds
  // nothing, so this can be shorter than the input and is empty for empty input.
  std::vector<LineEditor::Outcome> outcomes;
};

// Editor and key table are new on every call, so each case starts with an empty line, overwrite
// mode and no half-read character, and no case can affect the next. The view carries its length,
// so a NUL byte is passed on like the others.
Edited type(std::string_view bytes) {
  LineEditor editor;
  ByteKeys keys;
  Edited e;
  for (char c : bytes)
    if (auto key = keys.add(static_cast<std::uint8_t>(c))) e.outcomes.push_back(editor.apply(*key));
  e.text = editor.text();
  e.cursor = editor.cursor();
  return e;
}

struct Case {
  const char* name;
  std::string keys;
  std::string text;
  std::size_t cursor;
};

// Both trail bytes, 0x60 and 0x61, are also ASCII characters (0x61 is 'a'), so a key table or
// editor that lost track of the pairs would show up as stray characters in the text.
const std::string A2 = "\x82\x60";  // full-width A, one double-byte character
const std::string B2 = "\x82\x61";  // full-width B

TEST(LineEditor, KeyTable) {
  // An example of how a row plays out: in "BS keeps insert mode", Ctrl-K goes to the start, Ctrl-R
  // turns insert on, X and Y give "XYabc" with the cursor at 2, BS leaves "Xabc" at 1, and Z gives
  // "XZabc" at 2; had insert gone off, Z would have replaced the a. Literals are split where a hex
  // digit follows an escape, since "\x0ed" would be read as one escape. The NUL row passes its
  // length because construction from a plain pointer stops at the NUL.
  const Case cases[] = {
      {"plain typing", "abc", "abc", 3},
      {"overwrite is the start mode", "abc\x0bX", "Xbc", 1},
      {"insert mode moves the rest right", "abc\x0b\x12X", "Xabc", 1},
      {"cursor left switches insert off", "abc\x0b\x12X\x1dY", "Yabc", 1},
      {"BS keeps insert mode", "abc\x0b\x12XY\x08Z", "XZabc", 2},
      {"TAB keeps insert mode", "ab\x0b\x12\x09", "        ab", 8},
      {"BS deletes left of the cursor", "abc\x08", "ab", 2},
      {"BS at the start deletes under the cursor", "abc\x0b\x08", "bc", 0},
      {"DEL deletes under the cursor", "abc\x1d\x7f", "ab", 2},
      {"DEL at the end does nothing", "abc\x7f", "abc", 3},
      {"TAB fills to the next multiple of 8", "ab\x09", "ab      ", 8},
      {"TAB at a multiple of 8 writes 8 blanks", "\x09", "        ", 8},
      {"ESC erases the line", "abc\x1b", "", 0},
      {"Ctrl-U erases the line", "abc\x15", "", 0},
      {"Ctrl-E deletes to the end", "abcdef\x0b\x1c\x1c\x05", "ab", 2},
      {"Ctrl-K then Ctrl-N", "abc\x0b\x0e" "d", "abcd", 4},
      {"cursor right at the end adds a blank", "a\x1c", "a ", 2},
      {"cursor right moves over a character", "ab\x0b\x1cX", "aX", 2},
      {"cursor left at the start does nothing", "\x1d" "a", "a", 1},
      {"Ctrl-B to the previous word", "12 34\x02", "12 34", 3},
      {"Ctrl-B twice", "12 34\x02\x02", "12 34", 0},
      {"Ctrl-B skips blanks and signs", "ab +-\x02", "ab +-", 0},
      {"Ctrl-F to the next word", "12 34\x0b\x06", "12 34", 3},
      {"Ctrl-F past the last word", "12 34\x0b\x06\x06", "12 34", 5},
      {"LF is ignored", "a\nb", "ab", 2},
      {"control codes are entered as characters", "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11},
      {"NUL only beeps", std::string("a\0b", 3), "ab", 2},
      {"double-byte character is one unit for BS", A2 + B2 + "\x08", A2, 2},
      {"double-byte character is one unit for cursor left", A2 + B2 + "\x1d\x1dx", "x" + B2, 1},
      {"double-byte character is one unit for DEL", A2 + B2 + "\x0b\x7f", B2, 0},
      {"double-byte character is one unit for cursor right", A2 + B2 + "\x0b\x1cx", A2 + "x", 3},
      {"overwriting a double-byte character replaces both bytes", A2 + "\x0bx", "x", 1},
      {"a single byte overwritten by a double-byte character", "ab\x0b" + A2, A2 + "b", 2},
      {"Ctrl-B treats double-byte characters as a word", "1 " + A2 + B2 + "\x02", "1 " + A2 + B2, 2},
      {"a lead byte without its trail byte is dropped", "a\x82\x1d" "b", "b", 1},
      {"half-width katakana is a single byte", "\xb1\xb2\x08", "\xb1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Edited e = type(c.keys);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.cursor, c.cursor);
  }
}

TEST(LineEditor, CommandsReportTheirOutcome) {
  using O = LineEditor::Outcome;
  // Only the outcome of the last key is compared; the letters before it just give the command a
  // line to act on.
  struct Row { const char* name; std::string keys; O last; };
  const Row rows[] = {
      {"Enter", "ab\r", O::enter},     {"Ctrl-C", "ab\x03", O::break_key},
      {"Ctrl-T", "\x14", O::toggle_legend}, {"Ctrl-G", "\x07", O::beep},
      {"Ctrl-L", "\x0c", O::beep},     {"cursor up", "\x1e", O::beep},
      {"cursor down", "\x1f", O::beep}, {"a character", "x", O::editing},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Edited e = type(r.keys);
    // Must stop the test here, as back() on an empty vector is undefined.
    ASSERT_FALSE(e.outcomes.empty());
    EXPECT_EQ(e.outcomes.back(), r.last);
  }
}

// The line holds at most 255 bytes. A key that would go past that beeps, and `type` leaves the
// cursor at 255 after the filling, so the next character would be an append.
TEST(LineEditor, BeepsAtThe256thByteAndKeepsTheLine) {
  const std::string full(255, 'a');
  Edited e = type(full + "b");
  EXPECT_EQ(e.text, full);
  EXPECT_EQ(e.outcomes.back(), LineEditor::Outcome::beep);

  e = type(full + "\x1c");  // cursor right at the end would add a 256th byte
  EXPECT_EQ(e.text, full);
  EXPECT_EQ(e.outcomes.back(), LineEditor::Outcome::beep);

  // Overwriting stays within the limit; a double-byte character over one byte would not.
  e = type(full + "\x0bxy");
  // Two of the 255 bytes are replaced in place, leaving 253, so the length never changes.
  EXPECT_EQ(e.text, "xy" + std::string(253, 'a'));
  e = type(full + "\x0b" + A2);
  // Two bytes in place of one would make 256, so the whole character is refused and the first byte
  // stays as it was.
  EXPECT_EQ(e.text, full);
  EXPECT_EQ(e.outcomes.back(), LineEditor::Outcome::beep);

  // A TAB fills up to the limit, then beeps.
  e = type(std::string(250, 'a') + "\x09");
  // From column 250 the next multiple of 8 is 256, six blanks away; five fit, and they stay in the
  // line although the key reports a beep.
  EXPECT_EQ(e.text, std::string(250, 'a') + std::string(5, ' '));
  EXPECT_EQ(e.outcomes.back(), LineEditor::Outcome::beep);
}

TEST(LineEditor, InsertFlagFollowsTheCommands) {
  LineEditor editor;
  EXPECT_FALSE(editor.insert_mode());
  editor.apply(Key::command(KeyKind::toggle_insert));
  EXPECT_TRUE(editor.insert_mode());
  // One editor goes through all these keys without insert being set again, so the first key to
  // clear the flag fails its own check and those after it.
  for (KeyKind keeps : {KeyKind::backspace, KeyKind::tab, KeyKind::delete_char,
                        KeyKind::toggle_legend}) {
    editor.apply(Key::command(keeps));
    EXPECT_TRUE(editor.insert_mode()) << static_cast<int>(keeps);
  }
  // Has to come last, since it turns insert off.
  editor.apply(Key::command(KeyKind::beep_only));
  EXPECT_FALSE(editor.insert_mode());
}

// The keys are built by hand here because the key table joins lead and trail bytes itself; the
// editor has to refuse a malformed character on its own. 0x41 is no lead byte, so the second pair
// is not a double-byte character.
TEST(LineEditor, RefusesCharactersThatWouldSplitTheBuffer) {
  LineEditor editor;
  EXPECT_EQ(editor.apply(Key::single(0x82)), LineEditor::Outcome::beep);  // a lone lead byte
  EXPECT_EQ(editor.apply(Key::pair(0x41, 0x42)), LineEditor::Outcome::beep);
  EXPECT_EQ(editor.text(), "");
}

}  // namespace
}  // namespace tessal
