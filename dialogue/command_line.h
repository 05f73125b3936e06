// The program's command line, the same on every platform: --help and --version, anything
// else refused. The main files call it before they set up any console.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace tessal {

// What the arguments (argv[1..argc-1]) ask: nothing (std::nullopt: the dialogue runs), or a
// run that ends here with the returned exit status: the usage or the version written to
// `out`, or a one-line error to `err` with status 2. A failed write to `out` is status 1,
// with its reason on `err`.
std::optional<int> run_command_line(int argc, const char* const* argv, std::string_view version,
                                    std::ostream& out, std::ostream& err);

}  // namespace tessal
