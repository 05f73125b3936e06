// The terminal in a codeset other than UTF-8 and Shift-JIS: the texts go out in that codeset
// (they used to go out as UTF-8), checked against glibc's iconv converting the same words
// from UTF-8; a character with no form there shows as '?' of its own width.
#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

#include "backends/posix/encoding.h"
#include "dialogue/messages.h"

namespace tessal {
namespace {

// The words in the codeset, converted from UTF-8 by iconv as a whole text.
std::string in_codeset(const std::string& utf8, const char* codeset) {
  // iconv_open takes the target codeset first and the source second.
  const iconv_t cd = iconv_open(codeset, "UTF-8");
  // Failure is the value -1 cast to iconv_t, not a null handle. The parenthesised text returned
  // here matches no expected message, so the comparison fails and prints the reason.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no iconv for " + std::string(codeset) + ")";
  std::string in = utf8;
  // Four output bytes for each input byte, plus 8, leave ample room for EUC-JP: the 6 UTF-8 bytes
  // of "１２" get 32, of which 4 are used.
  std::string out(in.size() * 4 + 8, '\0');
  char* in_ptr = in.data();
  std::size_t in_left = in.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return "(iconv failed)";
  // iconv lowers out_left by what it writes, so the difference is the converted length: 32 - 28 =
  // 4 for "１２". Without the cut the trailing NULs would count in the comparison.
  out.resize(out.size() - out_left);
  return out;
}

const TerminalEncoding euc_jp{TerminalEncoding::Kind::other, "EUC-JP"};

TEST(EncodingCodeset, LocaleWithAnotherCodesetNamesThatCodeset) {
  struct Case {
    const char* name;
    const char* codeset;
    const char* lang;
    TerminalEncoding expected;
  };
  // ANSI_X3.4-1968 is glibc's codeset name for the plain C locale, which a program is left with
  // when the named locale is not installed. In those rows only the suffix of LANG can tell EUC-JP
  // from the UTF-8 default.
  const Case cases[] = {
      {"ja_JP.eucJP installed", "EUC-JP", "ja_JP.eucJP", euc_jp},
      {"a Latin-1 locale", "ISO-8859-1", "de_DE", {TerminalEncoding::Kind::other, "ISO-8859-1"}},
      {"ja_JP.eucJP not installed", "ANSI_X3.4-1968", "ja_JP.eucJP", euc_jp},
      {"ja_JP.ujis not installed", "ANSI_X3.4-1968", "ja_JP.ujis", euc_jp},
      {"the C locale keeps UTF-8", "ANSI_X3.4-1968", "C", TerminalEncoding::utf8},
      {"the POSIX locale keeps UTF-8", "ANSI_X3.4-1968", "POSIX", TerminalEncoding::utf8},
      {"nothing set keeps UTF-8", "ANSI_X3.4-1968", "", TerminalEncoding::utf8},
  };
  for (const Case& c : cases) {
    const TerminalEncoding got = encoding_from_locale(c.codeset, "", "", c.lang);
    EXPECT_TRUE(got == c.expected) << c.name << ": got " << got.codeset;
  }
}

TEST(EncodingCodeset, EucJpTerminalGetsTheMessagesInEucJp) {
  Cp932 cp932;
  struct Case {
    const char* name;
    std::string sjis;
    std::string utf8;
  };
  // The UTF-8 column repeats each message by hand, so a changed message constant also fails here.
  const Case cases[] = {
      {"the refusal", std::string(retry_message), "再入力してください"},
      {"the key prompt", std::string(key_prompt), "何かキーを押してください"},
      {"fault 62", std::string(numbered_message(NumberedError::end_of_input)), "ファイルの終わりに達しました(ERR=62)"},
      {"full-width digits", "\x82\x50\x82\x51", "１２"},
      {"ASCII as it is", "D=? 21", "D=? 21"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_text(c.sjis, euc_jp, cp932), in_codeset(c.utf8, "EUC-JP")) << c.name;
}

TEST(EncodingCodeset, CharacterWithNoFormInTheCodesetIsAQuestionMarkOfItsWidth) {
  Cp932 cp932;
  const TerminalEncoding latin1{TerminalEncoding::Kind::other, "ISO-8859-1"};
  const TerminalEncoding cyrillic{TerminalEncoding::Kind::other, "ISO-8859-5"};
  struct Case {
    const char* name;
    TerminalEncoding encoding;
    std::string sjis;
    std::string shown;
  };
  const Case cases[] = {
      {"EUC-JP: an NEC circled 1 has no form", euc_jp, "\x87\x40", "??"},
      {"EUC-JP: half-width katakana stays one column", euc_jp, "\xb1", "\x8e\xb1"},
      {"EUC-JP: a control byte is harmless", euc_jp, "a\x1b[2J", "a?[2J"},
      {"Latin-1: hiragana has no form", latin1, "a\x82\xa0z", "a??z"},
      {"Latin-1: half-width katakana has no form", latin1, "\xb1", "?"},
      {"ISO-8859-5: a Cyrillic letter shows one column, padded to two", cyrillic, "\x84\x40",
       "\xb0 "},
      {"a codeset iconv does not know: question marks", {TerminalEncoding::Kind::other, "NO-SUCH-SET"},
       "\x82\xa0" "1", "??1"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_text(c.sjis, c.encoding, cp932), c.shown) << c.name;
}

}  // namespace
}  // namespace tessal
