// The redirected console: output bytes with CR LF line ends and the column count, input
// bytes one at a time through the console's control-code table.
#include "backends/common/stream_console.h"

#include <cerrno>
#include <system_error>

#include "console/line_editor.h"

namespace tessal {

// The stream's own write(2) sets errno when it fails; the first failure is kept (a failed
// stream writes nothing more), EIO when the stream failed without an errno.
void StreamDisplay::write(std::string_view bytes) {
  errno = 0;
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out_ && !error_) error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

std::error_code StreamDisplay::flush() {
  errno = 0;
  out_.flush();
  if (!out_ && !error_) error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  return error_;
}

void StreamDisplay::print_text(std::string_view sjis) {
  if (column_ > screen_columns) end_line();
  write(sjis);
  column_ += static_cast<int>(sjis.size());  // a double-byte character is two bytes, two columns
}

void StreamDisplay::end_line() {
  write("\r\n");
  column_ = 1;
}

// Everything shown so far is out before the program waits for a line. Output that can no
// longer be written (a full disk, a closed pipe with SIGPIPE ignored) ends the program as a
// failure rather than going on unseen.
void StreamDisplay::edit_begin() {
  if (const std::error_code error = flush()) throw std::system_error(error, "writing the output");
}

// The line is written once, as edited: no editing keys reach the output.
void StreamDisplay::edit_finish(const LineEditor& editor) {
  if (!editor.text().empty()) print_text(editor.text());
}

std::optional<Key> StreamKeys::read_key() {
  for (;;) {
    const int c = in_.get();
    if (c == std::istream::traits_type::eof()) {
      pairs_.reset();
      return std::nullopt;
    }
    if (auto key = pairs_.add(static_cast<std::uint8_t>(c))) return key;
  }
}

}  // namespace tessal
