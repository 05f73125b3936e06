// Input line conversion: the decimal, radix and character-code forms, type suffixes, the
// errors 2, 6 and 13, refused lines, and the text rules; decimal values checked against strtod.
// Shift-JIS bytes are spelled out as escapes; "\x82\x50" is the full-width 1.
#include "dialogue/conversion.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tessal {

// GoogleTest finds this by the namespace of the argument's type, so it stands in tessal and not in
// the unnamed namespace below. Without it a failed row would show raw bytes or a bare value
// instead of the error's number.
void PrintTo(NumberedError e, std::ostream* out) { *out << "error " << static_cast<int>(e); }

namespace {

// ---- number rows ----

using enum NumberedError;

// The outcome a row expects. A refused line is a case of its own: the conversion then gives
// neither a value nor an error, while an error row demands that exact error and no value.
struct Want {
  enum Kind { kValue, kRefused, kError } kind;
  double value = 0;
  std::optional<NumberedError> error;
};
Want value(double v) { return {Want::kValue, v, std::nullopt}; }
Want error(NumberedError e) { return {Want::kError, 0, e}; }
const Want refused{Want::kRefused, 0, std::nullopt};

// The line is a std::string so that a row can be put together from pieces, such as "&H" and forty
// F's; the name appears only in the failure trace.
struct NumberRow {
  const char* name;
  std::string line;
  Want want;
};

// Converts the row's line and compares both halves of the result, value and error. A failed ASSERT
// leaves only this function, so the value is not read when absent and the rows after it still run.
void check(const NumberRow& row) {
  SCOPED_TRACE(std::string(row.name) + ": \"" + row.line + "\"");
  const Conversion<double> got = convert_number(row.line);
  switch (row.want.kind) {
    case Want::kValue:
      ASSERT_TRUE(got.value.has_value()) << testing::PrintToString(got.error);
      // An exact comparison with no tolerance: a result one unit in the last place away fails.
      EXPECT_EQ(*got.value, row.want.value);
      // -0 and +0 compare equal, so the line above cannot tell them apart and the sign bit is
      // looked at separately.
      if (row.want.value == 0) {
        EXPECT_FALSE(std::signbit(*got.value)) << "-0 must become +0";
      }
      EXPECT_EQ(got.error, std::nullopt);
      break;
    case Want::kRefused:
      EXPECT_FALSE(got.value.has_value());
      EXPECT_EQ(got.error, std::nullopt);
      break;
    case Want::kError:
      EXPECT_FALSE(got.value.has_value());
      EXPECT_EQ(got.error, row.want.error);
      break;
  }
}

// Serves number rows and text rows alike. The check for TextRow is declared further down and is
// found through the type of the row when the template is instantiated, so it has to stay in the
// same namespace as that type.
template <typename Row, std::size_t N>
void check_all(const Row (&rows)[N]) {
  for (const Row& row : rows) check(row);
}

// An empty line is the number 0, not a refusal. An exponent letter without digits turns the whole
// number into 0, so "5E" is 0 and not 5. The two ends of the range differ: 1E-400 quietly becomes
// 0, while 1E400 is an error.
TEST(ConvertNumber, EdgeCasesAtTheDPrompt) {
  const NumberRow rows[] = {
      {"empty line", "", value(0)},
      {"blanks only", "     ", value(0)},
      {"zero", "0", value(0)},
      {"exponent without digits", "5E", value(0)},
      {"exponent without mantissa", "E5", value(0)},
      {"underflow", "1E-400", value(0)},
      {"lower-case e", "1e3", value(1000)},
      {"D exponent", "1D3", value(1000)},
      {"negative exponent", "5E-2", value(5E-2)},
      {"# suffix", "12#", value(12)},
      {"! suffix", "12!", value(12)},
      {"full-width digits", "\x82\x50\x82\x51\x82\x52", value(123)},
      {"% on a fraction", "12.5%", error(type_mismatch)},
      {"overflow", "1E400", error(overflow)},
      {"letters after the number", "12abc", refused},
  };
  check_all(rows);
}

// Blanks, TAB and LF count for nothing anywhere in a decimal number, even inside its digits or
// between E and its sign: "1 E - 2" is 0.01. In the full-width blank row the literal is split in
// two because a hex escape takes in every hex digit after it, and \x40 would otherwise swallow the
// 42.
TEST(ConvertNumber, DecimalFormIgnoresBlanksAndTakesEitherCase) {
  const NumberRow rows[] = {
      {"blanks between digits", "1 2 3", value(123)},
      {"blank after sign", "- 5", value(-5)},
      {"TAB and LF inside", "\t1\t2\n3\n", value(123)},
      {"blanks around exponent", "1 E - 2", value(0.01)},
      {"blank before suffix", "12 #", value(12)},
      {"plus sign", "+7", value(7)},
      {"D lower case", "1d3", value(1000)},
      {"D without digits", "5D", value(0)},
      {"E and sign without digits", "5E+", value(0)},
      {"lone point", ".", value(0)},
      {"lone sign", "-", value(0)},
      {"sign and point", "-.", value(0)},
      {"point last", "1.", value(1)},
      {"point first", ".5", value(0.5)},
      {"leading zeros", "000012", value(12)},
      {"zeros after point", "0.000125", value(0.000125)},
      {"full-width blank before", "\x81\x40" "42", value(42)},
      {"full-width minus and point", "\x81\x7c\x82\x50\x81\x44\x82\x54", value(-1.5)},
      {"full-width plus", "\x81\x7b\x82\x58", value(9)},
      {"full-width E", "\x82\x50\x82\x64\x82\x52", value(1000)},
      {"full-width lower-case d", "\x82\x50\x82\x84\x82\x52", value(1000)},
      {"full-width # suffix", "\x82\x58\x81\x94", value(9)},
  };
  check_all(rows);
}

// Several ways to reach a negative zero: zero digits after a minus sign, a value too small for a
// double, an exponent without digits and a sign alone. The long D-324 value lies just under half
// the smallest subnormal and so rounds to 0.
TEST(ConvertNumber, NegativeZeroBecomesPositiveZero) {
  for (const char* line : {"-0", "-0.0E5", "-1E-400", "-2.4703282292062327D-324", "-5E", "-"}) {
    SCOPED_TRACE(line);
    const Conversion<double> got = convert_number(line);
    ASSERT_TRUE(got.value.has_value());
    EXPECT_EQ(*got.value, 0);
    EXPECT_FALSE(std::signbit(*got.value));
  }
}

// Refusal carries no error number, unlike a failed suffix or an overflow. A number takes one
// suffix at most, so "12%%" is refused at the second sign. "1E" alone would be 0, but the F in
// "1EF" is left over and refuses the line. The bytes 0x81 0x45 form one character whose second
// byte equals an ASCII E, and it must not start an exponent. Blanks, harmless in decimal numbers,
// refuse the line after & or &H.
TEST(ConvertNumber, AnythingButBlanksAfterTheNumberRefusesTheLine) {
  const NumberRow rows[] = {
      {"two points", "1.2.3", refused},
      {"comma between numbers", "1,2", refused},
      {"comma after number", "1,", refused},
      {"full-width comma", "1\x81\x43", refused},
      {"full-width closing quote", "1\x81\x68", refused},
      {"point after exponent", "1E5.3", refused},
      {"two exponent signs", "1E+-5", refused},
      {"two signs", "--5", refused},
      {"digit after suffix", "12#3", refused},
      {"two suffixes", "12%%", refused},
      {"quoted number", "\"12\"", refused},
      {"double-byte with an E-like trail byte", "1\x81\x45", refused},
      {"half-width katakana", "1\xb1", refused},
      {"sign before ampersand", "-&H10", refused},
      {"lone ampersand", "&", refused},
      {"ampersand and blank", "& H10", refused},
      {"ampersand and 8", "&8", refused},
      {"blank inside hex", "&H 10", refused},
      {"blank before radix suffix", "&H10 #", refused},
      {"non-octal digit", "&O18", refused},
      {"hex after exponent letter", "1EF", refused},
  };
  check_all(rows);
}

// ---- radix forms ----

TEST(ConvertNumber, RadixWrapsAt32BitsAndReads16BitValuesSigned) {
  // Only the low 32 bits count. A result that fits in 16 bits is read as a signed 16-bit number, a
  // larger one as a signed 32-bit number: &HFFFF is -1, but &H10000 is 65536. &H1FFFF0000 loses
  // its leading 1, and the remaining FFFF0000 is -65536. The octal rows repeat the same limits,
  // with &O177777 equal to &HFFFF.
  const NumberRow rows[] = {
      {"&HFFFF is -1", "&HFFFF", value(-1)},
      {"&H7FFF", "&H7FFF", value(32767)},
      {"&H8000", "&H8000", value(-32768)},
      {"&H10000 is past 16 bits", "&H10000", value(65536)},
      {"&H7FFFFFFF", "&H7FFFFFFF", value(2147483647)},
      {"&H80000000", "&H80000000", value(-2147483648.0)},
      {"&HFFFFFFFF", "&HFFFFFFFF", value(-1)},
      {"&H100000000 wraps to 0", "&H100000000", value(0)},
      {"&H100000001 wraps to 1", "&H100000001", value(1)},
      {"&H1FFFF0000 wraps to -65536", "&H1FFFF0000", value(-65536)},
      {"&H forty digits wrap to all 32 bits", "&H" + std::string(40, 'F'), value(-1)},
      {"lower case", "&hff", value(255)},
      {"no digits", "&H", value(0)},
      {"octal", "&O17", value(15)},
      {"octal without O", "&17", value(15)},
      {"octal 16 bits", "&o177777", value(-1)},
      {"octal one past 16 bits", "&O200000", value(65536)},
      {"octal 32 bits", "&O37777777777", value(-1)},
      {"octal wraps at 2^32", "&O40000000000", value(0)},
      {"octal without O at the top of 32 bits", "&17777777777", value(2147483647)},
      {"octal no digits", "&O", value(0)},
      {"blanks around", "  &H10  ", value(16)},
      {"full-width ampersand and H", "\x81\x95\x82\x67\x82\x50\x82\x4f", value(16)},
  };
  check_all(rows);
}

// &J takes four hex digits, two bytes from 21 to 7E; &K takes row and cell in decimal, each from
// 01 to 94. Both give 256 + 94 * (row - 1) + (cell - 1). For &J3021 the row is 0x30 - 0x20 = 16
// and the cell is 1, so the result is 256 + 1410 = 1666. A wrong digit or length here is a syntax
// error, whereas a wrong digit after &O refuses the line.
TEST(ConvertNumber, CharacterCodesAndTheirMalformedForms) {
  const NumberRow rows[] = {
      {"&J first code", "&J2121", value(256)},
      {"&K first code", "&K0101", value(256)},
      {"&J row 16", "&J3021", value(256 + 94 * 15)},
      {"&K row 16", "&K1601", value(256 + 94 * 15)},
      {"&J last code", "&J7E7E", value(256 + 94 * 93 + 93)},
      {"&K last code", "&K9494", value(256 + 94 * 93 + 93)},
      {"&j lower case", "&j3021", value(1666)},
      {"&J three digits", "&J212", error(syntax)},
      {"&J five digits", "&J21212", error(syntax)},
      {"&J no digits", "&J", error(syntax)},
      {"&J non-hex", "&JZZZZ", error(syntax)},
      {"&J row byte 0x20", "&J2021", error(syntax)},
      {"&J cell byte 0x7F", "&J217F", error(syntax)},
      {"&J row byte 0x7F", "&J7F21", error(syntax)},
      {"&K row 0", "&K0001", error(syntax)},
      {"&K row 95", "&K9501", error(syntax)},
      {"&K cell 95", "&K0195", error(syntax)},
      {"&K three digits", "&K123", error(syntax)},
      {"&K hex digit", "&K12A4", error(syntax)},
      {"&K five digits", "&K12345", error(syntax)},
  };
  check_all(rows);
}

// Runs through the whole square of 94 by 94 codes, so a slip at the end of a row, where the cell
// returns to 1 and the row goes up, cannot hide between samples.
TEST(ConvertNumber, JisCodeAndRowCellGiveTheSameNumber) {
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      char jis[8], kuten[8];
      std::snprintf(jis, sizeof jis, "&J%02X%02X", row + 0x20, cell + 0x20);
      std::snprintf(kuten, sizeof kuten, "&K%02d%02d", row, cell);
      SCOPED_TRACE(std::string(jis) + " " + kuten);
      const Conversion<double> j = convert_number(jis), k = convert_number(kuten);
      ASSERT_TRUE(j.value && k.value);
      EXPECT_EQ(*j.value, *k.value);
      // The two forms agreeing is not enough, since both could be off by the same amount; the
      // formula fixes the number itself.
      EXPECT_EQ(*k.value, 256 + 94 * (row - 1) + (cell - 1));
    }
  }
}

