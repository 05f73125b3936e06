// Hostile input: every class of bad input has its stated behaviour, and whatever the input the
// dialogue ends with one of the program's ends (status 0 after D = 0 or the break, 1 after a
// fault stop) with CR LF line ends only. The dialogue runs in memory over the redirected
// console with a fixed clock; what only a file or a pipe can bring goes through the real
// binary (hostile_binary_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "dialogue/clock.h"
#include "dialogue/fault.h"
#include "dialogue/main_loop.h"
#include "dialogue/messages.h"
#include "backends/common/stream_console.h"
#include "tests/fixed_clock.h"
#include "tests/program_messages.h"

namespace tessal {
namespace {

// ---- the expected texts ----

const std::string input_end = message(NumberedError::end_of_input) + module_line(FaultSite::input_end) + "\r\n";
// The report and the question for D = 3, up to the answer.
const std::string report_3 = "\r\nGrundzahl... 3 \r\n           3 \r\nCULC ? (Y/N) ? ";

// ---- running the dialogue ----

struct Session {
  std::string out;
  int status = -1;
};

// Every end of the dialogue: status 0 or 1, and only CR LF pairs as line ends.
void expect_program_end(const Session& s) {
  EXPECT_TRUE(s.status == 0 || s.status == 1) << "status " << s.status;
  for (std::size_t i = 0; i < s.out.size(); ++i) {
    if (s.out[i] == '\n') {
      ASSERT_TRUE(i > 0 && s.out[i - 1] == '\r') << "a bare LF at " << i;
    }
    if (s.out[i] == '\r') {
      ASSERT_TRUE(i + 1 < s.out.size() && s.out[i + 1] == '\n') << "a bare CR at " << i;
    }
  }
}

Session dialogue(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  StreamDisplay display(out);
  StreamKeys keys(in);
  Console console{display, keys};
  const FixedClock clock;
  Session s;
  s.status = run_dialogue(console, clock);
  s.out = out.str();
  expect_program_end(s);
  return s;
}

struct Row {
  const char* name;
  std::string input;
  std::string output;  // after the banner
  int status;
};

void expect_rows(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": input \"" + hex(row.input) + "\"");
    const Session s = dialogue(row.input);
    EXPECT_EQ(hex(s.out), hex(banner + row.output));
    EXPECT_EQ(s.status, row.status);
  }
}

// ---- NUL bytes ----

// A NUL is a command that only beeps, and a beep writes nothing to redirected output: a NUL
// between characters changes nothing at all, at either prompt.
TEST(HostileInput, NulBetweenCharactersChangesNothing) {
  const std::string bases[] = {"21\rY\r0\r", "3\ry\r12abc\r0\r", "23\rN\r\r", "-5\rY\r", "7"};
  for (const std::string& base : bases) {
    const Session plain = dialogue(base);
    for (std::size_t at = 0; at <= base.size(); ++at) {
      std::string input = base;
      input.insert(at, std::string(3, '\0'));
      SCOPED_TRACE("\"" + hex(input) + "\"");
      const Session s = dialogue(input);
      EXPECT_EQ(s.out, plain.out);
      EXPECT_EQ(s.status, plain.status);
    }
  }
}

// ---- invalid Shift-JIS ----

// A lead byte not followed by a trail byte is dropped and the byte after it is taken on its
// own; a byte that can only be a trail byte, or has no character, is a character of its own.
// Nothing ever joins a lead byte with the byte of a command, nor keeps half a character.
TEST(HostileInput, InvalidShiftJisIsNeverJoinedNorHalfKept) {
  const std::string full_width_1 = "\x82\x50";
  expect_rows({
      {"lead byte at the end of a line", "0\x81\r", "D=? 0\r\n", 0},
      {"lead byte followed by CR: the CR ends the line", "\x81\r", "D=? \r\n", 0},
      {"lead byte at the end of the input", "21\x81", "D=? 21\r\n" + input_end, 1},
      {"a lone lead byte is the whole input", "\x81", "D=? \r\n" + input_end, 1},
      {"lead byte followed by a digit", "\x9f" "0\r", "D=? 0\r\n", 0},
      {"lead byte followed by BS: the BS edits", "12\xe0\x08\rn\r0\r",
       "D=? 1\r\n" + report_3 + "n\r\n" + banner + "D=? 0\r\n", 0},
      {"lead byte followed by Ctrl-C: the break", "12\x81\x03", "D=? 12*Break*", 0},
      {"a lead byte as trail byte pairs with the lead before it", "\x81\x81\r0\r",
       "D=? \x81\x81\r\n\r\n" + retry + "D=? 0\r\n", 0},
      {"a NUL between lead and trail: the trail stands alone", "\x82" + std::string(1, '\0') + "\x50\r0\r",
       "D=? P\r\n\r\n" + retry + "D=? 0\r\n", 0},
      {"a lone trail byte 80", "\x80\r0\r", "D=? \x80\r\n\r\n" + retry + "D=? 0\r\n", 0},
      {"a half-width katakana", "\xb1\r0\r", "D=? \xb1\r\n\r\n" + retry + "D=? 0\r\n", 0},
      {"FD, FE, FF have no character", "\xfd\xfe\xff\r0\r", "D=? \xfd\xfe\xff\r\n\r\n" + retry + "D=? 0\r\n", 0},
      {"a double-byte character past 254 bytes is refused whole",
       std::string(254, '1') + full_width_1 + "\r0\r",
       "D=? " + std::string(254, '1') + "\r\n\r\n" + message(NumberedError::argument_out_of_range) + retry + "D=? 0\r\n", 0},
      {"at the yes/no prompt, lead byte followed by CR is an empty answer", "3\r\x82\r0\r",
       "D=? 3\r\n" + report_3 + "\r\n" + banner + "D=? 0\r\n", 0},
      {"at the yes/no prompt, a lead byte pairs with the Y after it: no yes", "3\r\x82Y\r0\r",
       "D=? 3\r\n" + report_3 + "\x82Y\r\n" + banner + "D=? 0\r\n", 0},
      {"at the yes/no prompt, a lead byte before a blank is dropped: a yes", "3\r\x82 y\r0\r",
       "D=? 3\r\n" + report_3 +
           " y\r\n1991-04-23\r\n10:15:02\r\n*** reduced form : f(x,y) ***\r\n-1=< KB =< 1\r\n\r\n"
           "1991-04-23\r\n10:15:02\r\n\r\nHD 3 = 1 \r\n\r\nD=? 0\r\n",
       0},
  });
}

