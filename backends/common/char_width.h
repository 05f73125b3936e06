// How many columns a terminal or console gives a character, for the characters the program's
// Shift-JIS texts hold. Plain code.
#pragma once

namespace tessal {

// How many columns the terminal gives a code point that CP932 produces: 2 for the East Asian
// wide and full-width ranges, 1 for everything else (Greek, Cyrillic, box drawing, the
// ambiguous symbols and the private-use area, as glibc's wcwidth and libvterm show them).
int terminal_width(char32_t c);

}  // namespace tessal
