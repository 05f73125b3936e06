// A paste at the prompt: keys that come close together. Every key past the 255th byte is
// refused, and the whole paste rings once, however a slow link cuts it into pieces; a refused
// key typed on its own afterwards, after a pause as a person makes, rings again.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "pty_screen.h"

namespace tessal::testing {
namespace {

// A paste of 400 characters in pieces used to ring a bell for every read that held a refused
// key: 2 bells in 100-byte pieces 5 ms apart, 6 in 32-byte pieces 10 ms apart.
TEST(Paste, FourHundredCharactersRingOneBellHoweverTheyAreCutIntoPieces) {
  struct Case {
    const char* name;
    std::size_t piece;
    std::chrono::milliseconds gap;
  };
  const Case cases[] = {
      {"in one write", 400, 0ms},
      {"in 100-byte writes 5 ms apart", 100, 5ms},
      {"in 32-byte writes 10 ms apart", 32, 10ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen s;
    wait_for_first_prompt(s);
    const std::string paste(400, '7');  // 255 taken, 145 refused
    for (std::size_t at = 0; at < paste.size(); at += c.piece) {
      if (at > 0) std::this_thread::sleep_for(c.gap);  // the slow link, not a wait for the program
      s.type(std::string_view(paste).substr(at, c.piece));
    }
    ASSERT_TRUE(s.wait_for_row(7, std::string(19, '7')) && s.wait_for_cursor({7, 20})) << s.dump();
    s.key(VTERM_KEY_HOME);  // typed after the paste: once it shows, every key of the paste is done
    ASSERT_TRUE(s.wait_for_cursor_shown({4, 5})) << s.dump();
    EXPECT_EQ(s.bells(), 1);

    s.key(VTERM_KEY_END);
    ASSERT_TRUE(s.wait_for_cursor_shown({7, 20})) << s.dump();
    ASSERT_TRUE(s.wait_for_idle());  // and a person's pause
    s.type("7");  // a key of its own
    ASSERT_TRUE(s.wait_until([&] { return s.bells() == 2; })) << "bells " << s.bells() << "\n" << s.dump();
  }
}

}  // namespace
}  // namespace tessal::testing