// ---- type suffixes ----

TEST(ConvertNumber, SuffixRangesAndWholeness) {
  // % demands a whole number within 16 signed bits and & one within 32; # and ! leave the value
  // alone, so 0.1! is not cut to single precision. The suffix judges the converted value: &HFFFF%
  // passes as -1, while &H10000% fails as 65536. The order of the tests shows where two things are
  // wrong: overflow comes first, then the suffix, then leftover text, so "12.5%abc" is an error
  // and not a refusal.
  const NumberRow rows[] = {
      {"% in range", "12%", value(12)},
      {"% upper end", "32767%", value(32767)},
      {"% past upper end", "32768%", error(type_mismatch)},
      {"% lower end", "-32768%", value(-32768)},
      {"% past lower end", "-32769%", error(type_mismatch)},
      {"& upper end", "2147483647&", value(2147483647)},
      {"& past upper end", "2147483648&", error(type_mismatch)},
      {"& lower end", "-2147483648&", value(-2147483648.0)},
      {"& past lower end", "-2147483649&", error(type_mismatch)},
      {"& on a fraction", "1.5&", error(type_mismatch)},
      {"# keeps a fraction", "1.5#", value(1.5)},
      {"! keeps the full double", "0.1!", value(0.1)},
      {"% on a radix value", "&HFFFF%", value(-1)},
      {"% on a 17-bit radix value", "&H10000%", error(type_mismatch)},
      {"& on a radix value", "&H10000&", value(65536)},
      {"overflow is met before the suffix", "1E400%", error(overflow)},
      {"suffix error is met before the rest", "12.5%abc", error(type_mismatch)},
      {"suffix on exponent without digits", "5E%", value(0)},
  };
  check_all(rows);
}

