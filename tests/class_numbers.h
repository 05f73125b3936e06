// The PARI/GP table of class numbers h(-D) of fundamental discriminants -D, for the tests
// that check the search and the counts against an independent source.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace tessal {

struct TableRow {
  int line;  // in the file, for the failure messages
  std::uint64_t d, h;
};

inline void PrintTo(const TableRow& row, std::ostream* out) {
  *out << "line " << row.line << ": D = " << row.d << ", h = " << row.h;
}

// Every data row of the table; empty when the file cannot be read.
inline std::vector<TableRow> class_number_table() {
  std::vector<TableRow> rows;
  std::ifstream in(TESSAL_DATA_DIR "/class-numbers.tsv");
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos) continue;
    rows.push_back({line, std::stoull(text.substr(0, tab)), std::stoull(text.substr(tab + 1))});
  }
  return rows;
}

}  // namespace tessal
