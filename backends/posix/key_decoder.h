// The terminal's key decoder: a push parser from the bytes a terminal sends to the line
// editor's key events. It does no I/O and keeps no clock: the reader feeds it bytes with
// add(), and when no byte follows within a short wait it calls timeout(), which settles a
// lone ESC. Every path ends in a key, an ignored sequence, or "need more". ESC followed before
// the wait by a byte that starts no sequence is an Alt key (Alt-x sends ESC x).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "backends/posix/encoding.h"
#include "console/key.h"

namespace tessal {

class KeyDecoder {
 public:
  // What one byte (or the timeout) gave: none, one or two keys. Two when the byte cut a
  // character short and also stands for a key itself: half a character and then Enter is a
  // beep and then Enter.
  class Keys {
   public:
    void push(const Key& key);
    const Key* begin() const { return keys_.data(); }
    const Key* end() const { return keys_.data() + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Key& operator[](std::size_t i) const { return keys_[i]; }

   private:
    std::array<Key, 2> keys_{};
    std::size_t count_ = 0;
  };

  // On a UTF-8 terminal, or one of another codeset, typed characters are converted to their
  // Shift-JIS bytes; on a Shift-JIS terminal the bytes are paired as they come.
  explicit KeyDecoder(TerminalEncoding encoding) : encoding_(std::move(encoding)) {}

  Keys add(std::uint8_t b);
  // The short wait passed with no byte: a lone ESC is the ESC key, ESC [ or ESC O alone is an
  // Alt key (a beep), a longer escape sequence cut short is dropped, a character cut short
  // is refused with a beep.
  Keys timeout();
  // Bytes are held back waiting for the rest: the reader settles them with timeout().
  bool pending() const { return state_ != State::ground || lead_held_; }
  // Forgets whatever is held back (the keys typed ahead are discarded).
  void reset();

 private:
  enum class State {
    ground,      // between keys
    escape,      // after ESC
    csi,         // ESC [ and parameters
    ss3,         // ESC O and parameters
    linux_fkey,  // ESC [ [: the Linux console's F1..F5, one letter to come
    character,   // inside a character of several bytes (UTF-8 or another codeset)
  };

  void ground(std::uint8_t b, Keys& out);
  void alt_key(std::uint8_t b, Keys& out);
  void character_byte(std::uint8_t b, Keys& out);
  void finish_sequence(Keys& out);
  void typed(const std::string& sjis, Keys& out);

  TerminalEncoding encoding_;
  Cp932 cp932_;
  ByteKeys pairs_;          // Shift-JIS terminal: lead and trail bytes
  bool lead_held_ = false;  // pairs_ holds a lead byte
  State state_ = State::ground;
  std::string sequence_;    // the escape sequence so far, ESC included
  std::string char_;        // the character so far (UTF-8 or the terminal's codeset)
  std::size_t utf8_size_ = 0;
  bool alt_ = false;        // the character being read came after ESC: an Alt key
};

}  // namespace tessal