// ---- decimal value ----

TEST(ConvertNumber, DigitsPast18AreDroppedNotRounded) {
  // 2^53 + 1 lies halfway between two doubles; a 19th digit just above would decide for the
  // upper one if it were taken (strtod does), but it is dropped and the tie goes to even.
  const char* past18 = "9007199254740993.001";
  // Confirms that strtod does take the 19th digit and rounds up. The first row below therefore
  // tells dropping from keeping it.
  ASSERT_EQ(std::strtod(past18, nullptr), 9007199254740994.0);
  // A dropped digit before the point still counts as a place: 23 digits keep 18 and gain a factor
  // of 10^5. In the D+288 row the first 18 digits give 1.7976931348623158E308, which rounds down
  // to the largest double, while the full 21 digits would round up to infinity. Zeros in front of
  // the first nonzero digit use up none of the 18.
  const NumberRow rows[] = {
      {"19th digit dropped", past18, value(9007199254740992.0)},
      {"18th digit kept", "9007199254740993.01", value(9007199254740994.0)},
      {"18 significant digits", "123456789012345678", value(123456789012345678.0)},
      {"19 significant digits", "1234567890123456789", value(1234567890123456780.0)},
      {"dropped digits past the rounding edge to infinity", "179769313486231580799D+288",
       value(std::numeric_limits<double>::max())},
      {"dropped digits move the point", "12345678901234567890123",
       value(std::strtod("12345678901234567800000", nullptr))},
      {"dropped fraction digits", "0.1234567890123456789999",
       value(std::strtod("0.123456789012345678", nullptr))},
      {"leading zeros are not significant", "0.0000001234567890123456789",
       value(std::strtod("0.0000001234567890123456780", nullptr))},
  };
  check_all(rows);
}

