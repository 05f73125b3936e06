// The real binary over redirected standard input and output: whole transcripts, byte for
// byte, with only the date and time lines and the fault address masked.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/program_run.h"

namespace tessal {
namespace {

// Date and time lines are replaced first by clock_masked, then the address alone. The words around
// it stay in the result, so a fault line that loses " at address " still fails the comparison. For
// example " at address 0E3A:04C2" becomes " at address <addr>".
std::string masked(const std::string& out) {
  // Static, so the pattern is compiled once for all cases. It takes upper-case hexadecimal only:
  // an address printed in lower case stays unmasked and fails the test.
  static const std::regex address(" at address [0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_replace(clock_masked(out, "<date>", "<time>"), address, " at address <addr>");
}

// Follows the message of a fault that ends the program with status 1. It is already in masked
// form, so it matches only output that went through masked().
const std::string module = "module=TESSAL   at address <addr>\r\n";

// Starts at the prompt without the banner and ends after the blank line, so a case can put the
// banner before it and the next "D=? " straight after it.
const std::string report_23_yes =
    "D=? 21\r\n"
    "\r\n"
    "Grundzahl... 23 \r\n"
    "           23 \r\n"
    "CULC ? (Y/N) ? Y\r\n"
    "<date>\r\n"
    "<time>\r\n"
    "*** reduced form : f(x,y) ***\r\n"
    "-2=< KB =< 2\r\n"
    "\r\n"
    "<date>\r\n"
    "<time>\r\n"
    "\r\n"
    "HD 23 = 3 \r\n"
    "\r\n";

// One run: the keys sent, with \r as Enter, and the masked output and exit status expected back.
struct Transcript {
  const char* name;
  std::string input;
  std::string output;
  int status;
};

TEST(Transcript, MainPathsByteForByte) {
  // A refused entry gives its message, if it has one, then retry and the same prompt, and the run
  // can still end with 0; a fault gives message and module and ends with 1. For the column cases,
  // "D=? " fills 4 columns: 75 digits end at column 79, so *Break* starts at 80 and stays, while
  // 76 digits would put it at 81 and it moves to a new line. The literal "12\x03" "34\r" is split
  // because a hexadecimal escape would otherwise take in the digits 34.
  const Transcript cases[] = {
      {"21 and Y, then 0", "21\rY\r0\r", banner + report_23_yes + "D=? 0\r\n", 0},
      {"LF is ignored between lines", "21\r\nY\r\n0\r\n", banner + report_23_yes + "D=? 0\r\n", 0},
      {"a no brings the banner back", "23\rN\r\r",
       banner + "D=? 23\r\n\r\nGrundzahl... 23 \r\n           23 \r\nCULC ? (Y/N) ? N\r\n" +
           banner + "D=? \r\n",
       0},
      {"an empty line ends", "\r", banner + "D=? \r\n", 0},
      {"0 ends", "0\r", banner + "D=? 0\r\n", 0},
      {"a refused line is asked again", "12abc\r0\r",
       banner + "D=? 12abc\r\n\r\n" + retry + "D=? 0\r\n", 0},
      {"a refused answer is asked again", "3\rY,N\ry\r0\r",
       banner + "D=? 3\r\n\r\nGrundzahl... 3 \r\n           3 \r\nCULC ? (Y/N) ? Y,N\r\n\r\n" +
           retry + "CULC ? (Y/N) ? y\r\n<date>\r\n<time>\r\n*** reduced form : f(x,y) ***\r\n" +
           "-1=< KB =< 1\r\n\r\n<date>\r\n<time>\r\n\r\nHD 3 = 1 \r\n\r\nD=? 0\r\n",
       0},
      {"error 13", "12.5%\r0\r", banner + "D=? 12.5%\r\n\r\n" + message(NumberedError::type_mismatch) + retry + "D=? 0\r\n", 0},
      {"error 6", "1E400\r0\r", banner + "D=? 1E400\r\n\r\n" + message(NumberedError::overflow) + retry + "D=? 0\r\n", 0},
      {"error 2", "&K9999\r0\r", banner + "D=? &K9999\r\n\r\n" + message(NumberedError::syntax) + retry + "D=? 0\r\n", 0},
      {"a D past 2^53 - 1 is error 5", "9007199254740992\r0\r",
       banner + "D=? 9007199254740992\r\n\r\n" + message(NumberedError::argument_out_of_range) + retry + "D=? 0\r\n", 0},
      {"the end of input is fault 62", "21\r",
       banner + "D=? 21\r\n\r\nGrundzahl... 23 \r\n           23 \r\nCULC ? (Y/N) ? \r\n" +
           message(NumberedError::end_of_input) + module,
       1},
      {"the end of input inside a line writes the line first", "4",
       banner + "D=? 4\r\n" + message(NumberedError::end_of_input) + module, 1},
      {"a negative D with a yes is fault 5", "-5\rY\r",
       banner + "D=? -5\r\n\r\nGrundzahl...-5 \r\n          -5 \r\nCULC ? (Y/N) ? Y\r\n" +
           "<date>\r\n<time>\r\n*** reduced form : f(x,y) ***\r\n\r\n" + message(NumberedError::argument_out_of_range) + module,
       1},
      {"Ctrl-C inside a line", "12\x03" "34\r", banner + "D=? 12*Break*", 0},
      {"Ctrl-C moves to the end of the line first", "123\x1d\x1d\x03", banner + "D=? 123*Break*", 0},
      {"an item past column 80 starts a new line", std::string(90, '1') + "\x03",
       banner + "D=? " + std::string(90, '1') + "\r\n*Break*", 0},
      {"an item at column 80 stays on the line", std::string(75, '1') + "\x03",
       banner + "D=? " + std::string(75, '1') + "*Break*", 0},
      {"an item at column 81 starts a new line", std::string(76, '1') + "\x03",
       banner + "D=? " + std::string(76, '1') + "\r\n*Break*", 0},
      {"a D that is not whole starts at the next whole number", "23.5\rN\r0\r",
       banner + "D=? 23.5\r\n\r\nGrundzahl... 24 \r\n           4 \r\n           2 \r\n           3 \r\n" +
           "CULC ? (Y/N) ? N\r\n" + banner + "D=? 0\r\n",
       0},
      {"editing keys never reach the output", "29\x08\x31\rN\r0\r",
       banner + "D=? 21\r\n\r\nGrundzahl... 23 \r\n           23 \r\nCULC ? (Y/N) ? N\r\n" +
           banner + "D=? 0\r\n",
       0},
  };
  for (const Transcript& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended run = run_binary(c.input);
    // Only the program's output is masked; the expected text must hold the placeholders itself.
    // EXPECT lets the status check and the remaining cases run after a mismatch.
    EXPECT_EQ(masked(run.out), c.output);
    EXPECT_EQ(run.status, c.status);
  }
}

// Pins the addresses that masked() hides from the transcripts above.
TEST(Transcript, AddressNamesTheFaultSiteTheSameEveryRun) {
  struct Site {
    const char* name;
    std::string input;
    std::string address;
  };
  // The first input runs out at the Y/N question, the second faults after the yes, so two
  // different places in the program are covered.
  const Site sites[] = {{"the end of input", "21\r", " at address 0E3A:04C2\r\n"},
                        {"the bound's square root", "-5\rY\r", " at address 0E3A:1D7E\r\n"}};
  for (const Site& site : sites) {
    SCOPED_TRACE(site.name);
    const Ended a = run_binary(site.input);
    const Ended b = run_binary(site.input);
    // The clock is masked because the two runs may fall in different seconds; the address is left
    // in, so it must be equal in both.
    EXPECT_EQ(clock_masked(a.out), clock_masked(b.out));
    EXPECT_NE(a.out.find(site.address), std::string::npos) << a.out;
  }
}

// The fast count on its threads, through the program.
TEST(FastCount, LargestDCountedInTheProgramsOutput) {
  // 2^53 - 1, the largest D accepted: one more is refused with error 5 in the transcripts above.
  const Ended e = run_binary("9007199254740991\rY\r0\r");
  EXPECT_EQ(e.signal, 0);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
  // Only the result line is looked for, so no clock masking is needed.
  EXPECT_NE(e.out.find("HD 9007199254740991 = 63977664 \r\n"), std::string::npos) << e.out;
}

}  // namespace
}  // namespace tessal
