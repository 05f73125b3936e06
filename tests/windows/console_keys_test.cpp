// The console's key source over fabricated reads: a Ctrl-C that the control handler took is
// the break in its turn, a size record has the display draw again, a paste is one burst, and
// the key prompt takes a key pressed, never a key let go.
#include "backends/windows/console_keys.h"

#include <gtest/gtest.h>

#include "tests/windows/console_fakes.h"

namespace tessal {
namespace {

TEST(ConsoleKeys, BreakEventIsTheBreakKeyAfterTheKeysBeforeIt) {
  FakeConsoleInput input;
  input.reads.push_back({{key_down('1', u'1'), key_up('1', u'1'), key_down('2', u'2')}});
  input.reads.push_back({{}, true});
  ConsoleKeys keys(input);
  EXPECT_EQ(keys.read_key(), Key::single('1'));
  EXPECT_EQ(keys.read_key(), Key::single('2'));
  EXPECT_EQ(keys.read_key(), Key::command(KeyKind::break_key));
  EXPECT_EQ(keys.read_key(), std::nullopt) << "the console is gone: the input has ended";
}

TEST(ConsoleKeys, SizeRecordHasTheDisplayDrawAgain) {
  FakeConsoleInput input;
  input.reads.push_back({{size_record(80, 30), key_down('5', u'5')}});
  ConsoleKeys keys(input);
  int resized = 0;
  keys.on_resize([&] { ++resized; });
  EXPECT_EQ(keys.read_key(), Key::single('5'));
  EXPECT_EQ(resized, 1);
}

// One read with more records waiting is a paste: its keys ring the editor's bell once.
TEST(ConsoleKeys, RecordsReadTogetherAreOneBurst) {
  FakeConsoleInput input;
  input.reads.push_back({{key_down('1', u'1'), key_down('2', u'2')}});
  input.reads.push_back({{key_down('3', u'3')}});
  ConsoleKeys keys(input);
  keys.read_key();
  EXPECT_FALSE(keys.typed_with_previous());
  keys.read_key();
  EXPECT_TRUE(keys.typed_with_previous());
  keys.read_key();
  EXPECT_TRUE(keys.typed_with_previous()) << "the third record was waiting when the first read was made";
}

TEST(ConsoleKeys, KeyPromptTakesAKeyPressedAndDropsTheRest) {
  FakeConsoleInput input;
  input.reads.push_back({{key_up(VK_RETURN, u'\r'), key_down(VK_SHIFT, 0, SHIFT_PRESSED)}});
  input.reads.push_back({{key_down('Q', u'q'), key_up('Q', u'q')}});
  input.reads.push_back({{key_down('Z', u'z')}});
  ConsoleKeys keys(input);
  keys.wait_any_key();
  EXPECT_TRUE(input.reads.empty()) << "the keys after it are dropped";
  EXPECT_GE(input.discarded, 1);
}

TEST(ConsoleKeys, TypedAheadKeysAreDroppedAfterAPause) {
  FakeConsoleInput input;
  input.reads.push_back({{key_down('1', u'1'), key_down('2', u'2')}});
  ConsoleKeys keys(input);
  EXPECT_EQ(keys.read_key(), Key::single('1'));
  keys.discard_typeahead();
  EXPECT_GT(input.paused_ms, 0);
  EXPECT_EQ(keys.read_key(), std::nullopt) << "the 2 read with the 1 is dropped too";
}

}  // namespace
}  // namespace tessal
