#include "io/units.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace taviro::units {
namespace {

struct Entry {
  Mode mode = Mode::Read;
  std::string path;
  bool has_id = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // Reading: the file's text and where each line starts and how long it is.
  std::string text;
  std::vector<std::size_t> start;
  std::vector<std::size_t> length;
  std::int64_t pos = 0;  // lines already read
  bool at_end = false;
  // Writing.
  std::FILE* out = nullptr;

  ~Entry() {
    if (out) std::fclose(out);
  }
};

std::unordered_map<int, std::unique_ptr<Entry>>& table() {
  static std::unordered_map<int, std::unique_ptr<Entry>> t;
  return t;
}

Entry* find(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  return it == t.end() ? nullptr : it->second.get();
}

Entry* reader(int unit) {
  Entry* e = find(unit);
  return e && e->mode == Mode::Read ? e : nullptr;
}

bool usable_path(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

void split_lines(Entry& e) {
  const std::string& s = e.text;
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t nl = s.find('\n', b);
    std::size_t end = nl == std::string::npos ? s.size() : nl;
    std::size_t len = end - b;
    if (len > 0 && s[end - 1] == '\r') --len;
    e.start.push_back(b);
    e.length.push_back(len);
    if (nl == std::string::npos) break;
    b = nl + 1;
  }
}

bool load(Entry& e) {
  std::FILE* f = std::fopen(e.path.c_str(), "rb");
  if (!f) return false;
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) e.text.append(buf, got);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return false;
  split_lines(e);
  return true;
}

}  // namespace

bool in_range(int unit) { return unit >= 0 && unit <= kMaxUnit; }

bool connected(int unit) { return find(unit) != nullptr; }

Status open(int unit, std::string_view path, Mode mode) {
  if (!in_range(unit) || connected(unit) || !usable_path(path)) return Error;
  auto e = std::make_unique<Entry>();
  e->mode = mode;
  e->path = std::string(path);
  struct stat st {};
  const bool exists = ::stat(e->path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Error;
  if (mode == Mode::Read) {
    if (!exists || !load(*e)) return Error;
  } else {
    e->out = std::fopen(e->path.c_str(), mode == Mode::Create ? "wb" : "ab");
    if (!e->out) return Error;
    if (::stat(e->path.c_str(), &st) != 0) return Error;
  }
  e->has_id = true;
  e->dev = st.st_dev;
  e->ino = st.st_ino;
  table()[unit] = std::move(e);
  return Ok;
}

Status close(int unit) {
  table().erase(unit);
  return Ok;
}

void close_all() { table().clear(); }

int find_unit(std::string_view path) {
  if (!usable_path(path)) return -1;
  const std::string p(path);
  struct stat st {};
  const bool exists = ::stat(p.c_str(), &st) == 0;
  int best = -1;
  for (const auto& [unit, e] : table()) {
    const bool same = exists && e->has_id ? (e->dev == st.st_dev && e->ino == st.st_ino) : e->path == p;
    if (same && (best < 0 || unit < best)) best = unit;
  }
  return best;
}

int free_unit(int first, int last) {
  if (first > last) return -1;
  const std::int64_t lo = first < 0 ? 0 : first;
  for (std::int64_t u = lo; u <= last; ++u)
    if (!connected(static_cast<int>(u))) return static_cast<int>(u);
  return -1;
}

Status read_line(int unit, int width, std::string_view& line) {
  Entry* e = reader(unit);
  if (!e) return Error;
  if (e->at_end || e->pos >= static_cast<std::int64_t>(e->start.size())) {
    e->at_end = true;
    line = {};
    return End;
  }
  const auto k = static_cast<std::size_t>(e->pos++);
  std::size_t len = e->length[k];
  if (width >= 0 && len > static_cast<std::size_t>(width)) len = static_cast<std::size_t>(width);
  line = std::string_view(e->text).substr(e->start[k], len);
  return Ok;
}

Status backspace(int unit) {
  Entry* e = reader(unit);
  if (!e) return Error;
  if (e->at_end)
    e->at_end = false;
  else if (e->pos > 0)
    --e->pos;
  return Ok;
}

Status rewind(int unit) {
  Entry* e = reader(unit);
  if (!e) return Error;
  e->pos = 0;
  e->at_end = false;
  return Ok;
}

int line_number(int unit) {
  Entry* e = reader(unit);
  if (!e) return 0;
  return static_cast<int>(e->pos);
}

std::int64_t line_count(int unit) {
  Entry* e = reader(unit);
  return e ? static_cast<std::int64_t>(e->start.size()) : -1;
}

Position tell(int unit) {
  Entry* e = reader(unit);
  if (!e) return {};
  return Position{e->pos, e->at_end};
}

void seek(int unit, Position p) {
  Entry* e = reader(unit);
  if (!e) return;
  const auto n = static_cast<std::int64_t>(e->start.size());
  e->pos = p.line < 0 ? 0 : (p.line > n ? n : p.line);
  e->at_end = p.at_end;
}

Status flush(int unit) {
  Entry* e = find(unit);
  if (!e || !e->out) return Error;
  return std::fflush(e->out) == 0 ? Ok : Error;
}

Status write_line(int unit, std::string_view text) {
  Entry* e = find(unit);
  if (!e || !e->out) return Error;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), e->out) != text.size()) return Error;
  if (std::fputc('\n', e->out) == EOF) return Error;
  return Ok;
}

}  // namespace taviro::units
