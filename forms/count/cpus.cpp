// The CPU quota of the process's cgroups, read from the text of /proc/self/cgroup (which
// cgroup the process is in, per hierarchy), /proc/self/mountinfo (where each hierarchy is
// mounted, and which of its folders the mount shows) and the quota files on the way up.
// Text that does not parse counts as no quota.
#include "forms/count/cpus.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

namespace tessal {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

bool has_item(std::string_view list, std::string_view item) {
  const std::vector<std::string_view> items = split(list, ',');
  return std::find(items.begin(), items.end(), item) != items.end();
}

// A whole number in plain digits filling the text, or none.
std::optional<std::int64_t> whole_number(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// mountinfo writes a blank, a tab, a newline and a backslash in a path as \040, \011, \012
// and \134.
std::string unescape(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && path.size() - i >= 4) {
      const std::string_view code = path.substr(i + 1, 3);
      const char c = code == "040"   ? ' '
                     : code == "011" ? '\t'
                     : code == "012" ? '\n'
                     : code == "134" ? '\\'
                                     : 0;
      if (c != 0) {
        out += c;
        i += 3;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

// Where a hierarchy is mounted, and the folder of the hierarchy that the mount shows.
struct Mount {
  std::string point, root;
};

enum class Hierarchy { v1_cpu, v2 };

std::optional<Mount> find_mount(const std::string& mountinfo, Hierarchy hierarchy) {
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    // id parent major:minor root point options [optional fields] - type source super-options
    const std::vector<std::string_view> fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (dash - fields.begin() < 6 || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1], options = dash[3];
    const bool wanted = hierarchy == Hierarchy::v2 ? type == "cgroup2"
                                                   : type == "cgroup" && has_item(options, "cpu");
    if (wanted) return Mount{unescape(fields[4]), unescape(fields[3])};
  }
  return std::nullopt;
}

// The process's cgroup in a hierarchy, from /proc/self/cgroup: "0::PATH" for v2,
// "ID:CONTROLLERS:PATH" with cpu among the controllers for v1.
std::optional<std::string> find_cgroup(const std::string& cgroups, Hierarchy hierarchy) {
  std::istringstream lines(cgroups);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string_view id = std::string_view(line).substr(0, first);
    const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
    const bool wanted = hierarchy == Hierarchy::v2 ? id == "0" && controllers.empty()
                                                   : has_item(controllers, "cpu");
    if (wanted) return line.substr(second + 1);
  }
  return std::nullopt;
}

// The quota files of one folder: v2's "QUOTA PERIOD" (or "max PERIOD"), v1's two files.
std::optional<unsigned> folder_limit(const std::string& folder, Hierarchy hierarchy,
                                     const ReadFile& read) {
  std::optional<std::int64_t> quota, period;
  if (hierarchy == Hierarchy::v2) {
    const std::optional<std::string> text = read(folder + "/cpu.max");
    if (!text) return std::nullopt;
    const std::vector<std::string_view> parts = split(*text, ' ');
    if (parts.size() != 2) return std::nullopt;
    quota = whole_number(parts[0]);
    period = whole_number(parts[1]);
  } else {
    const std::optional<std::string> q = read(folder + "/cpu.cfs_quota_us");
    const std::optional<std::string> p = read(folder + "/cpu.cfs_period_us");
    if (!q || !p) return std::nullopt;
    quota = whole_number(*q);
    period = whole_number(*p);
  }
  // "max", -1 and anything unreadable: no quota here.
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<unsigned>(std::clamp<std::int64_t>(*quota / *period, 1, 1 << 20));
}

std::optional<unsigned> hierarchy_limit(const std::string& cgroups, const std::string& mountinfo,
                                        Hierarchy hierarchy, const ReadFile& read) {
  const std::optional<Mount> mount = find_mount(mountinfo, hierarchy);
  std::optional<std::string> path = find_cgroup(cgroups, hierarchy);
  if (!mount || !path || path->empty() || (*path)[0] != '/') return std::nullopt;
  // A mount that shows a folder below the root (a container's) names the process's cgroup
  // from that folder.
  if (mount->root != "/" && path->compare(0, mount->root.size(), mount->root) == 0 &&
      (path->size() == mount->root.size() || (*path)[mount->root.size()] == '/')) {
    path = path->substr(mount->root.size());
  }
  std::string relative = *path;
  while (relative.size() > 1 && relative.back() == '/') relative.pop_back();
  if (relative == "/") relative.clear();
  std::optional<unsigned> least;
  for (;;) {
    if (const std::optional<unsigned> limit = folder_limit(mount->point + relative, hierarchy, read)) {
      least = least ? std::min(*least, *limit) : *limit;
    }
    if (relative.empty()) return least;
    relative.erase(relative.rfind('/'));
  }
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return text;
}

std::optional<unsigned> cgroup_cpu_limit(const std::string& cgroups, const std::string& mountinfo,
                                         const ReadFile& read) {
  std::optional<unsigned> least;
  for (const Hierarchy hierarchy : {Hierarchy::v2, Hierarchy::v1_cpu}) {
    if (const std::optional<unsigned> limit = hierarchy_limit(cgroups, mountinfo, hierarchy, read)) {
      least = least ? std::min(*least, *limit) : *limit;
    }
  }
  return least;
}

}  // namespace tessal
