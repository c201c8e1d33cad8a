// The text files of the box-beam report, addressed by unit numbers.
//
// This is the one place where the box beam meets the file units: units it
// connects stay its own until it closes them; a unit connected by another
// part of the library is not the box beam's to use (held_elsewhere).  Until
// the library has one shared unit table, the box beam keeps the units it
// connects here and no other part of the library connects units of its own,
// so held_elsewhere is false.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace taviro::boxbeam::files {

// True when another part of the library holds the unit.
bool held_elsewhere(int unit);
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
