// Terminal bytes to key events. Escape sequences are parsed generically (CSI: ESC [ parameters
// final byte; SS3: ESC O final byte), so a function key or any sequence the table does not
// know is swallowed whole; the table below then gives the known ones their editing key.
// Assumes no application keypad mode was asked for, but accepts both cursor key forms. Alt
// with a key: Alt-b and Alt-f move by words (as Ctrl-B and Ctrl-F), every other one beeps,
// Alt with a control key too (Alt-Ctrl-C still breaks), and none changes the typed line.
#include "backends/posix/key_decoder.h"

#include <cassert>
#include <string_view>
#include <utility>

namespace tessal {

// ---- the terminal families' keys ----

namespace {

struct SequenceKey {
  std::string_view bytes;
  KeyKind kind;
};

constexpr SequenceKey sequence_keys[] = {
    // xterm, libvterm; the cursor keys of the Linux console, tmux, screen and rxvt too
    {"\x1b[A", KeyKind::beep_only},
    {"\x1b[B", KeyKind::beep_only},
    {"\x1b[C", KeyKind::cursor_right},
    {"\x1b[D", KeyKind::cursor_left},
    {"\x1b[H", KeyKind::line_start},
    {"\x1b[F", KeyKind::line_end},
    // application cursor mode
    {"\x1bOA", KeyKind::beep_only},
    {"\x1bOB", KeyKind::beep_only},
    {"\x1bOC", KeyKind::cursor_right},
    {"\x1bOD", KeyKind::cursor_left},
    {"\x1bOH", KeyKind::line_start},
    {"\x1bOF", KeyKind::line_end},
    // the VT220 editing keys: Home and End of the Linux console, tmux and screen; Insert,
    // Delete, PgUp and PgDn of every family
    {"\x1b[1~", KeyKind::line_start},
    {"\x1b[4~", KeyKind::line_end},
    {"\x1b[2~", KeyKind::toggle_insert},
    {"\x1b[3~", KeyKind::delete_char},
    {"\x1b[5~", KeyKind::beep_only},
    {"\x1b[6~", KeyKind::beep_only},
    // rxvt: Home and End, and Ctrl with the arrows left and right
    {"\x1b[7~", KeyKind::line_start},
    {"\x1b[8~", KeyKind::line_end},
    {"\x1bOd", KeyKind::word_left},
    {"\x1bOc", KeyKind::word_right},
    // xterm: Ctrl with the arrows left and right moves by words, as in most editors
    {"\x1b[1;5D", KeyKind::word_left},
    {"\x1b[1;5C", KeyKind::word_right},
};

std::optional<KeyKind> lookup(std::string_view sequence) {
  for (const SequenceKey& entry : sequence_keys)
    if (entry.bytes == sequence) return entry.kind;
  return std::nullopt;
}

// xterm's modified keys carry the modifier as the second parameter: ESC [ 1 ; m X for the
// cursor keys, Home and End, ESC [ n ; m ~ for the editing keys. Without the modifier they
// are the plain key: Shift-Home is Home.
std::string without_modifier(std::string_view sequence) {
  const std::size_t semicolon = sequence.find(';');
  if (semicolon == std::string_view::npos) return std::string(sequence);
  const std::string_view first = sequence.substr(2, semicolon - 2);
  const char final = sequence.back();
  if (final == '~') return "\x1b[" + std::string(first) + "~";
  if (first == "1") return std::string("\x1b[") + final;
  return std::string(sequence);
}

constexpr std::size_t max_sequence = 32;  // longer ones are swallowed without being kept

bool is_parameter(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // with intermediates
bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The meaning of a single byte from a keyboard: the editing controls of the console, except
// 0x7F, which is what Backspace sends on every terminal of today.
Key byte_key(std::uint8_t b) {
  if (b == 0x7F) return Key::command(KeyKind::backspace);
  if (b < 0x20) return control_key(b);
  return Key::single(b);
}

}  // namespace

// ---- the parser ----

void KeyDecoder::Keys::push(const Key& key) {
  assert(count_ < keys_.size());
  keys_[count_++] = key;
}

KeyDecoder::Keys KeyDecoder::add(std::uint8_t b) {
  Keys out;
  switch (state_) {
    case State::ground:
      ground(b, out);
      break;
    case State::escape:
      if (b == '[' || b == 'O') {
        sequence_ += static_cast<char>(b);
        state_ = b == '[' ? State::csi : State::ss3;
      } else if (b == 0x1B) {
        out.push(Key::command(KeyKind::erase_line));  // ESC ESC: the first one was alone
      } else if (b < 0x20) {
        // Alt with a control key (Alt-Enter, Alt-Tab, Alt-Backspace as ^H): a beep, and the
        // typed line is never lost to it; a break key still breaks, the line kept.
        state_ = State::ground;
        sequence_.clear();
        out.push(Key::command(control_key(b).kind == KeyKind::break_key ? KeyKind::break_key : KeyKind::beep_only));
      } else {
        alt_key(b, out);
      }
      break;
    case State::csi:
    case State::ss3:
      if (state_ == State::csi && b == '[' && sequence_.size() == 2) {
        state_ = State::linux_fkey;
      } else if (is_parameter(b)) {
        if (sequence_.size() < max_sequence) sequence_ += static_cast<char>(b);
      } else if (is_final(b)) {
        sequence_ += static_cast<char>(b);
        finish_sequence(out);
      } else {
        // A control or 8-bit byte cuts the sequence short: it is dropped, the byte is new.
        state_ = State::ground;
        ground(b, out);
      }
      break;
    case State::linux_fkey:
      state_ = State::ground;
      if (!is_final(b)) ground(b, out);
      break;
    case State::character:
      character_byte(b, out);
      break;
  }
  return out;
}

void KeyDecoder::ground(std::uint8_t b, Keys& out) {
  if (b == 0x1B) {
    pairs_.reset();
    lead_held_ = false;
    alt_ = false;
    sequence_.assign(1, '\x1b');
    state_ = State::escape;
    return;
  }
  if (encoding_.kind == TerminalEncoding::Kind::shift_jis) {
    if (b == 0x7F) {  // never a trail byte
      pairs_.reset();
      lead_held_ = false;
      alt_ = false;
      out.push(byte_key(b));
      return;
    }
    const bool had_lead = lead_held_;
    const auto key = pairs_.add(b);
    lead_held_ = !key;
    if (!key) return;
    if (std::exchange(alt_, false)) {
      // Alt with a whole character: only the beep. Alt with a lead byte that the next byte
      // does not complete: the beep, then that byte's own key (Enter is never lost).
      const bool whole = key->kind == KeyKind::character && (key->size == 2 || !had_lead);
      out.push(Key::command(KeyKind::beep_only));
      if (whole) return;
    }
    out.push(*key);
    return;
  }
  if (b < 0x80) {
    alt_ = false;
    out.push(byte_key(b));
    return;
  }
  if (encoding_.kind == TerminalEncoding::Kind::other) {
    char_.clear();
    state_ = State::character;
    character_byte(b, out);  // a character of one byte is whole at once
    return;
  }
  // A UTF-8 lead byte: C2..DF, E0..EF, F0..F4 start characters of 2, 3 and 4 bytes.
  utf8_size_ = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (utf8_size_ == 0) {
    alt_ = false;
    out.push(Key::command(KeyKind::beep_only));
    return;
  }
  char_.assign(1, static_cast<char>(b));
  state_ = State::character;
}

// ESC and then a byte that starts no sequence, both within the wait: Alt with a key. A
// character of several bytes is read whole first, so that none of it is left to enter.
void KeyDecoder::alt_key(std::uint8_t b, Keys& out) {
  state_ = State::ground;
  sequence_.clear();
  if (b == 'b') {
    out.push(Key::command(KeyKind::word_left));
  } else if (b == 'f') {
    out.push(Key::command(KeyKind::word_right));
  } else if (b < 0x80) {
    out.push(Key::command(KeyKind::beep_only));
  } else {
    alt_ = true;
    ground(b, out);
  }
}

// One more byte of a character of several bytes. A UTF-8 character is whole at its length;
// one of another codeset by that codeset's own rule, which iconv knows: its trail bytes may
// be ASCII bytes (GBK, BIG5, JOHAB, GB18030's digits), but never a control byte.
void KeyDecoder::character_byte(std::uint8_t b, Keys& out) {
  const bool utf8 = encoding_.kind == TerminalEncoding::Kind::utf8;
  const auto cut_short = [&] {
    out.push(Key::command(KeyKind::beep_only));
    state_ = State::ground;
    alt_ = false;
    ground(b, out);  // the byte that cut it short is a key of its own
  };
  if (utf8) {
    if (b < 0x80 || b > 0xBF) return cut_short();
    char_ += static_cast<char>(b);
    if (char_.size() < utf8_size_) return;
    const auto sjis = cp932_.from_utf8(char_);
    typed(sjis ? *sjis : std::string(), out);  // nothing: no Shift-JIS form
    return;
  }
  if (!char_.empty() && (b < 0x20 || b == 0x7F)) return cut_short();
  char_ += static_cast<char>(b);
  using Result = TypedChar::Result;
  const TypedChar got = cp932_.from_codeset(char_, encoding_.codeset);
  constexpr std::size_t longest = 4;  // GB18030's and EUC-TW's four-byte characters
  if (got.result == Result::incomplete && char_.size() < longest) return;
  if (got.result == Result::invalid && char_.size() > 1) return cut_short();  // this byte goes on no character
  typed(got.result == Result::character ? got.sjis : std::string(), out);
}

// A whole character typed: its key, or a beep when it has no Shift-JIS form or came with Alt.
void KeyDecoder::typed(const std::string& sjis, Keys& out) {
  state_ = State::ground;
  const bool alt = std::exchange(alt_, false);
  if (sjis.empty() || alt) {
    out.push(Key::command(KeyKind::beep_only));
  } else if (sjis.size() == 2) {
    out.push(Key::pair(static_cast<std::uint8_t>(sjis[0]), static_cast<std::uint8_t>(sjis[1])));
  } else {
    out.push(byte_key(static_cast<std::uint8_t>(sjis[0])));
  }
}

void KeyDecoder::finish_sequence(Keys& out) {
  state_ = State::ground;
  auto kind = lookup(sequence_);
  if (!kind && sequence_[1] == '[') kind = lookup(without_modifier(sequence_));
  if (kind) out.push(Key::command(*kind));
  // Any other sequence is a function key or one we do not know: swallowed, nothing happens.
}

KeyDecoder::Keys KeyDecoder::timeout() {
  Keys out;
  if (state_ == State::escape) out.push(Key::command(KeyKind::erase_line));
  // ESC [ or ESC O and nothing after: Alt-[ or Alt-O, an Alt key like any other.
  if ((state_ == State::csi || state_ == State::ss3) && sequence_.size() == 2)
    out.push(Key::command(KeyKind::beep_only));
  if (state_ == State::character) out.push(Key::command(KeyKind::beep_only));
  reset();
  return out;
}

void KeyDecoder::reset() {
  state_ = State::ground;
  pairs_.reset();
  lead_held_ = false;
  sequence_.clear();
  char_.clear();
  alt_ = false;
}

}  // namespace tessal
