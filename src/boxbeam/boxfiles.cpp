/*
 * Keeps a process-wide map from each unit the box beam connected to its path, on top of the
 * library's unit table. Every check goes through ours(), which first drops a mapped unit that the
 * table no longer shows as connected. open_append reuses a matching connection and records a path
 * only after the open succeeds.
 */
#include "boxbeam/boxfiles.hpp"

#include <map>

#include "io/units.hpp"

namespace taviro::boxbeam::files {

namespace {

// Units the box beam connected, with their paths.
std::map<int, std::string>& owned() {
  static std::map<int, std::string> t;
  return t;
}

bool ours(int unit) {
  auto it = owned().find(unit);
  if (it == owned().end()) return false;
  if (!units::connected(unit)) {  // closed behind our back
    owned().erase(it);
    return false;
  }
  return true;
}

}  // namespace

bool held_elsewhere(int unit, std::string_view path) {
  // A unit that is connected but not in the map was connected by another part of the library.
  if (units::connected(unit) && !ours(unit)) return true;
  const int holder = units::find_unit(path);
  // A negative holder means no unit has the path open.
  return holder >= 0 && holder != unit;
}

bool connected_to(int unit, std::string_view path) { return ours(unit) && owned()[unit] == path; }

bool open_append(int unit, std::string_view path) {
  if (connected_to(unit, path)) return true;
  // A unit the box beam does not hold is left open here.
  close(unit);
  if (units::open(unit, path, units::Mode::Append) != units::Ok) return false;
  // The path is recorded only after a successful open, so a failed open leaves the unit out of the
  // map.
  owned()[unit] = std::string(path);
  return true;
}

void write(int unit, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) units::write_line(unit, l);
}

void flush(int unit) { units::flush(unit); }

void close(int unit) {
  if (!ours(unit)) return;
  units::close(unit);
  owned().erase(unit);
}

}  // namespace taviro::boxbeam::files
