// The line editor fed any sequence of key events, each byte picking a key kind; a character
// key takes its 0, 1 or 2 bytes (any values: lone lead bytes, broken pairs) from the input.
// After every key: the buffer holds at most 255 bytes and is a sequence of whole characters
// (no lead byte without its trail byte), the cursor stands at a character start, a refused
// character changes nothing, the insert flag follows the rule of the key just applied (stated
// here apart from the editor), and a typed character acts as the flag says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "console/key.h"
#include "console/line_editor.h"
#include "console/sjis.h"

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

// What each key does to insert mode, one row a key in the order of KeyKind, written from the
// rule of the editing keys rather than from the editor: INS and Ctrl-R switch it; a typed
// character, BS, TAB, DEL and Ctrl-T leave it as it was, and so does a key that does nothing
// at all (LF, a function key); every other command switches it off.
enum class Insert { kept, switched, off };
struct InsertRule {
  KeyKind kind;
  Insert insert;
};
constexpr InsertRule insert_rules[] = {
    {KeyKind::character, Insert::kept},      {KeyKind::enter, Insert::off},
    {KeyKind::backspace, Insert::kept},      {KeyKind::delete_char, Insert::kept},
    {KeyKind::tab, Insert::kept},            {KeyKind::toggle_insert, Insert::switched},
    {KeyKind::erase_line, Insert::off},      {KeyKind::erase_to_end, Insert::off},
    {KeyKind::line_start, Insert::off},      {KeyKind::line_end, Insert::off},
    {KeyKind::word_left, Insert::off},       {KeyKind::word_right, Insert::off},
    {KeyKind::cursor_right, Insert::off},    {KeyKind::cursor_left, Insert::off},
    {KeyKind::toggle_legend, Insert::kept},  {KeyKind::break_key, Insert::off},
    {KeyKind::beep_only, Insert::off},       {KeyKind::ignored, Insert::kept},
};
static_assert(std::size(insert_rules) == kKinds, "one rule for every key kind");
constexpr bool rules_in_order() {
  for (int k = 0; k < kKinds; ++k)
    if (insert_rules[k].kind != static_cast<KeyKind>(k)) return false;
  return true;
}
static_assert(rules_in_order(), "the rules in the order of KeyKind");

// What the flag means, seen in the buffer: a character typed where one stands moves the rest
// right in insert mode and takes that character's place in overwrite mode.
void check_insert_flag_acts(const LineEditor& e) {
  if (e.cursor() == e.text().size() || e.text().size() >= LineEditor::max_bytes) return;
  LineEditor probe = e;
  const std::size_t under = tessal::sjis::char_size(e.text(), e.cursor());
  probe.apply(Key::single('x'));
  const std::size_t want = e.text().size() + 1 - (e.insert_mode() ? 0 : under);
  if (probe.text().size() != want || probe.text()[e.cursor()] != 'x')
    fail("a typed character does not act as the insert flag says", e);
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
    const Insert rule = insert_rules[static_cast<int>(key.kind)].insert;
    const bool want_insert =
        rule == Insert::switched ? !insert_before : rule == Insert::kept && insert_before;
    if (editor.insert_mode() != want_insert) fail("the insert flag does not follow the rule of its key", editor);
    check_insert_flag_acts(editor);
  }
  return 0;
}
