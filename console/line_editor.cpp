// The line editor's key table over a byte buffer of at most 255 bytes. Every position the
// cursor can take is the start of a character, so a double-byte character is always kept,
// moved over and deleted whole.
#include "console/line_editor.h"

#include "console/sjis.h"

namespace tessal {

namespace {

bool keeps_insert_mode(KeyKind k) {
  switch (k) {
    case KeyKind::character:
    case KeyKind::backspace:
    case KeyKind::tab:
    case KeyKind::delete_char:
    case KeyKind::toggle_insert:
    case KeyKind::toggle_legend:
    case KeyKind::ignored:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::size_t LineEditor::unit_at(std::size_t i) const { return sjis::char_size(text_, i); }

std::size_t LineEditor::prev_start(std::size_t i) const {
  // Walk from the start: a trail byte can look like a lead byte, so only a forward scan
  // finds the character boundaries.
  std::size_t start = 0;
  for (std::size_t j = 0; j < i; j += unit_at(j)) start = j;
  return start;
}

// Words are runs of letters, digits and double-byte characters.
bool LineEditor::is_word(std::size_t i) const {
  if (unit_at(i) == 2) return true;
  const auto c = static_cast<unsigned char>(text_[i]);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Places one character at the cursor: over the character there, or before it in insert mode.
// A character is a single non-lead byte or a lead byte with its trail byte; anything else
// would break the character boundaries of the buffer and is refused.
LineEditor::Outcome LineEditor::put(std::string_view ch) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(ch[i]); };
  const bool whole = ch.size() == 1   ? !sjis::is_lead(byte(0))
                     : ch.size() == 2 ? sjis::is_lead(byte(0)) && sjis::is_trail(byte(1))
                                      : false;
  if (!whole) return Outcome::beep;
  const std::size_t replaced = !insert_ && cursor_ < text_.size() ? unit_at(cursor_) : 0;
  if (text_.size() - replaced + ch.size() > max_bytes) return Outcome::beep;
  text_.replace(cursor_, replaced, ch);
  cursor_ += ch.size();
  return Outcome::editing;
}

LineEditor::Outcome LineEditor::apply(const Key& key) {
  if (!keeps_insert_mode(key.kind)) insert_ = false;
  switch (key.kind) {
    case KeyKind::character:
      return put(key.text());
    case KeyKind::enter:
      return Outcome::enter;
    case KeyKind::break_key:
      return Outcome::break_key;
    case KeyKind::toggle_legend:
      return Outcome::toggle_legend;
    case KeyKind::beep_only:
      return Outcome::beep;
    case KeyKind::ignored:
      return Outcome::editing;
    case KeyKind::backspace:
      if (cursor_ > 0) {
        const std::size_t start = prev_start(cursor_);
        text_.erase(start, cursor_ - start);
        cursor_ = start;
      } else if (!text_.empty()) {
        text_.erase(0, unit_at(0));
      }
      return Outcome::editing;
    case KeyKind::delete_char:
      if (cursor_ < text_.size()) text_.erase(cursor_, unit_at(cursor_));
      return Outcome::editing;
    case KeyKind::tab: {
      // Blanks up to the next multiple of 8 of the position in the line.
      for (std::size_t n = 8 - cursor_ % 8; n > 0; --n)
        if (put(" ") == Outcome::beep) return Outcome::beep;
      return Outcome::editing;
    }
    case KeyKind::toggle_insert:
      insert_ = !insert_;
      return Outcome::editing;
    case KeyKind::erase_line:
      text_.clear();
      cursor_ = 0;
      return Outcome::editing;
    case KeyKind::erase_to_end:
      text_.erase(cursor_);
      return Outcome::editing;
    case KeyKind::line_start:
      cursor_ = 0;
      return Outcome::editing;
    case KeyKind::line_end:
      cursor_ = text_.size();
      return Outcome::editing;
    case KeyKind::word_left:
      while (cursor_ > 0 && !is_word(prev_start(cursor_))) cursor_ = prev_start(cursor_);
      while (cursor_ > 0 && is_word(prev_start(cursor_))) cursor_ = prev_start(cursor_);
      return Outcome::editing;
    case KeyKind::word_right:
      while (cursor_ < text_.size() && is_word(cursor_)) cursor_ += unit_at(cursor_);
      while (cursor_ < text_.size() && !is_word(cursor_)) cursor_ += unit_at(cursor_);
      return Outcome::editing;
    case KeyKind::cursor_right:
      if (cursor_ < text_.size()) {
        cursor_ += unit_at(cursor_);
        return Outcome::editing;
      }
      return put(" ");  // at the end of the line it adds a blank
    case KeyKind::cursor_left:
      if (cursor_ > 0) cursor_ = prev_start(cursor_);
      return Outcome::editing;
  }
  return Outcome::editing;
}

}  // namespace tessal