TEST(ConvertNumber, ScaleIsSummedBeforeItIsClamped) {
  // A 1 with 400 zeros and E-400 cancel to a scale of 0. If the exponent alone were first held to
  // -346, 54 places would be left over and the result would be 1E54. The rows at the ends show why
  // the clamp changes no result: even a mantissa of 1 overflows at 314, and even eighteen nines at
  // -346 come to about 1E-328, which rounds to 0.
  const NumberRow rows[] = {
      {"400 dropped places and E-400", "1" + std::string(400, '0') + "E-400", value(1)},
      {"400 places after the point and E400", "." + std::string(399, '0') + "1E400", value(1)},
      {"huge exponent overflows, not wraps", "1E99999999999999999999", error(overflow)},
      {"huge negative exponent is 0", "1E-99999999999999999999", value(0)},
      {"zero with a huge exponent", "0E99999999", value(0)},
      {"top of the clamp overflows", "1E314", error(overflow)},
      {"past the top of the clamp", "1D+315", error(overflow)},
      {"bottom of the clamp", "1D-346", value(0)},
      {"past the bottom of the clamp", "1D-347", value(0)},
      {"bottom of the clamp is 0", "999999999999999999E-346", value(0)},
  };
  check_all(rows);
}

// Pairs of decimals that differ in the last digit lie on both sides of a rounding edge: at the top
// between the largest double and infinity, at the bottom at half the smallest subnormal, where one
// rounds up to it and the other down to 0.
TEST(ConvertNumber, RangeEndsOfTheDouble) {
  const double max = std::numeric_limits<double>::max();
  // denorm_min and not min, which for a double is the smallest normal number, the last row's
  // DBL_MIN.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const NumberRow rows[] = {
      {"2^53 - 1", "9007199254740991", value(9007199254740991.0)},
      {"2^53", "9007199254740992", value(9007199254740992.0)},
      {"2^53 + 1 is a tie: to even", "9007199254740993", value(9007199254740992.0)},
      {"2^52 - 0.5", "4503599627370495.5", value(4503599627370495.5)},
      {"largest double", "1.7976931348623157D+308", value(max)},
      {"rounds down to largest", "1.7976931348623158D+308", value(max)},
      {"rounds up to infinity", "1.7976931348623159D+308", error(overflow)},
      {"negative overflow", "-1.8D308", error(overflow)},
      {"clear overflow", "1D309", error(overflow)},
      {"smallest subnormal", "4.9406564584124654D-324", value(tiny)},
      {"just over half of it", "2.4703282292062328D-324", value(tiny)},
      {"just under half of it", "2.4703282292062327D-324", value(0)},
      {"smallest normal", "2.2250738585072014D-308", value(DBL_MIN)},
  };
  check_all(rows);
}

