// The program's command line, the same on every platform: --help, --version and
// --table A B [--verify K], anything else refused. The main files call it before they set up
// any console.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace tessal {

// The most lines --verify recounts.
constexpr std::uint64_t max_verify_lines = 1'000'000;

// What --table A B [--verify K] asks for.
struct TableArguments {
  std::uint64_t first = 0, last = 0;  // 1 <= first <= last <= 2^53 - 1
  std::uint64_t verify = 0;           // lines to recount, 0: none
};

// What the arguments (argv[1..argc-1]) ask: nothing (std::nullopt: the dialogue runs), or a
// run that ends here with the returned exit status: the usage or the version written to
// `out`, or a one-line error to `err` with status 2 (before anything is written to `out`). A
// failed write to `out` is status 1, with its reason on `err`. --table A B [--verify K] (the
// two options in either order) fills `table` and returns std::nullopt; a main that has no
// table mode passes none, and the table is refused.
std::optional<int> run_command_line(int argc, const char* const* argv, std::string_view version,
                                    std::ostream& out, std::ostream& err,
                                    std::optional<TableArguments>* table = nullptr);

}  // namespace tessal
