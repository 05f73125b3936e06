// A paste at the prompt: keys read together. Every key past the 255th byte is refused, and
// the whole paste rings once; a refused key typed on its own afterwards rings again.
#include <gtest/gtest.h>

#include <string>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

TEST(Paste, FourHundredCharactersRingOneBellNotOneARefusedByte) {
  PtyScreen s;
  wait_for_first_prompt(s);
  s.type(std::string(400, '7'));  // 255 taken, 145 refused
  ASSERT_TRUE(s.wait_for_row(7, std::string(19, '7')) && s.wait_for_cursor({7, 20})) << s.dump();
  s.key(VTERM_KEY_HOME);  // typed after the paste: once it shows, every key of the paste is done
  ASSERT_TRUE(s.wait_for_cursor_shown({4, 5})) << s.dump();
  EXPECT_EQ(s.bells(), 1);

  s.key(VTERM_KEY_END);
  ASSERT_TRUE(s.wait_for_cursor_shown({7, 20})) << s.dump();
  s.type("7");  // a key of its own
  ASSERT_TRUE(s.wait_until([&] { return s.bells() == 2; })) << "bells " << s.bells() << "\n" << s.dump();
}

}  // namespace
}  // namespace tessal::testing
