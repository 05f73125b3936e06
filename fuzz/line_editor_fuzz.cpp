// The line editor fed any sequence of key events, each byte picking a key kind; a character
// key takes its 0, 1 or 2 bytes (any values: lone lead bytes, broken pairs) from the input.
// After every key: the buffer holds at most 255 bytes and is a sequence of whole characters
// (no lead byte without its trail byte), the cursor stands at a character start, a refused
// character changes nothing, and the insert flag follows the key table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogue/console/key.h"
#include "dialogue/console/line_editor.h"
#include "dialogue/console/sjis.h"

namespace {

using tessal::Key;
using tessal::KeyKind;
using tessal::LineEditor;

constexpr int kKinds = static_cast<int>(KeyKind::ignored) + 1;

[[noreturn]] void fail(const char* what, const LineEditor& e) {
  std::fprintf(stderr, "line_editor_fuzz: %s (length %zu, cursor %zu)\n", what, e.text().size(),
               e.cursor());
  std::abort();
}

void check_buffer(const LineEditor& e) {
  const std::string_view text = e.text();
  if (text.size() > LineEditor::max_bytes) fail("the buffer is over 255 bytes", e);
  if (e.cursor() > text.size()) fail("the cursor is past the end", e);
  bool cursor_on_start = e.cursor() == text.size();
  for (std::size_t i = 0; i < text.size();) {
    if (i == e.cursor()) cursor_on_start = true;
    const std::size_t n = tessal::sjis::char_size(text, i);
    if (n == 1 && tessal::sjis::is_lead(static_cast<std::uint8_t>(text[i])))
      fail("a lead byte without its trail byte in the buffer", e);
    i += n;
  }
  if (!cursor_on_start) fail("the cursor splits a double-byte character", e);
}

bool keeps_insert(KeyKind k) {
  switch (k) {
    case KeyKind::character: case KeyKind::backspace: case KeyKind::tab:
    case KeyKind::delete_char: case KeyKind::toggle_insert: case KeyKind::toggle_legend:
    case KeyKind::ignored:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineEditor editor;
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t pick = data[i++];
    Key key = Key::command(static_cast<KeyKind>(pick % kKinds));
    if (key.kind == KeyKind::character) {
      key.size = static_cast<std::uint8_t>((pick / kKinds) % 3);
      for (std::uint8_t j = 0; j < key.size; ++j) key.bytes[j] = i < size ? static_cast<char>(data[i++]) : 0;
    }

    const std::string before(editor.text());
    const std::size_t cursor_before = editor.cursor();
    const bool insert_before = editor.insert_mode();
    const LineEditor::Outcome outcome = editor.apply(key);
    check_buffer(editor);

    if (key.kind == KeyKind::character && outcome == LineEditor::Outcome::beep &&
        (editor.text() != before || editor.cursor() != cursor_before))
      fail("a refused character changed the line", editor);
    if ((outcome == LineEditor::Outcome::enter || outcome == LineEditor::Outcome::break_key ||
         key.kind == KeyKind::ignored || key.kind == KeyKind::beep_only) &&
        editor.text() != before)
      fail("a key that edits nothing changed the line", editor);
    const bool want_insert = key.kind == KeyKind::toggle_insert ? !insert_before
                             : keeps_insert(key.kind)          ? insert_before
                                                               : false;
    if (editor.insert_mode() != want_insert) fail("the insert flag does not follow the key table", editor);
  }
  return 0;
}
