// The program's Shift-JIS texts in the console's output code pages, through Windows' own
// tables: 932 as they are, 65001 as UTF-8 with the columns kept, any other code page without
// best fit; and the bytes that are no character never reach the console.
#include "backends/windows/console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessal {
namespace {

const std::string retry = "\x8d\xc4\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";  // 再入力してください

TEST(CodePageText, EachCodePageGetsItsOwnFormInTheSameColumns) {
  struct Row {
    const char* name;
    std::string sjis;
    unsigned code_page;
    std::string sent;
  } rows[] = {
      {"932: the bytes as they are", retry, 932, retry},
      {"65001: UTF-8", "\x82\xa0", 65001, "\xe3\x81\x82"},
      {"65001: a half-width katakana", "\xb1", 65001, "\xef\xbd\xb1"},
      // The full-width minus of code page 932 shows one column wide where it is U+2212's
      // neighbour; U+FF0D is full-width and takes two.
      {"65001: full-width hyphen-minus", "\x81\x7c", 65001, "\xef\xbc\x8d"},
      {"65001: the Greek alpha is one column: padded", "\x83\xbf", 65001, "\xce\xb1 "},
      {"437: no Japanese: one ? a column", "\x82\xa0" "A", 437, "??A"},
      {"1252: no hiragana", "\x82\xa0", 1252, "??"},
      {"1253: alpha in Greek, one column, padded", "\x83\xbf", 1253, "\xe1 "},
      {"ASCII everywhere", "D=? 21", 437, "D=? 21"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(code_page_text(row.sjis, row.code_page), row.sent);
  }
}

// Byte 0x80 is no character of the program; code page 932 would hand it to the console as the
// control U+0080. Control bytes and a lone lead byte would put an escape sequence or half a
// character on the screen.
TEST(CodePageText, BytesThatAreNoCharacterShowAsQuestionMarks) {
  for (unsigned code_page : {932u, 65001u, 437u}) {
    SCOPED_TRACE(code_page);
    EXPECT_EQ(code_page_text("\x80", code_page), "?");
    EXPECT_EQ(code_page_text("\xa0\xfd\xfe\xff", code_page), "????");
    EXPECT_EQ(code_page_text("\x1b[2J", code_page), "?[2J");
    EXPECT_EQ(code_page_text("\x82", code_page), "?") << "a lead byte at the end";
    EXPECT_EQ(code_page_text("\x07\x7f", code_page), "??");
  }
}

TEST(ShiftJisOf, OnlyACharacterThatComesBackAsItself) {
  EXPECT_EQ(shift_jis_of(u"\u3042"), std::optional<std::string>("\x82\xa0"));
  EXPECT_EQ(shift_jis_of(u"~"), std::optional<std::string>("~"));
  EXPECT_EQ(shift_jis_of(u"\u00A5"), std::nullopt) << "the yen sign best-fits to the backslash";
  EXPECT_EQ(shift_jis_of(u"\u0080"), std::nullopt);
  EXPECT_EQ(shift_jis_of(u"\U0001F600"), std::nullopt);
  EXPECT_EQ(shift_jis_of(u""), std::nullopt);
}

}  // namespace
}  // namespace tessal
