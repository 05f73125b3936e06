// The Japanese texts against glibc's own Shift-JIS (CP932) encoding of the same words.
#include "dialogue/messages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace tessal {
namespace {

std::string to_cp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Twice the input is enough: CP932 takes at most two bytes for a character and UTF-8 at least
  // one.
  std::string in = utf8, out(utf8.size() * 2, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
  iconv_close(cd);
  // iconv lowers `ol` by what it writes, so the difference is the length used. For the nine
  // characters of the retry text, 27 bytes come in, 54 are reserved, 36 are left and 18 remain.
  out.resize(out.size() - ol);
  return out;
}

TEST(Messages, AreTheShiftJisBytesOfTheirWords) {
  struct Row { int number; const char* utf8; };  // any int, for the undefined-error text
  const Row rows[] = {
      {2, "構文に誤りがあります(ERR=2)"},
      {5, "引数が許される範囲ではありません(ERR=5)"},
      {6, "計算結果がオーバーフローしました(ERR=6)"},
      {11, "0 で除算しました(ERR=11)"},
      {13, "変数,式の型が一致しません(ERR=13)"},
      {62, "ファイルの終わりに達しました(ERR=62)"},
      {1, "未定義のエラーが発生しました(ERR=?" "?)"},
      {99, "未定義のエラーが発生しました(ERR=?" "?)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(numbered_message(static_cast<NumberedError>(row.number)), to_cp932(row.utf8)) << row.number;
  }
  EXPECT_EQ(retry_message, to_cp932("再入力してください"));
  EXPECT_EQ(key_prompt, to_cp932("何かキーを押してください"));
}

}  // namespace
}  // namespace tessal