// For these the quotient, rounded to nearest in long double, lands exactly halfway between two
// doubles and a second rounding to even goes the wrong way; the value must still be the
// correctly rounded one.
TEST(ConvertNumber, NoSecondRoundingAtAHalfwayLongDouble) {
  for (const char* line : {"18.9427237697518E-2", "58102.9294368226E-6", "999.944648223437E-5"}) {
    SCOPED_TRACE(line);
    const Conversion<double> got = convert_number(line);
    ASSERT_TRUE(got.value.has_value());
    // Exact equality, because a miss by one unit is just what a second rounding would cause.
    EXPECT_EQ(*got.value, std::strtod(line, nullptr));
  }
}

// The conversion rounds toward zero inside and must leave the process as it found it. With
// mingw-w64, feholdexcept and fesetenv kept only the x87 state: after the first conversion
// SSE went on rounding toward zero (1.0 / 10 gave 0.09999999999999999), and masked no
// exception less or more than before only when MXCSR was saved and put back too.
TEST(ConvertNumber, LeavesTheRoundingAndExceptionMasksAsTheyWere) {
#if defined(__SSE2__)
  // The flags are left out of the comparison because an inexact or overflowing conversion may set
  // them. What remains is control: the exception masks, the rounding mode and the handling of
  // subnormals.
  const unsigned status_flags = 0x3F;  // MXCSR's sticky exception flags
  const unsigned control_before = _mm_getcsr() & ~status_flags;
#endif
  // Different ways through the conversion: an inexact value, a tie, an underflow, dropped digits,
  // and an overflow that ends in an error. The state must be restored on that last way out as
  // well.
  for (const char* line : {"0.1", "9007199254740993", "1E-400", "123456789012345678901234", "1E400"}) {
    SCOPED_TRACE(line);
    convert_number(line);
    // volatile makes the divisions happen at run time, in the rounding mode then in force; folded
    // by the compiler, they would come out right in any mode. The two quotients complement each
    // other: the double nearest 1/10 lies above it, so rounding down shows there, and the one
    // nearest 1/3 lies below it, so rounding up shows there.
    volatile double one = 1, ten = 10, three = 3;
    EXPECT_EQ(one / ten, 0.1);
    EXPECT_EQ(one / three, 1.0 / 3.0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__SSE2__)
    EXPECT_EQ(_mm_getcsr() & ~status_flags, control_before) << std::hex << "MXCSR " << _mm_getcsr();
#endif
  }
}

