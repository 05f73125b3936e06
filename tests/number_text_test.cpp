// Number text: the sign character, 16-digit rounding with an exact half going down, and the
// choice between plain and exponent (D) form, checked against known texts and against printf.
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace tessal {
namespace {

struct Row {
  const char* name;
  double value;
  const char* text;
};

void expect_rows(const Row* begin, const Row* end) {
  for (const Row* row = begin; row != end; ++row) {
    SCOPED_TRACE(row->name);
    EXPECT_EQ(number_text(row->value), row->text);
  }
}

TEST(NumberText, TextsOfTheNumbersTheDialogueShows) {
  const Row rows[] = {
      {"23", 23, " 23"},
      {"-5", -5, "-5"},
      {"0", 0.0, " 0"},
      {"-0", -0.0, " 0"},
      {"16-digit whole", 1234567890123456, " 1234567890123456"},
      {"17-digit whole", 12345678901234567.0, " 1.234567890123457D+16"},
      {"1E16", 1E16, " 1D+16"},
      {"0.5", 0.5, " .5"},
      {"-0.5", -0.5, "-.5"},
      {"1/3", 1.0 / 3, " .3333333333333333"},
      {"2.5E-7", 2.5E-7, " .00000025"},
      {"1E-16", 1E-16, " .0000000000000001"},
      {"1E-17", 1E-17, " 1D-17"},
      {"1.5E-16", 1.5E-16, " 1.5D-16"},
      {"1/30", 1.0 / 30, " 3.333333333333333D-02"},
      {"1E100", 1E100, " 1D+100"},
  };
  expect_rows(std::begin(rows), std::end(rows));
}

TEST(NumberText, SignIsBlankForZeroOfEitherSignAndMinusOnlyBelowZero) {
  const Row rows[] = {
      {"+0", 0.0, " 0"},
      {"-0", -0.0, " 0"},
      {"smallest positive", 4.9406564584124654E-324, " 4.940656458412465D-324"},
      {"smallest negative", -4.9406564584124654E-324, "-4.940656458412465D-324"},
      {"-1", -1, "-1"},
      {"-1/3", -1.0 / 3, "-.3333333333333333"},
      {"-1E100", -1E100, "-1D+100"},
  };
  expect_rows(std::begin(rows), std::end(rows));
}

// The exact halves below are doubles whose 17th significant digit is a 5 with nothing after it
// (1234567890123455.5 and 3 × 2^-23 = 3.5762786865234375E-7 are exact). The 16th digit is odd,
// so rounding half up or half to even would both show one more.
TEST(NumberText, ExactHalfRoundsDownNotUpOrToEven) {
  const Row rows[] = {
      {"plain half", 1234567890123455.5, " 1234567890123455"},
      {"plain half, even 16th digit", 1234567890123456.5, " 1234567890123456"},
      {"negative half goes toward zero", -1234567890123455.5, "-1234567890123455"},
      {"exponent-form half", 3 * std::ldexp(1.0, -23), " 3.576278686523437D-07"},
      {"7 * 2^-23", 7 * std::ldexp(1.0, -23), " 8.344650268554687D-07"},
      {"just over a half", 1234567890123455.75, " 1234567890123456"},
      {"just under a half", 1234567890123455.25, " 1234567890123455"},
  };
  expect_rows(std::begin(rows), std::end(rows));
}

TEST(NumberText, RoundingCarriesIntoANewLeadingDigit) {
  const Row rows[] = {
      // The nearest doubles lie just below the powers of ten: 1E-16 is 9.99999999999999979E-17,
      // 1E-7 is 9.99999999999999955E-8, 1E24 is 9.99999999999999983E23, and 1E23 is
      // 9.99999999999999916E22, too far below to carry.
      {"1E-16 carries", 1E-16, " .0000000000000001"},
      {"1E-7 carries", 1E-7, " .0000001"},
      {"1E24 carries", 1E24, " 1D+24"},
      {"1E23 does not carry", 1E23, " 9.999999999999999D+22"},
      {"largest double rounds up", 1.7976931348623157E308, " 1.797693134862316D+308"},
      {"below 1 rounds up, no carry", std::nextafter(1.0, 0.0), " .9999999999999999"},
  };
  expect_rows(std::begin(rows), std::end(rows));
}

TEST(NumberText, ExponentHasTwoDigitsOrThreeFrom100) {
  const Row rows[] = {
      {"D-02", 1.0 / 30, " 3.333333333333333D-02"},
      {"D+16", 2E16, " 2D+16"},
      {"D-99", 1.5E-99, " 1.5D-99"},
      {"D+99", 1E99, " 1D+99"},
      {"D-100", 1E-100, " 1D-100"},
      {"D+308", 1E308, " 1D+308"},
  };
  expect_rows(std::begin(rows), std::end(rows));
}

// Plain form holds while E <= 16 and E - n >= -16; the switch for small values depends on the
// number of digits, not on the size alone.
TEST(NumberText, PlainFormEndsAtSixteenDigitPlaces) {
  const Row rows[] = {
      {"largest 16-digit whole", 9999999999999998, " 9999999999999998"},
      {"17-digit whole with trailing zero", 12345678901234560.0, " 1.234567890123456D+16"},
      {"E=0 n=16", 0.1234567890123456, " .1234567890123456"},
      {"E=-1 n=16", 0.01234567890123456, " 1.234567890123456D-02"},
      {"E=-14 n=2", 1.2E-15, " .0000000000000012"},
      {"E=-15 n=2", 1.2E-16, " 1.2D-16"},
      {"whole with fraction", 123.25, " 123.25"},
      {"zeros filled before point", 1E15, " 1000000000000000"},
  };
  expect_rows(std::begin(rows), std::end(rows));
}

TEST(NumberText, NonFiniteValuesGiveShortTextInsteadOfCrashing) {
  EXPECT_EQ(number_text(INFINITY), " INF");
  EXPECT_EQ(number_text(-INFINITY), "-INF");
  EXPECT_EQ(number_text(NAN), " NAN");
}

// printf's %.15e rounds the same exact expansion to 16 digits, but an exact half goes to even
// there. Random doubles do hit exact halves (between 2^50 and 2^52 every other one ends in .5),
// so where the two differ the double must be such a half and ours the one nearer zero.
TEST(NumberText, SameValueAsPrintfForRandomDoubles) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 5000; ++i) {
    double x = 0;
    do {
      const std::uint64_t bits = random();
      std::memcpy(&x, &bits, sizeof x);
    } while (!std::isfinite(x));
    std::string text = number_text(x);
    SCOPED_TRACE(text);
    ASSERT_LE(text.size(), 23u);
    ASSERT_EQ(text[0], x < 0 ? '-' : ' ');
    if (const auto d = text.find('D'); d != std::string::npos) text[d] = 'e';
    const double ours = std::strtod(text.c_str(), nullptr);
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.15e", x);
    const double theirs = std::strtod(rounded, nullptr);
    if (ours == theirs) continue;

    char exact[800];
    std::snprintf(exact, sizeof exact, "%.780e", std::fabs(x));
    std::string digits(exact, std::strchr(exact, 'e'));
    digits.erase(1, 1);  // the point after the first digit
    ASSERT_EQ(digits[16], '5');
    EXPECT_EQ(digits.find_first_not_of('0', 17), std::string::npos) << "not an exact half";
    EXPECT_LT(std::fabs(ours), std::fabs(theirs));
  }
}

TEST(NumberText, WholeNumbersBelow2To53PrintAsThemselves) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t n = static_cast<std::int64_t>(random() >> 11);  // below 2^53
    SCOPED_TRACE(n);
    const std::string digits = std::to_string(n);
    EXPECT_EQ(number_text(static_cast<double>(n)), std::string(1, ' ').append(digits));
    EXPECT_EQ(number_text(-static_cast<double>(n)), std::string(1, n == 0 ? ' ' : '-').append(digits));
  }
}

}  // namespace
}  // namespace tessal
