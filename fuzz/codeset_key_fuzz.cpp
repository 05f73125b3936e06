// The terminal key decoder fed whole characters of the terminal's codeset among ASCII keys,
// Enter and waits: every character is one key or one beep, never ASCII keys, whatever its
// bytes (GB18030's four-byte characters have digits as their second and fourth bytes, the
// trail bytes of GBK and BIG5 reach down to 0x40, JOHAB's to 0x31), and a character key is
// one that the screen shows as that very character.
// Input: the first byte picks the codeset (below). Then tokens, each led by a byte t:
//   t % 4 == 0: the next byte, as a printable ASCII key (0x20 + b % 95);
//   t % 4 == 1: the next 1 + (t >> 2) % 4 bytes, typed when glibc's iconv (the reference,
//               independent of the decoder) finds them exactly one character of the codeset
//               whose first byte is 0x80 or above, else dropped;
//   t % 4 == 2: Enter;
//   t % 4 == 3: the short wait passing with no byte (timeout()), which gives nothing.
#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/posix/key_decoder.h"
#include "console/line_editor.h"

namespace {

using tessal::Key;
using tessal::KeyDecoder;
using tessal::KeyKind;
using tessal::TerminalEncoding;

constexpr std::array<const char*, 11> codesets = {"UTF-8", "CP932", "EUC-JP", "GB18030", "GBK", "BIG5",
                                                  "BIG5-HKSCS", "JOHAB", "EUC-KR", "EUC-TW", "CP949"};

constexpr std::size_t shift_jis_index = 1;

[[noreturn]] void fail(const char* codeset, const std::string& bytes, const char* what) {
  std::fprintf(stderr, "codeset_key_fuzz (%s):", codeset);
  for (char c : bytes) std::fprintf(stderr, " %02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
  std::fprintf(stderr, ": %s\n", what);
  std::abort();
}

TerminalEncoding encoding_of(const char* codeset) {
  const std::string name = codeset;
  if (name == "UTF-8") return TerminalEncoding::utf8;
  if (name == "CP932") return TerminalEncoding::shift_jis;
  return {TerminalEncoding::Kind::other, name};
}

// One conversion by iconv from a clean state: whether all of `in` converted, and whether it
// stopped at an incomplete character.
struct Reference {
  iconv_t to_unicode;  // UTF-32, which holds no code point past U+10FFFF
  iconv_t from_cp932;
};

Reference& reference(std::size_t i) {
  static std::array<Reference, codesets.size()> refs = [] {
    std::array<Reference, codesets.size()> r{};
    for (std::size_t k = 0; k < codesets.size(); ++k)
      r[k] = {iconv_open("UTF-32LE", codesets[k]), iconv_open(codesets[k], "CP932")};
    return r;
  }();
  return refs[i];
}

enum class Conv { whole, incomplete, invalid };

Conv convert(iconv_t cd, std::string in, std::string* out = nullptr) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return Conv::invalid;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[32];
  char* ip = in.data();
  char* op = buf;
  std::size_t il = in.size(), ol = sizeof buf;
  const std::size_t rc = iconv(cd, &ip, &il, &op, &ol);
  if (rc == static_cast<std::size_t>(-1)) return errno == EINVAL && op == buf ? Conv::incomplete : Conv::invalid;
  if (il != 0 || op == buf) return Conv::invalid;
  if (out) out->assign(buf, op);
  return Conv::whole;
}

// Exactly one character: all of it converts, and every shorter start of it is incomplete.
bool one_character(iconv_t to_unicode, const std::string& bytes) {
  if (convert(to_unicode, bytes) != Conv::whole) return false;
  for (std::size_t n = 1; n < bytes.size(); ++n)
    if (convert(to_unicode, bytes.substr(0, n)) != Conv::incomplete) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t which = data[0] % codesets.size();
  const char* codeset = codesets[which];
  Reference& ref = reference(which);
  KeyDecoder decoder(encoding_of(codeset));
  tessal::LineEditor editor;

  const auto feed = [&](const std::string& bytes) {
    std::string keys_text;
    std::size_t count = 0;
    Key last{};
    for (char c : bytes) {
      for (const Key& k : decoder.add(static_cast<std::uint8_t>(c))) {
        last = k;
        ++count;
        editor.apply(k);
      }
    }
    if (editor.text().size() > tessal::LineEditor::max_bytes) fail(codeset, bytes, "the line grew past 255 bytes");
    if (count != 1) fail(codeset, bytes, count == 0 ? "a token gave no key" : "a token gave more than one key");
    return last;
  };

  for (std::size_t i = 1; i < size;) {
    const std::uint8_t t = data[i++];
    switch (t % 4) {
      case 0: {
        if (i >= size) return 0;
        const char b = static_cast<char>(0x20 + data[i++] % 95);
        const Key k = feed(std::string(1, b));
        if (!(k == Key::single(static_cast<std::uint8_t>(b)))) fail(codeset, std::string(1, b), "an ASCII key changed");
        break;
      }
      case 1: {
        const std::size_t n = 1 + (t >> 2) % 4;
        if (i + n > size) return 0;
        const std::string bytes(reinterpret_cast<const char*>(data + i), n);
        i += n;
        if (static_cast<std::uint8_t>(bytes[0]) < 0x80 || !one_character(ref.to_unicode, bytes)) break;
        const Key k = feed(bytes);
        if (k.kind == KeyKind::beep_only) break;
        if (k.kind != KeyKind::character) fail(codeset, bytes, "a character gave a command key");
        // How the screen shows it: a Shift-JIS terminal gets the bytes as they are.
        std::string back(k.text());
        if (which != shift_jis_index && convert(ref.from_cp932, std::string(k.text()), &back) != Conv::whole) back.clear();
        if (back != bytes)
          fail(codeset, bytes, "a character key that the screen shows as another character");
        break;
      }
      case 2:
        if (feed("\r").kind != KeyKind::enter) fail(codeset, "\r", "Enter was not Enter");
        break;
      case 3:
        if (decoder.pending()) fail(codeset, "", "bytes held back between whole keys");
        if (!decoder.timeout().empty()) fail(codeset, "", "a wait with nothing held back gave a key");
        break;
    }
  }
  return 0;
}
