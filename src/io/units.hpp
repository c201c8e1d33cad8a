// The file-unit table: every text file the library reads or writes is
// connected to an integer unit number, as the card readers, the listing and
// message-file readers and the report writers expect.
//
// Units are the integers 0 .. kMaxUnit; a unit is free when no file is
// connected to it.  Nothing is connected at load (no unit stands for the
// standard streams).
//
// Reading.  A file opened with Mode::Read is read into memory once, at the
// opening, and split into lines at "\n" (a "\r" before it is dropped; a last
// line without "\n" counts).  A UTF-8 byte-order mark (EF BB BF) at the very
// start of the file is dropped at loading, so every reading sees the first
// line without it; the same bytes anywhere else are ordinary characters.
// The memory of the last file closed is kept for the next one opened for
// reading.  The position is the number of lines already read, plus an end
// mark once a read has met the end of the file:
//   - read_line returns the next line, or End at the end of the file (and
//     sets the end mark; further reads meet the end again);
//   - backspace steps back over one line: from the end mark to the end of
//     the file (the next read meets the end again), otherwise one line back;
//     at the first line it does nothing;
//   - rewind goes back before the first line;
//   - tell/seek save and restore a position.
// Every one of these costs the same at any position.
//
// Writing.  Mode::Create creates the file (an existing one is emptied),
// Mode::Append opens it positioned at its end (created when missing);
// write_line writes one line.  A unit open for writing cannot be read and a
// unit open for reading cannot be written: both answer Error.
//
// Files are named by path as given (trailing blanks and NULs removed by the
// caller); a path that holds a NUL cannot be opened.  find_unit answers which
// unit holds a named file: the same file reached by another path counts.
//
// Nothing here records errors or prints; callers decide what a failure
// means.  The table is process-wide and unsynchronised, like the rest of the
// analysis state.
#pragma once

#include <cstdint>
#include <string_view>

namespace taviro::units {

inline constexpr int kMaxUnit = 2147483647;

enum class Mode { Read, Create, Append };

// Status of an operation.
enum Status : int { Ok = 0, End = -1, Error = 1 };

// True for a unit number in 0 .. kMaxUnit.
bool in_range(int unit);
// True when a file is connected to the unit.
bool connected(int unit);

// Connects the file to the unit.  Fails (Error) for a unit out of range or
// already connected, a path that is empty or holds a NUL, a missing file
// (Read), a directory, or a file that cannot be opened.
Status open(int unit, std::string_view path, Mode mode);
// Disconnects the unit (a written file is flushed and closed).  Ok also when
// nothing was connected.
Status close(int unit);
// Closes every unit.
void close_all();

// The unit to which the named file is connected, -1 if none.
int find_unit(std::string_view path);
// The first free unit from first to last, in increasing order; -1 when all
// are connected or first > last.
int free_unit(int first, int last);

// Reads the next line, cut to `width` characters (shorter lines are returned
// as they are; callers treat missing columns as blanks).  The view stays valid
// until the unit is closed.  Ok, End, or Error (unit not connected for
// reading).
Status read_line(int unit, int width, std::string_view& line);
Status backspace(int unit);
Status rewind(int unit);

// The number of the line last read (1-based), 0 before the first line.
int line_number(int unit);
// That line whole: not cut to a width, without its line end ("\n" or
// "\r\n"); empty before the first line or when the unit is not connected for
// reading.  Valid until the unit is closed.  Costs the same for any line.
std::string_view whole_line(int unit);
// Number of lines in the file, -1 when the unit is not connected for reading.
std::int64_t line_count(int unit);

struct Position {
  std::int64_t line = 0;  // lines already read
  bool at_end = false;    // a read met the end of the file
};
Position tell(int unit);
void seek(int unit, Position p);

// Writes `text` and a newline.  Error when the unit is not open for writing
// or the write fails.
Status write_line(int unit, std::string_view text);
// Puts what was written on the unit on disk.  Error when the unit is not
// open for writing or the flush fails.
Status flush(int unit);

// Closes its unit when it goes out of scope (readers that own a unit for the
// length of a call).
class UnitGuard {
 public:
  explicit UnitGuard(int unit) : unit_(unit) {}
  ~UnitGuard() {
    if (unit_ >= 0) close(unit_);
  }
  UnitGuard(const UnitGuard&) = delete;
  UnitGuard& operator=(const UnitGuard&) = delete;

 private:
  int unit_;
};

}  // namespace taviro::units