// ---- long lines and line feeds ----

// The line buffer keeps the first 255 bytes and refuses the rest with a beep (which writes
// nothing); a line that never ends is written as kept when the input runs out, then fault 62.
TEST(HostileInput, LineOfAMegabyteKeepsOnly255Bytes) {
  const std::string megabyte(1 << 20, '7');
  const std::string kept = "D=? " + std::string(255, '7') + "\r\n";
  expect_rows({
      {"no CR: the end of input", megabyte, kept + input_end, 1},
      {"then CR: a 255-digit D is error 5", megabyte + "\r0\r", kept + "\r\n" + message(NumberedError::argument_out_of_range) + retry + "D=? 0\r\n", 0},
      {"double-byte characters: 127 of them fit", std::string(1 << 20, '\x82'),
       "D=? " + [] {
         std::string s;
         for (int i = 0; i < 127; ++i) s += "\x82\x82";
         return s;
       }() + "\r\n" + input_end,
       1},
  });
}

// LF is ignored wherever it comes: input of only LFs is input with no line at all.
TEST(HostileInput, InputOfOnlyLineFeedsIsTheEndOfInput) {
  expect_rows({
      {"only LFs", std::string(100000, '\n'), "D=? \r\n" + input_end, 1},
      {"LFs, then CR: an empty line ends", std::string(1000, '\n') + "\r", "D=? \r\n", 0},
      {"LF between digits", "2\n\n1\rn\r0\r",
       "D=? 21\r\n\r\nGrundzahl... 23 \r\n           23 \r\nCULC ? (Y/N) ? n\r\n" + banner + "D=? 0\r\n", 0},
      {"LF as the answer", "3\r\n\n\n", "D=? 3\r\n" + report_3 + "\r\n" + input_end, 1},
  });
}

// ---- every control code and high byte at both prompts ----

// What one byte typed into an empty line leaves, from the console's key table:
enum class ByteClass {
  entered,   // entered into the line as a character: 01 04 0F-11 13 16-1A, 80, A0-DF, FD-FF
  blanks,    // TAB (8 blanks), cursor right at the end of the line (1 blank)
  lead,      // a lead byte: dropped, since the CR after it is no trail byte
  enter,     // CR
  break_key, // Ctrl-C
  nothing,   // a command on an empty line, a beep, or LF: the line stays empty
};

ByteClass byte_class(int b) {
  static const std::set<int> entered_controls = {0x01, 0x04, 0x0F, 0x10, 0x11, 0x13,
                                                 0x16, 0x17, 0x18, 0x19, 0x1A};
  if (entered_controls.count(b) || b == 0x80 || (b >= 0xA0 && b <= 0xDF) || b >= 0xFD)
    return ByteClass::entered;
  if (b == 0x09 || b == 0x1C) return ByteClass::blanks;
  if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) return ByteClass::lead;
  if (b == 0x0D) return ByteClass::enter;
  if (b == 0x03) return ByteClass::break_key;
  return ByteClass::nothing;
}

