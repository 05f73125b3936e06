// The command line: the usage text, the version line, and the one-line refusal of any other
// argument.
#include "dialogue/command_line.h"

#include <cerrno>
#include <system_error>

namespace tessal {

namespace {

constexpr std::string_view usage =
    "Usage: tessal [--help | --version]\n"
    "Class numbers of positive definite binary quadratic forms of discriminant -D.\n"
    "At D=? type a positive whole number D: it is moved up to the next fundamental\n"
    "discriminant and shown with its prime factors; Y at CULC ? (Y/N) counts the reduced\n"
    "forms and shows the class number as HD. 0 or an empty line ends the program.\n"
    "\n"
    "Keys while a line is typed:\n"
    "  Enter               accept the line\n"
    "  Backspace / Delete  delete left of / under the cursor\n"
    "  Left / Right        one character (Right at the end adds a blank)\n"
    "  Home, Ctrl-K        start of the line      End, Ctrl-N    end of the line\n"
    "  Ctrl-B, Alt-b       previous word          Ctrl-F, Alt-f  next word\n"
    "  Insert, Ctrl-R      insert mode on/off     Tab            blanks to a multiple of 8\n"
    "  Esc, Ctrl-U         erase the line         Ctrl-E         erase to the end\n"
    "  Ctrl-T              key legend             Ctrl-C         break\n"
    "\n"
    "Standard input and output may be files or pipes. The manual: man tessal (tessal.1).\n";

constexpr int status_written = 0;
constexpr int status_write_failed = 1;
constexpr int status_bad_argument = 2;

// The stream's own write sets errno when it fails; the reason goes to err (EIO when the
// stream failed without one).
int written(std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (out) return status_written;
  const int error = errno != 0 ? errno : EIO;
  err << "tessal: writing the output: " << std::generic_category().message(error) << '\n';
  return status_write_failed;
}

}  // namespace

std::optional<int> run_command_line(int argc, const char* const* argv, std::string_view version,
                                    std::ostream& out, std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--help") {
    out << usage;
    return written(out, err);
  }
  if (argc == 2 && arg == "--version") {
    out << "tessal " << version << '\n';
    return written(out, err);
  }
  const bool known = arg == "--help" || arg == "--version";
  err << "tessal: unexpected argument '" << argv[known ? 2 : 1]
      << "' (tessal takes --help or --version, or nothing)\n";
  return status_bad_argument;
}

}  // namespace tessal
