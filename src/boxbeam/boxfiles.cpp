#include "boxbeam/boxfiles.hpp"

#include <cstdio>
#include <map>

namespace taviro::boxbeam::files {

namespace {

struct Connection {
  std::FILE* file = nullptr;
  std::string path;
};

std::map<int, Connection>& table() {
  static std::map<int, Connection> t;
  return t;
}

}  // namespace

bool held_elsewhere(int) { return false; }

bool connected_to(int unit, std::string_view path) {
  auto it = table().find(unit);
  return it != table().end() && it->second.path == path;
}

bool open_append(int unit, std::string_view path) {
  if (connected_to(unit, path)) return true;
  close(unit);
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const std::string name(path);
  std::FILE* f = std::fopen(name.c_str(), "a");
  if (!f) return false;
  table()[unit] = Connection{f, name};
  return true;
}

void write(int unit, const std::vector<std::string>& lines) {
  auto it = table().find(unit);
  if (it == table().end()) return;
  for (const std::string& l : lines) {
    std::fwrite(l.data(), 1, l.size(), it->second.file);
    std::fputc('\n', it->second.file);
  }
}

void flush(int unit) {
  auto it = table().find(unit);
  if (it != table().end()) std::fflush(it->second.file);
}

void close(int unit) {
  auto it = table().find(unit);
  if (it == table().end()) return;
  std::fclose(it->second.file);
  table().erase(it);
}

}  // namespace taviro::boxbeam::files