std::string hostile_bytes() {
  std::string bytes;
  for (int b = 0x00; b <= 0x1F; ++b) bytes += static_cast<char>(b);
  for (int b = 0x7F; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// At "D=": a character is refused and asked again; blanks, commands and a dropped lead byte
// leave an empty line or blanks, which is 0 and ends the program; Ctrl-C is the break.
TEST(HostileInput, NoControlOrHighByteMisreadAtTheNumberPrompt) {
  for (char c : hostile_bytes()) {
    const int b = static_cast<unsigned char>(c);
    const std::string typed(1, c);
    std::string want = banner + "D=? ";
    switch (byte_class(b)) {
      case ByteClass::entered: want += typed + "\r\n\r\n" + retry + "D=? 0\r\n"; break;
      case ByteClass::blanks: want += std::string(b == 0x09 ? 8 : 1, ' ') + "\r\n"; break;
      case ByteClass::break_key: want += "*Break*"; break;
      default: want += "\r\n"; break;
    }
    SCOPED_TRACE("byte " + hex(typed));
    const Session s = dialogue(typed + "\r0\r");
    EXPECT_EQ(hex(s.out), hex(want));
    EXPECT_EQ(s.status, 0);
  }
}

// At the yes/no question: anything but Y or y is a no, and the banner comes back; Ctrl-C is
// the break. A CR typed as the answer ends it at once, so the CR after it is an empty D.
TEST(HostileInput, NoControlOrHighByteMisreadAtTheYesNoPrompt) {
  for (char c : hostile_bytes()) {
    const int b = static_cast<unsigned char>(c);
    const std::string typed(1, c);
    std::string want = banner + "D=? 3\r\n" + report_3;
    switch (byte_class(b)) {
      case ByteClass::entered: want += typed + "\r\n" + banner + "D=? 0\r\n"; break;
      case ByteClass::blanks: want += std::string(b == 0x09 ? 8 : 1, ' ') + "\r\n" + banner + "D=? 0\r\n"; break;
      case ByteClass::break_key: want += "*Break*"; break;
      case ByteClass::enter: want += "\r\n" + banner + "D=? \r\n"; break;
      default: want += "\r\n" + banner + "D=? 0\r\n"; break;
    }
    SCOPED_TRACE("byte " + hex(typed));
    const Session s = dialogue("3\r" + typed + "\r0\r");
    EXPECT_EQ(hex(s.out), hex(want));
    EXPECT_EQ(s.status, 0);
  }
}

// ---- numbers at the boundaries of the conversion ----

// The edges of the conversion (its own tests are in conversion_test.cpp) where the D question
// meets them: past 2^53 - 1 is error 5, overflow error 6, a value that converts to 0 ends the
// program, any other value starts the search.
TEST(HostileInput, NoBoundaryNumberMisjudgedAtTheDQuestion) {
  const std::string to_3 = report_3 + "n\r\n" + banner + "D=? 0\r\n";
  expect_rows({
      {"2^53 - 1 is accepted", "9007199254740991\rn\r0\r",
       "D=? 9007199254740991\r\n\r\nGrundzahl... 9007199254740991 \r\n           6361 \r\n"
       "           69431 \r\n           20394401 \r\nCULC ? (Y/N) ? n\r\n" + banner + "D=? 0\r\n",
       0},
      {"2^53 - 1 + .5 rounds to 2^53: error 5", "9007199254740991.5\r0\r",
       "D=? 9007199254740991.5\r\n\r\n" + message(NumberedError::argument_out_of_range) + retry + "D=? 0\r\n", 0},
      {"-(2^53) is error 5 too", "-9007199254740992\r0\r",
       "D=? -9007199254740992\r\n\r\n" + message(NumberedError::argument_out_of_range) + retry + "D=? 0\r\n", 0},
      {"the largest double is error 5", "1.7976931348623157D+308\r0\r",
       "D=? 1.7976931348623157D+308\r\n\r\n" + message(NumberedError::argument_out_of_range) + retry + "D=? 0\r\n", 0},
      {"the next decimal past it is error 6", "1.7976931348623159D+308\r0\r",
       "D=? 1.7976931348623159D+308\r\n\r\n" + message(NumberedError::overflow) + retry + "D=? 0\r\n", 0},
      {"under half the smallest subnormal is 0: the end", "2.4703282292062327D-324\r",
       "D=? 2.4703282292062327D-324\r\n", 0},
      {"the smallest subnormal starts the search at 1", "4.9406564584124654D-324\rn\r0\r",
       "D=? 4.9406564584124654D-324\r\n" + to_3, 0},
      {"&H wrapped to 0 is the end", "&H100000000\r", "D=? &H100000000\r\n", 0},
      {"&H wrapped to 1", "&H100000001\rn\r0\r", "D=? &H100000001\r\n" + to_3, 0},
      {"&HFFFF is -1: with a yes, fault 5", "&HFFFF\rY\r",
       "D=? &HFFFF\r\n\r\nGrundzahl...-1 \r\n          -1 \r\nCULC ? (Y/N) ? Y\r\n"
       "1991-04-23\r\n10:15:02\r\n*** reduced form : f(x,y) ***\r\n\r\n" + message(NumberedError::argument_out_of_range) +
           module_line(FaultSite::bound_root) + "\r\n",
       1},
  });
}

}  // namespace
}  // namespace tessal
