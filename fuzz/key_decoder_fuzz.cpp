// The terminal key decoder fed any byte stream with timeouts anywhere between the bytes.
// Input: the first byte picks the terminal's encoding (bit 0: Shift-JIS, else bit 1: EUC-JP,
// else UTF-8); then the stream, where FE 00 stands for the short wait passing with no byte (timeout()), FE 01
// for the byte FE itself, and FE followed by anything else for FE and then that byte.
// Checked: every character key is a whole character the line editor takes (a single
// non-lead byte, or a lead byte with its trail byte); Enter and Ctrl-C are never swallowed,
// whatever came before them, but Enter right after ESC (Alt-Enter) only beeps; a lone ESC is settled by the timeout as the ESC key; after a
// timeout nothing is held back; a timeout with nothing held back gives nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "backends/posix/key_decoder.h"
#include "console/line_editor.h"
#include "console/sjis.h"

namespace {

using tessal::Key;
using tessal::KeyDecoder;
using tessal::KeyKind;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key_decoder_fuzz: %s\n", what);
  std::abort();
}

void check_keys(const KeyDecoder::Keys& keys, tessal::LineEditor& editor) {
  for (const Key& k : keys) {
    if (k.kind == KeyKind::character) {
      const auto b0 = static_cast<std::uint8_t>(k.bytes[0]);
      const auto b1 = static_cast<std::uint8_t>(k.bytes[1]);
      const bool whole = k.size == 1   ? !tessal::sjis::is_lead(b0)
                         : k.size == 2 ? tessal::sjis::is_lead(b0) && tessal::sjis::is_trail(b1)
                                       : false;
      if (!whole) fail("a character key that is not a whole Shift-JIS character");
    } else if (k.size != 0) {
      fail("a command key that carries bytes");
    }
    editor.apply(k);
    if (editor.text().size() > tessal::LineEditor::max_bytes) fail("the line grew past 255 bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const tessal::TerminalEncoding euc_jp{tessal::TerminalEncoding::Kind::other, "EUC-JP"};
  KeyDecoder decoder((data[0] & 1)   ? tessal::TerminalEncoding::shift_jis
                     : (data[0] & 2) ? euc_jp
                                     : tessal::TerminalEncoding::utf8);
  tessal::LineEditor editor;

  bool last_was_escape = false;
  const auto feed = [&](std::uint8_t b) {
    const KeyDecoder::Keys keys = decoder.add(b);
    check_keys(keys, editor);
    // Right after ESC, Enter is Alt-Enter: a beep, never the line accepted; else it is Enter.
    const KeyKind enter_gives = last_was_escape ? KeyKind::beep_only : KeyKind::enter;
    if (b == 0x0D && (keys.empty() || keys[keys.size() - 1].kind != enter_gives))
      fail(last_was_escape ? "Alt-Enter did not beep" : "Enter was swallowed");
    if (b == 0x03 && (keys.empty() || keys[keys.size() - 1].kind != KeyKind::break_key))
      fail("Ctrl-C was swallowed");
    last_was_escape = b == 0x1B;
  };
  const auto wait = [&] {
    const bool held = decoder.pending();
    const KeyDecoder::Keys keys = decoder.timeout();
    check_keys(keys, editor);
    if (decoder.pending()) fail("bytes still held back after the timeout");
    if (!held && !keys.empty()) fail("a timeout with nothing held back gave a key");
    if (last_was_escape && (keys.size() != 1 || keys[0].kind != KeyKind::erase_line))
      fail("a lone ESC was not settled as the ESC key");
    last_was_escape = false;
  };

  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] != 0xFE || i + 1 == size) {
      feed(data[i]);
      continue;
    }
    const std::uint8_t next = data[++i];
    if (next == 0x00) {
      wait();
    } else {
      feed(0xFE);
      if (next != 0x01) feed(next);
    }
  }
  wait();
  return 0;
}
