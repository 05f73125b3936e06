// The console's input records as keys, fed fabricated records: every editing key by its
// virtual key, the Ctrl keys as the console's control codes, Alt-b and Alt-f, typed and
// composed text in Shift-JIS, and the records that are no key. These cover what Wine cannot
// type into its console: Ctrl-C as a key, and Home and End as a terminal sends them.
#include "backends/windows/key_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows/console_fakes.h"

namespace tessal {
namespace {

std::vector<Key> keys_of(const std::vector<INPUT_RECORD>& records) {
  KeyRecords decoder;
  std::vector<Key> keys;
  for (const INPUT_RECORD& r : records)
    for (const Key& k : decoder.add(r).keys) keys.push_back(k);
  return keys;
}

TEST(KeyRecords, EveryEditingKeyByItsVirtualKey) {
  struct Row {
    const char* name;
    INPUT_RECORD record;
    KeyKind kind;
  } rows[] = {
      {"Enter", key_down(VK_RETURN, u'\r'), KeyKind::enter},
      {"Backspace", key_down(VK_BACK, 0x08), KeyKind::backspace},
      {"Tab", key_down(VK_TAB, u'\t'), KeyKind::tab},
      {"Esc", key_down(VK_ESCAPE, 0x1B), KeyKind::erase_line},
      {"Delete", key_down(VK_DELETE), KeyKind::delete_char},
      {"Insert", key_down(VK_INSERT), KeyKind::toggle_insert},
      {"Home", key_down(VK_HOME), KeyKind::line_start},
      {"End", key_down(VK_END), KeyKind::line_end},
      {"Left", key_down(VK_LEFT), KeyKind::cursor_left},
      {"Right", key_down(VK_RIGHT), KeyKind::cursor_right},
      {"Ctrl-Left", key_down(VK_LEFT, 0, LEFT_CTRL_PRESSED), KeyKind::word_left},
      {"Ctrl-Right", key_down(VK_RIGHT, 0, RIGHT_CTRL_PRESSED), KeyKind::word_right},
      {"Up", key_down(VK_UP), KeyKind::beep_only},
      {"Down", key_down(VK_DOWN), KeyKind::beep_only},
      {"PgUp", key_down(VK_PRIOR), KeyKind::beep_only},
      {"PgDn", key_down(VK_NEXT), KeyKind::beep_only},
      {"F1", key_down(VK_F1), KeyKind::ignored},
      {"F12", key_down(VK_F12), KeyKind::ignored},
      {"Shift-Home", key_down(VK_HOME, 0, SHIFT_PRESSED), KeyKind::line_start},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Key> keys = keys_of({row.record});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], Key::command(row.kind));
  }
}

// With processed input off the console gives Ctrl and a letter as the control code: the same
// table as the bytes of redirected input. Ctrl-C is the break, not an event.
TEST(KeyRecords, CtrlKeysAreTheConsolesControlCodes) {
  struct Row {
    char letter;
    KeyKind kind;
  } rows[] = {
      {'B', KeyKind::word_left},   {'C', KeyKind::break_key},    {'E', KeyKind::erase_to_end},
      {'F', KeyKind::word_right},  {'H', KeyKind::backspace},    {'J', KeyKind::ignored},
      {'K', KeyKind::line_start},  {'M', KeyKind::enter},        {'N', KeyKind::line_end},
      {'R', KeyKind::toggle_insert}, {'T', KeyKind::toggle_legend}, {'U', KeyKind::erase_line},
      {'G', KeyKind::beep_only},   {'L', KeyKind::beep_only},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("Ctrl-") + row.letter);
    const auto code = static_cast<char16_t>(row.letter - '@');
    const std::vector<Key> keys = keys_of({key_down(VK_CONTROL, 0, LEFT_CTRL_PRESSED),
                                           key_down(static_cast<WORD>(row.letter), code, LEFT_CTRL_PRESSED),
                                           key_up(static_cast<WORD>(row.letter), code, LEFT_CTRL_PRESSED)});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], Key::command(row.kind));
  }
  // Entered as characters, as in redirected input.
  EXPECT_EQ(keys_of({key_down('A', 0x01, LEFT_CTRL_PRESSED)}), std::vector<Key>{Key::single(0x01)});
}