// An inexact result that an earlier operation left in the SSE flags is not the conversion's
// own: mingw-w64's feholdexcept cleared only the x87 flags, fetestexcept saw the old one, and
// 2^53 + 1, a tie, went up to 2^53 + 2.
TEST(ConvertNumber, AnEarlierInexactResultDoesNotDecideATie) {
  // volatile again keeps the division at run time, since a quotient computed by the compiler would
  // set no flag and the test would check nothing.
  volatile double one = 1, three = 3;
  volatile double third = one / three;  // inexact: the flag stays set
  (void)third;
  const Conversion<double> got = convert_number("9007199254740993");
  ASSERT_TRUE(got.value.has_value());
  // 2^53 + 1 fits a 64-bit significand, so the conversion itself has nothing inexact before the
  // final rounding, and the tie goes to the even 2^53.
  EXPECT_EQ(*got.value, 9007199254740992.0);
}

TEST(ConvertNumber, EveryWholeNumberBelow2To53IsExact) {
  std::mt19937_64 random(53);
  for (int i = 0; i < 3000; ++i) {
    // A shift by 11 leaves 53 bits, the most a double holds for any whole number; shifts up to 60
    // bring in short numbers down to four bits, which unshifted random values would almost never
    // give.
    const std::uint64_t n = random() >> (11 + random() % 50);
    const std::string line = std::to_string(n);
    SCOPED_TRACE(line);
    const Conversion<double> got = convert_number(line);
    ASSERT_TRUE(got.value.has_value());
    EXPECT_EQ(*got.value, static_cast<double>(n));
    EXPECT_EQ(static_cast<std::uint64_t>(*got.value), n);
  }
}

// A random decimal of up to 18 digits with a point somewhere and an exponent; the scale stays
// within 10^±27, where the power of ten is exact and the result must be correctly rounded.
std::string random_decimal(std::mt19937_64& random, int digits, int min_exp, int max_exp) {
  std::string s = random() % 2 ? "-" : "";
  // The point may fall anywhere from before the first digit to after the last; in the latter case
  // the loop ends before writing it and the number has none.
  const int point = static_cast<int>(random() % (digits + 1));
  for (int i = 0; i < digits; ++i) {
    if (i == point) s += '.';
    s += static_cast<char>('0' + random() % 10);
  }
  // Both ends of the exponent range are included.
  const int exp = min_exp + static_cast<int>(random() % (max_exp - min_exp + 1));
  return s + "E" + std::to_string(exp);
}

TEST(ConvertNumber, SameAsStrtodForDecimalsOfModerateScale) {
  std::mt19937_64 random(15);
  for (int i = 0; i < 5000; ++i) {
    // 3000 lines of 15 digits, then 2000 of 1 to 18. With 18 digits after the point and E-9 the
    // scale reaches 10^-27, the limit for an exact power: 5^27 is about 7.5E18 and fits in 64
    // bits, 5^28 does not. Longer numbers or wider exponents would break the exact comparison
    // below.
    const int digits = i < 3000 ? 15 : 1 + static_cast<int>(random() % 18);
    const std::string line = random_decimal(random, digits, -9, 9);
    SCOPED_TRACE(line);
    const Conversion<double> got = convert_number(line);
    ASSERT_TRUE(got.value.has_value());
    const double want = std::strtod(line.c_str(), nullptr);
    EXPECT_EQ(*got.value, want == 0 ? 0.0 : want);
  }
}

