// The table mode: the rows of --table A B streamed to standard output in order, whole lines
// only, a progress line on a terminal's standard error, the --verify recount. The platform
// gives the ends (writes, the stop request); this part does not know where they lead.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "dialogue/command_line.h"

namespace tessal {

struct TableEnds {
  // Writes whole lines of the table; an error ends the run with status 1.
  std::function<std::error_code(std::string_view lines)> write_lines;
  // Writes the bytes of the progress line to a terminal's standard error; empty: no progress.
  std::function<void(std::string_view bytes)> write_progress;
  // Whether a stop was asked for (SIGINT, SIGTERM): the run ends after the whole lines
  // already made.
  std::function<bool()> stop_requested;
  // The table's lines go to the terminal the progress line is on: the progress line is
  // taken away before they are written.
  bool lines_on_progress_terminal = false;
  // Messages (a failed write, --verify).
  std::ostream* messages = nullptr;
  unsigned threads = 1;
  // The count --verify checks the lines with; empty: the single-D count the dialogue uses.
  std::function<std::uint64_t(std::uint64_t d)> recount;
};

enum class TableEnd { done, failed, stopped };

// Runs the table of `args` to its end: done (status 0), failed (status 1, a message written),
// stopped (a stop was asked for; every line written is whole).
TableEnd run_table(const TableArguments& args, const TableEnds& ends);

// The threads of a table: what TESSAL_THREADS gives, read as the count reads it
// (thread_count_from), else one a processor the process may use (usable_cpus: its affinity
// mask and CPU quota).
unsigned table_threads();

// The progress line: done of total D, the rate and the time left, e.g.
// "tessal --table: 1200000/5000000 D (24%), 410000 D/s, 0:00:09 left".
std::string progress_text(std::uint64_t done, std::uint64_t total, double seconds);

}  // namespace tessal
