#include "io/units.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace taviro::units {
namespace {

// Reading buffers: the file's text, and where each line starts.  Line k
// (0-based) runs from start[k] to start[k + 1] - 1, where its newline (or,
// for a last line without one, the end of the text) stands.
struct Lines {
  std::unique_ptr<char[]> text;
  std::size_t size = 0, capacity = 0;
  std::vector<std::size_t> start;  // one more entry than there are lines

  // Room for n characters, keeping the first `size`.
  void reserve(std::size_t n) {
    if (n <= capacity) return;
    std::unique_ptr<char[]> t(new char[n]);
    if (size) std::memcpy(t.get(), text.get(), size);
    text = std::move(t);
    capacity = n;
  }
};

// The buffers of the last unit closed after reading, kept for the next file
// opened for reading: reading the cards and listings of a job one after the
// other then reuses memory that is already mapped instead of asking the
// system for fresh pages every time.
Lines& spare() {
  static Lines s;
  return s;
}

struct Entry {
  Mode mode = Mode::Read;
  std::string path;
  bool has_id = false;
  dev_t dev = 0;
  ino_t ino = 0;
  Lines lines;           // reading
  std::int64_t pos = 0;  // lines already read
  bool at_end = false;
  std::FILE* out = nullptr;  // writing

  std::int64_t count() const { return static_cast<std::int64_t>(lines.start.size()) - 1; }

  // Line k (0-based, k < count()) without its line end.
  std::string_view line(std::int64_t k) const {
    const auto i = static_cast<std::size_t>(k);
    const std::size_t b = lines.start[i];
    std::size_t len = lines.start[i + 1] - 1 - b;
    const char* const text = lines.text.get();
    if (len > 0 && text[b + len - 1] == '\r') --len;
    return std::string_view(text + b, len);
  }

  ~Entry() {
    if (out) std::fclose(out);
    if (mode == Mode::Read && lines.capacity >= spare().capacity) {
      lines.size = 0;
      lines.start.clear();
      spare() = std::move(lines);
    }
  }
};

std::unordered_map<int, std::unique_ptr<Entry>>& table() {
  spare();  // constructed first, so still there when the table's entries go at exit
  static std::unordered_map<int, std::unique_ptr<Entry>> t;
  return t;
}

// The entry found last: readers ask for the same unit line after line.
struct LastFound {
  int unit = -1;
  Entry* entry = nullptr;
};
LastFound& last_found() {
  static LastFound l;
  return l;
}

Entry* find(int unit) {
  LastFound& l = last_found();
  if (l.entry && l.unit == unit) return l.entry;
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return nullptr;
  l = LastFound{unit, it->second.get()};
  return l.entry;
}

void forget(int unit) {
  if (last_found().unit == unit) last_found() = LastFound{};
}

Entry* reader(int unit) {
  Entry* e = find(unit);
  return e && e->mode == Mode::Read ? e : nullptr;
}

bool usable_path(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

void split_lines(Lines& l) {
  const char* const b = l.text.get();
  const char* const e = b + l.size;
  auto newline = [e](const char* p) {  // the next newline from p, or null
    return p < e ? static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p))) : nullptr;
  };
  std::size_t n = 0;
  for (const char* p = newline(b); p; p = newline(p + 1)) ++n;
  const bool unterminated = l.size > 0 && e[-1] != '\n';
  l.start.clear();
  l.start.reserve(n + (unterminated ? 1 : 0) + 1);
  l.start.push_back(0);
  for (const char* p = newline(b); p; p = newline(p + 1)) l.start.push_back(static_cast<std::size_t>(p + 1 - b));
  if (unterminated) l.start.push_back(l.size + 1);
}

// A UTF-8 byte-order mark before the first line, which some editors write,
// is no part of the text.
void drop_byte_order_mark(Lines& l) {
  static constexpr unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
  if (l.size < 3 || std::memcmp(l.text.get(), kMark, 3) != 0) return;
  std::memmove(l.text.get(), l.text.get() + 3, l.size - 3);
  l.size -= 3;
}

// Reads the whole file: its size from the open file, one read into a buffer
// of that size, then whatever more the file holds by then.
bool load(Entry& e) {
  std::FILE* f = std::fopen(e.path.c_str(), "rb");
  if (!f) return false;
  e.lines = std::exchange(spare(), Lines{});
  Lines& l = e.lines;
  l.size = 0;
  struct stat st {};
  std::size_t room = 1 << 16;
  if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) room = static_cast<std::size_t>(st.st_size) + 1;
  bool bad = false;
  try {
    for (;;) {
      l.reserve(l.size + room);
      const std::size_t got = std::fread(l.text.get() + l.size, 1, room, f);
      l.size += got;
      if (got < room) break;
      room = std::max<std::size_t>(l.size, 1 << 16);
    }
    bad = std::ferror(f) != 0;
    if (!bad) {
      drop_byte_order_mark(l);
      split_lines(l);
    }
  } catch (const std::bad_alloc&) {
    bad = true;
  }
  std::fclose(f);
  return !bad;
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
  forget(unit);
  table().erase(unit);
  return Ok;
}

void close_all() {
  last_found() = LastFound{};
  table().clear();
}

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
  if (e->at_end || e->pos >= e->count()) {
    e->at_end = true;
    line = {};
    return End;
  }
  line = e->line(e->pos++);
  if (width >= 0 && line.size() > static_cast<std::size_t>(width))
    line = line.substr(0, static_cast<std::size_t>(width));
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

std::string_view whole_line(int unit) {
  Entry* e = reader(unit);
  if (!e || e->pos < 1) return {};
  return e->line(e->pos - 1);
}

std::int64_t line_count(int unit) {
  Entry* e = reader(unit);
  return e ? e->count() : -1;
}

Position tell(int unit) {
  Entry* e = reader(unit);
  if (!e) return {};
  return Position{e->pos, e->at_end};
}

void seek(int unit, Position p) {
  Entry* e = reader(unit);
  if (!e) return;
  const std::int64_t n = e->count();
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
