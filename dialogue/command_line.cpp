// The command line: the usage text, the version line, the numbers of --table and --verify,
// and the one-line refusal of any other argument. Numbers are decimal digits only: no sign,
// no blank, no exponent, no fraction.
#include "dialogue/command_line.h"

#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <string>
#include <system_error>

namespace tessal {

namespace {

constexpr std::string_view usage =
    "Usage: tessal [--help | --version | --table A B [--verify K]]\n"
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
    "--table A B  a table instead of the dialogue: one line D<TAB>h for every D from A to B\n"
    "             (1 <= A <= B <= 9007199254740991) for which -D is a fundamental\n"
    "             discriminant, h its class number, in increasing D on standard output.\n"
    "             Runs on every core (TESSAL_THREADS=N: on N threads). A range cut into\n"
    "             pieces gives, joined in order, the output of the whole range.\n"
    "--verify K   with --table: recount K lines picked at random with the single-D count;\n"
    "             status 1 if one differs (K from 1 to 1000000).\n"
    "\n"
    "Standard input and output may be files or pipes. The manual: man tessal (tessal.1).\n";

// 2^53 - 1: every D up to here is counted exactly.
constexpr std::uint64_t max_d = (std::uint64_t{1} << 53) - 1;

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

// A whole number from `least` to `most` in decimal digits, nothing else.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t least, std::uint64_t most) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) return std::nullopt;
  return value;
}

// The one line of a refusal: "tessal: " and the parts. (Written part by part: chains of
// string operator+ draw a false warning from g++ 12, GCC bug 105329.)
int refused(std::ostream& err, std::initializer_list<std::string_view> parts) {
  err << "tessal: ";
  for (const std::string_view part : parts) err << part;
  err << '\n';
  return status_bad_argument;
}

// --table A B and --verify K, each at most once, in either order: the arguments, or the
// status of the refusal.
std::optional<int> table_arguments(int argc, const char* const* argv, std::ostream& err, TableArguments& table) {
  constexpr std::string_view range = "' is not a whole number from 1 to 9007199254740991";
  bool have_table = false, have_verify = false;
  for (int i = 1; i < argc;) {
    const std::string_view arg = argv[i];
    const int left = argc - i - 1;
    if (arg == "--table" && !have_table) {
      if (left < 2) return refused(err, {"--table needs two whole numbers, A and B"});
      const auto a = whole_number(argv[i + 1], 1, max_d);
      if (!a) return refused(err, {"--table: A = '", argv[i + 1], range});
      const auto b = whole_number(argv[i + 2], 1, max_d);
      if (!b) return refused(err, {"--table: B = '", argv[i + 2], range});
      if (*a > *b) return refused(err, {"--table: A = ", argv[i + 1], " is above B = ", argv[i + 2]});
      table.first = *a;
      table.last = *b;
      have_table = true;
      i += 3;
    } else if (arg == "--verify" && !have_verify) {
      if (left < 1) return refused(err, {"--verify needs a whole number K"});
      const auto k = whole_number(argv[i + 1], 1, max_verify_lines);
      if (!k) return refused(err, {"--verify: K = '", argv[i + 1], "' is not a whole number from 1 to 1000000"});
      table.verify = *k;
      have_verify = true;
      i += 2;
    } else {
      return refused(err, {"unexpected argument '", arg, "' (with --table: --table A B [--verify K])"});
    }
  }
  if (!have_table) return refused(err, {"--verify goes with --table A B"});
  return std::nullopt;
}

}  // namespace

std::optional<int> run_command_line(int argc, const char* const* argv, std::string_view version,
                                    std::ostream& out, std::ostream& err,
                                    std::optional<TableArguments>* table) {
  if (argc <= 1) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "--table" || arg == "--verify") {
    if (table == nullptr) return refused(err, {"--table is not part of this build"});
    TableArguments args;
    if (const auto status = table_arguments(argc, argv, err, args)) return status;
    *table = args;
    return std::nullopt;
  }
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
      << "' (tessal takes --help, --version or --table A B [--verify K], or nothing)\n";
  return status_bad_argument;
}

}  // namespace tessal
