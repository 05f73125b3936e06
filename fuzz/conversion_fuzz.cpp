// Any input line of up to 255 bytes (the line editor's limit) through both conversions.
// A number is a finite value that is never -0, or a refusal, or one of the errors 2, 6, 13;
// the conversion leaves the rounding mode as it found it; a line of plain number characters
// converts the same when every character is typed full-width. A text is a piece of the line.
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "dialogue/conversion.h"

namespace {

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "conversion_fuzz: %s\n", what);
  std::abort();
}

// The full-width form of a character that can take part in a number, or "" for any other.
std::string full_width(char c) {
  const auto pair = [](int lead, int trail) {
    return std::string{static_cast<char>(lead), static_cast<char>(trail)};
  };
  if (c >= '0' && c <= '9') return pair(0x82, 0x4F + (c - '0'));
  if (c >= 'A' && c <= 'Z') return pair(0x82, 0x60 + (c - 'A'));
  if (c >= 'a' && c <= 'z') return pair(0x82, 0x81 + (c - 'a'));
  switch (c) {
    case ' ': return pair(0x81, 0x40);
    case '.': return pair(0x81, 0x44);
    case '!': return pair(0x81, 0x49);
    case '+': return pair(0x81, 0x7B);
    case '-': return pair(0x81, 0x7C);
    case '%': return pair(0x81, 0x93);
    case '#': return pair(0x81, 0x94);
    case '&': return pair(0x81, 0x95);
    default: return "";
  }
}

void check_number(const tessal::Conversion<double>& n) {
  if (n.value) {
    require(!n.error, "a value comes with an error number");
    require(std::isfinite(*n.value), "a value that is not finite");
    require(!(*n.value == 0 && std::signbit(*n.value)), "-0 must become +0");
  } else {
    using tessal::NumberedError;
    require(!n.error || n.error == NumberedError::syntax || n.error == NumberedError::overflow ||
                n.error == NumberedError::type_mismatch,
            "an error number the conversion never raises");
  }
}

bool same(const tessal::Conversion<double>& a, const tessal::Conversion<double>& b) {
  if (a.error != b.error || a.value.has_value() != b.value.has_value()) return false;
  return !a.value || *a.value == *b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);

  const auto number = tessal::convert_number(line);
  require(std::fegetround() == FE_TONEAREST, "the rounding mode was left changed");
  check_number(number);

  // Full-width characters count as their single-byte forms.
  std::string wide;
  bool all_mapped = true;
  for (char c : line) {
    const std::string w = full_width(c);
    if (w.empty()) all_mapped = false;
    wide += w;
  }
  if (all_mapped && wide.size() <= 255)
    require(same(number, tessal::convert_number(wide)), "the full-width line converts differently");

  const auto text = tessal::convert_text(line);
  require(!text.error, "the text conversion raised a numbered error");
  if (text.value) {
    require(text.value->size() <= line.size(), "the text is longer than the line");
    require(line.find(*text.value) != std::string_view::npos, "the text is not taken from the line");
  }
  return 0;
}