TEST(KeyRecords, AltBAndAltFMoveByWordsOtherAltKeysBeep) {
  EXPECT_EQ(keys_of({key_down(VK_MENU, 0, LEFT_ALT_PRESSED), key_down('B', u'b', LEFT_ALT_PRESSED)}),
            std::vector<Key>{Key::command(KeyKind::word_left)});
  EXPECT_EQ(keys_of({key_down('F', u'f', RIGHT_ALT_PRESSED)}), std::vector<Key>{Key::command(KeyKind::word_right)});
  EXPECT_EQ(keys_of({key_down('X', u'x', LEFT_ALT_PRESSED)}), std::vector<Key>{Key::command(KeyKind::beep_only)});
  // Alt with a key whose character is a control code beeps and leaves the line alone.
  for (const WORD vk : {WORD{VK_RETURN}, WORD{VK_BACK}, WORD{VK_TAB}, WORD{VK_ESCAPE}}) {
    SCOPED_TRACE(vk);
    EXPECT_EQ(keys_of({key_down(vk, 0, LEFT_ALT_PRESSED)}), std::vector<Key>{Key::command(KeyKind::beep_only)});
  }
  // AltGr is Ctrl and Alt at once: it types characters.
  EXPECT_EQ(keys_of({key_down('Q', u'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED)}), std::vector<Key>{Key::single('@')});
}

TEST(KeyRecords, TypedTextBecomesShiftJisAndWhatHasNoFormBeeps) {
  struct Row {
    const char* name;
    std::u16string typed;  // one character
    std::vector<Key> keys;
  } rows[] = {
      {"ASCII", u"7", {Key::single('7')}},
      {"hiragana a", u"\u3042", {Key::pair(0x82, 0xA0)}},
      {"full-width 1", u"\uFF11", {Key::pair(0x82, 0x50)}},
      {"half-width katakana a", u"\uFF71", {Key::single(0xB1)}},
      {"kanji ni of Nihon", u"\u65E5", {Key::pair(0x93, 0xFA)}},
      {"full-width tilde, the wave dash of code page 932", u"\uFF5E", {Key::pair(0x81, 0x60)}},
      {"backslash stays itself", u"\\", {Key::single(0x5C)}},
      // Only a best fit would give these a Shift-JIS form: refused, never changed.
      {"yen sign", u"\u00A5", {Key::command(KeyKind::beep_only)}},
      {"e acute", u"\u00E9", {Key::command(KeyKind::beep_only)}},
      // Code page 932 takes U+0080 to byte 0x80, which is no character of the program.
      {"U+0080", u"\u0080", {Key::command(KeyKind::beep_only)}},
      {"an emoji, a surrogate pair", u"\U0001F600", {Key::command(KeyKind::beep_only)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<INPUT_RECORD> records;
    for (char16_t unit : row.typed) records.push_back(key_down(0, unit));
    for (char16_t unit : row.typed) records.push_back(key_up(0, unit));
    EXPECT_EQ(keys_of(records), row.keys);
  }
}

// A held key repeats; a key let go, a modifier alone, the mouse and the focus are no key;
// the character Alt composes on the number pad comes with Alt let go.
TEST(KeyRecords, RepeatsReleasesModifiersAndComposedCharacters) {
  EXPECT_EQ(keys_of({key_record(true, '9', u'9', 0, 3)}),
            (std::vector<Key>{Key::single('9'), Key::single('9'), Key::single('9')}));
  EXPECT_TRUE(keys_of({key_up('9', u'9'), key_down(VK_SHIFT, 0, SHIFT_PRESSED), key_down(VK_CONTROL, 0, LEFT_CTRL_PRESSED)}).empty());
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  INPUT_RECORD mouse{};
  mouse.EventType = MOUSE_EVENT;
  EXPECT_TRUE(keys_of({focus, mouse}).empty());
  EXPECT_EQ(keys_of({key_down(VK_MENU, 0, LEFT_ALT_PRESSED), key_down(VK_NUMPAD6, 0, LEFT_ALT_PRESSED),
                     key_up(VK_NUMPAD6, 0, LEFT_ALT_PRESSED), key_up(VK_MENU, u'A')}),
            std::vector<Key>{Key::single('A')});
  // A packet of composed text (an input method) arrives with the virtual key VK_PACKET.
  EXPECT_EQ(keys_of({key_down(VK_PACKET, u'\u6F22'), key_up(VK_PACKET, u'\u6F22')}),
            std::vector<Key>{Key::pair(0x8A, 0xBF)});
}

TEST(KeyRecords, SizeRecordSaysTheConsoleResized) {
  KeyRecords decoder;
  const KeyRecords::Decoded d = decoder.add(size_record(80, 30));
  EXPECT_TRUE(d.resized);
  EXPECT_TRUE(d.keys.empty());
  EXPECT_FALSE(decoder.add(key_down('1', u'1')).resized);
}

}  // namespace
}  // namespace tessal