// Far out the power of ten is itself rounded to 64 bits, so the result may miss the correctly
// rounded double, but never by more than one unit.
TEST(ConvertNumber, WithinOneUnitOfStrtodAcrossTheRange) {
  std::mt19937_64 random(308);
  for (int i = 0; i < 3000; ++i) {
    // The exponents are chosen to stay inside the double's range: fifteen digits with E290 remain
    // below 1E305, so no line overflows, and with E-300 the last place is 1E-315, subnormal but
    // not yet lost.
    const std::string line = random_decimal(random, 15, -300, 290);
    SCOPED_TRACE(line);
    const Conversion<double> got = convert_number(line);
    ASSERT_TRUE(got.value.has_value());
    const double want = std::strtod(line.c_str(), nullptr);
    if (*got.value != want) {
      // nextafter steps to the neighbouring double, so the unit is measured at the value itself
      // and holds for subnormals and at powers of two, where a fixed relative tolerance would not.
      EXPECT_TRUE(std::nextafter(want, INFINITY) == *got.value ||
                  std::nextafter(want, -INFINITY) == *got.value);
    }
  }
}

// ---- text ----

struct TextRow {
  const char* name;
  std::string line;
  // A refused line differs from an accepted empty text: the optional is empty for the first and
  // holds "" for the second.
  std::optional<std::string> want;  // empty: refused
};

// The optionals are compared whole, so a refusal and an empty text cannot pass for each other. No
// error is expected in any row, whether the text is taken or refused.
void check(const TextRow& row) {
  SCOPED_TRACE(std::string(row.name) + ": \"" + row.line + "\"");
  const Conversion<std::string> got = convert_text(row.line);
  EXPECT_EQ(got.value, row.want);
  EXPECT_EQ(got.error, std::nullopt);
}

// Blanks around the item are removed and those inside it kept. A comma outside quotes refuses the
// line even with nothing beside it. Unlike numbers, text is not brought to half width: a
// full-width Y stays as its two bytes, and a full-width comma or quote is ordinary text.
TEST(ConvertText, ItemRulesOfTheYesNoQuestion) {
  const TextRow rows[] = {
      {"y between blanks", "   y   ", "y"},
      {"quoted Y", "\"Y\"", "Y"},
      {"two items", "Y,N", std::nullopt},
      {"comma after the item", "Y,", std::nullopt},
      {"comma first", ",Y", std::nullopt},
      {"full-width Y stays two bytes", "\x82\x78", "\x82\x78"},
      {"empty line", "", ""},
      {"blanks only", "    ", ""},
      {"case kept", "yEs", "yEs"},
      {"blanks inside kept", "a  b ", "a  b"},
      {"leading TAB, LF and full-width blank", "\t\n\x81\x40Y", "Y"},
      {"trailing full-width blank", "Y\x81\x40 ", "Y"},
      {"full-width comma is no separator", "Y\x81\x43N", "Y\x81\x43N"},
      {"full-width closing quote is no quote", "\x81\x68Y\x81\x68", "\x81\x68Y\x81\x68"},
      {"quote inside unquoted text", "a\"b", "a\"b"},
      // 0x82 0x81 is the full-width a; its trail byte and the @ after it must not be read as
      // the full-width blank 0x81 0x40.
      {"no false full-width blank", "\x82\x81@", "\x82\x81@"},
  };
  check_all(rows);
}

// A quote counts only as the first character after the blanks. What follows it is taken as it
// stands up to the next quote, or to the end of the line with its trailing blanks if there is
// none. After the closing quote only blanks may come, so a doubled quote does not stand for a
// quote inside the text but refuses the line.
TEST(ConvertText, QuotedTextKeepsCommasAndBlanks) {
  const TextRow rows[] = {
      {"comma inside quotes", "\"Y,N\"", "Y,N"},
      {"blanks inside quotes", "  \" a, b \"", " a, b "},
      {"blanks after closing quote", "\"Y\"   ", "Y"},
      {"no closing quote runs to the end", "\"abc  ", "abc  "},
      {"empty quotes", "\"\"", ""},
      {"double-byte inside quotes", "\"\x83\x5c\"", "\x83\x5c"},
      {"comma after closing quote", "\"Y\" ,N", std::nullopt},
      {"text after closing quote", "\"Y\"x", std::nullopt},
      {"second quoted item", "\"Y\"\"N\"", std::nullopt},
  };
  check_all(rows);
}

}  // namespace
}  // namespace tessal
