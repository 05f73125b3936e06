// The columns of a character on a terminal: the East Asian wide and full-width ranges that
// CP932 reaches take two, everything else one.
#include "backends/common/char_width.h"

namespace tessal {

int terminal_width(char32_t c) {
  // The East Asian Wide and Fullwidth blocks that CP932 reaches (and their neighbours).
  struct Range { char32_t first, last; };
  static constexpr Range wide[] = {
      {0x1100, 0x115F},  // Hangul Jamo leading consonants
      {0x2329, 0x232A},  // angle brackets
      {0x2E80, 0x303E},  // CJK radicals, ideographic description, CJK symbols and punctuation
      {0x3041, 0x33FF},  // kana, bopomofo, compatibility jamo, kanbun, enclosed CJK, squared
      {0x3400, 0x4DBF},  // CJK extension A
      {0x4E00, 0x9FFF},  // CJK unified ideographs
      {0xA000, 0xA4CF},  // Yi
      {0xAC00, 0xD7A3},  // Hangul syllables
      {0xF900, 0xFAFF},  // CJK compatibility ideographs
      {0xFE30, 0xFE4F},  // CJK compatibility forms
      {0xFF00, 0xFF60},  // full-width ASCII
      {0xFFE0, 0xFFE6},  // full-width signs
      {0x20000, 0x3FFFD},
  };
  for (const Range& r : wide)
    if (c >= r.first && c <= r.last) return 2;
  return 1;
}

}  // namespace tessal
