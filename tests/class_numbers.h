// The PARI/GP tables of class numbers h(-D) of fundamental discriminants -D, for the tests
// that check the search, the counts and the tables against an independent source.
#pragma once

#include <charconv>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tessal {

struct TableRow {
  int line;  // in the file, for the failure messages
  std::uint64_t d, h;
};

inline void PrintTo(const TableRow& row, std::ostream* out) {
  *out << "line " << row.line << ": D = " << row.d << ", h = " << row.h;
}

// Every data row of a table in tests/data (class-numbers.tsv unless named). A file that
// cannot be read, or a line that is neither empty, a comment (#) nor two whole numbers
// separated by one tab, throws: no row is ever skipped.
inline std::vector<TableRow> class_number_table(std::string_view file = "class-numbers.tsv") {
  const std::string path = TESSAL_DATA_DIR "/" + std::string(file);
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  const auto whole = [](std::string_view field, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return !field.empty() && error == std::errc() && end == field.data() + field.size();
  };
  std::vector<TableRow> rows;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    const std::size_t tab = text.find('\t');
    TableRow row{line, 0, 0};
    if (tab == std::string::npos || !whole(std::string_view(text).substr(0, tab), row.d) ||
        !whole(std::string_view(text).substr(tab + 1), row.h))
      throw std::runtime_error(path + " line " + std::to_string(line) +
                               ": not a row \"D<tab>h\": " + text);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tessal
