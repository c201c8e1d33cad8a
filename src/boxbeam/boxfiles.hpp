// The text files of the box-beam report, on units of the library's file-unit
// table (io/units.hpp).
//
// The box beam remembers the units it connected: they stay its own until it
// closes them.  A unit that another part of the library connected, or a file
// that is connected to another unit, is not the box beam's to use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace taviro::boxbeam::files {

// True when the unit is connected by another part of the library, or the
// file is connected to a unit other than `unit`.
bool held_elsewhere(int unit, std::string_view path);
// True when the box beam holds the unit connected to `path`.
bool connected_to(int unit, std::string_view path);
// Connects `path` to the unit for appending (created when missing); a unit
// the box beam holds on another path is closed first.  False when the file
// cannot be opened (the unit is then free).
bool open_append(int unit, std::string_view path);
// Writes the lines (each followed by a newline); buffered.
void write(int unit, const std::vector<std::string>& lines);
// Puts everything written on the unit on disk.
void flush(int unit);
// Disconnects the unit (nothing happens when the box beam does not hold it).
void close(int unit);

}  // namespace taviro::boxbeam::files
