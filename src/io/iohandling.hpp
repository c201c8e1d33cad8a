// Card files and keyword scanning: the frame every card reader, the deck
// scan, the listing reader and the message-file search read through, and the
// step card.
//
// All routines work on files connected to units of the file-unit table
// (io/units.hpp).  A data block is the run of lines after the current
// position up to (not including) the next line whose first column holds a
// stop character, or up to the end of the file; blank and indented lines do
// not end it.  Values are counted per line on the first 256 columns and read
// with the free-format reader (io/freeformat.hpp), by one rule: blanks or
// tabs separate values, and a comma with any blanks or tabs around it is one
// separator.
//
// Failures are recorded in the error record with code -2 and the file line
// number as integer context (errintv(1) = line, errintv(2) = unit):
//   - a unit that is out of range, not connected, or not open for reading
//     touches nothing; the routine records its read-error message (a message
//     naming the unit for GetSizeOfData and RewindFile) and returns as on a
//     read error;
//   - a value that is not a number: GetDataPoints records its read error,
//     leaves its output unchanged and still leaves the file at the line that
//     ends the block, so a card reader goes on with the next keyword line;
//   - a block with more values than the caller's vector, or more records
//     than plies: only what fits is stored, and the read error is recorded.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/frame/descriptor.hpp"  // CharBuf

namespace taviro::iohandling {

// ---------------------------------------------------------------------------
// Scanning routines (the Python-facing ones).

// Number of values in the data block after the current position; the stop
// characters are the first ls characters of skeys.  The position is restored.
int getsizeofdata(int fileid, std::string_view skeys, int ls);

// Reads the data block (stop characters "*+") into outdata(1..n); with fewer
// values than places the remaining places keep their content.  The file is
// left at the line that ended the block.
void real_getdatapoints(int fileid, double* outdata, int n);
void int_getdatapoints(int fileid, int* outdata, int n);

// Reads a block of 4-value records: record k gives xdds(1,k) = value 2 and
// xdds(2,k) = value 3; row 3 is not touched; an incomplete last record is
// ignored.
void getddsfromfile(int fileid, double* xdds, int nplies);

// Reads a block into an (ndata, nrows) table, row i taking values
// (i-1)*nrows+1 .. i*nrows, when nrows equals the block's count / ndata;
// otherwise records -2 and leaves the block unread.
void getxydatapoints(int fileid, double* xydata, int ndata, int nrows);

// Searches at most ulimit lines forward (dirflag other than -1) or backward
// for a line whose first lkey characters, left-adjusted, equal those of
// keyword regardless of case.  With returnkey 1 the file is stepped back one
// line at the end (after a match the next read returns the matching line).
bool get2nextkey(int fileid, int dirflag, std::string_view keyword, int lkey, int ulimit,
                 const int* returnkey = nullptr);

// Number of lines from the position to the end that begin with keyword (as
// above); rewinds at the end when rwd is absent or true.
int getnumberofkeywords(int fileid, std::string_view keyword, int lkey, const bool* rwd = nullptr);

// Number of lines from the position to the end; rewinds when rwd is absent or
// true, else stays at the end.
int GetFileLength(int fileid, const bool* rwd = nullptr);

// Unit of the named file (trailing blanks and NULs not part of the name), -1
// if none.
int getunitnumber(std::string_view filename);

// First free unit in first..last, -1 if none or first > last.
int GetFreeUnitNumber(int first, int last);

// Steps back nrwd lines (nothing when nrwd < 1).
void RewindFile(int fileid, int nrwd);

// The integer of the material-name key "_<xind>@<n>@" (the last one) in the
// first ls characters of s, letters compared regardless of case; notfound
// (default -1) when there is none.
int getxidfromstring(std::string_view s, int ls, std::string_view xind, const int* notfound = nullptr);

// ---------------------------------------------------------------------------
// Step card: debugdata settings and the shokriehdata cycle tables.
void getstepdatafromfile(std::string_view filepath, std::string_view workspace, int nsteps);

// Section card: sectiondata counts and tables and materialdata matidlist.
void getsectiondatafromfile(std::string_view filepath, std::string_view workspace);

// Material card: the temperature grid and the materialdata tables, each
// block's values copied to the plies and sections of its id; nplies and nsec
// are the second and third extents of the ply tables.
void getmaterialdatafromfile(std::string_view filepath, std::string_view workspace, int nplies, int nsec);
// The same, also telling which blocks the card holds: their number (headers)
// and the ids that could be read, in card order (none when no card opened).
struct MaterialBlocks {
  int count = 0;
  std::vector<int> ids;
};
void read_material_card(std::string_view filepath, std::string_view workspace, int nplies, int nsec,
                        MaterialBlocks& blocks);

// Damage card: damagedata ndmg, the damage sets, dmgplane and dmgpoints, and
// with the first delamination abstraction the buckling records of bukdata;
// nplies and nsec are the section card's counts.
void getdamagedatafromfile(std::string_view filepath, std::string_view workspace, int nplies, int nsec);

// ---------------------------------------------------------------------------
// Solver data listing: the element table and the node table of the solver's
// printed listing fill elementdata (nelem, elemlist, elemkind, elemnodes) and
// nodaldata (nnodes, ndof, nodalcoords; nodesmotion and nsectionpoints set
// to 0).  The counting pass sizes the tables (nnodes at least the largest
// number of node labels on a registered element line); the filling pass
// ends at the end of the element table or once nelem elements are
// registered; node coordinates are kept by label, whatever the label.
// Tables that exist already keep their extents: what does not fit them is
// not stored and error -2 is recorded.  Nothing else is reported.
void getabqdatafromfile(std::string_view filepath);

// Extents of one solver element type name (its first 8 characters): for a
// registered type (names beginning with "S" or "C", not "CIN") iele rises by
// 1, inodes to the type's node count and idof to its degrees of freedom per
// node (5 when the name ends in "5", else 6).
void getelementdataextents(std::string_view elemtype, int& iele, int& inodes, int& idof);

// Gauss-point report: appends the line "(i8,i8,3f25.8)" of noel, npt and
// coord(1:3) to filepath, creating the file with the header line
// "(a8,a8,a25,a25,a25)" NOEL, NPT, x, y, z when it does not exist.  A file
// that can neither be appended to nor created is left alone, silently.
void getgausspointreport(std::string_view filepath, const double* coord, int noel, int npt);

// ---------------------------------------------------------------------------
// The card-reader frame, shared by every card.

inline constexpr int kFirstCardUnit = 1;
inline constexpr int kLastCardUnit = 120;
inline constexpr int kCardColumns = 80;
inline constexpr int kDataColumns = 256;

// A path argument without trailing blanks and NULs.
std::string_view trimmed_path(std::string_view path);

// Opens the card "<workspace>/<name>.zqv" (name e.g. "StepCard"), else the
// fallback file, on the first free unit among 1..120, for reading.  Returns
// the unit, or -1 when no unit is free or neither file opens.
int open_card(std::string_view workspace, std::string_view name, std::string_view filepath);

// One keyword line of a card: the text before the first comma (unchanged)
// and the option text after it (left-adjusted), both without trailing blanks.
struct CardLine {
  std::string_view keyword;
  std::string_view option;
  int line = 0;          // its line number in the file
  bool beyond = false;   // the line runs past column 80 (trailing blanks and tabs not counted)
};
// Reads the next line (80 columns) and splits it.  false at the end of the
// file (or when the unit cannot be read).
bool read_card_line(int unit, CardLine& out);

// Line lengths.  A card is read in 80 columns for its keyword lines and 256
// for its data lines; what stands beyond is not seen.  The filling pass of a
// card therefore records -2 (errintv: the line and the unit) for
//   - a keyword line it takes (one of its own keywords where the card reads
//     it, its block headers and ends included) that is longer than 80
//     characters: "Error: Keyword line <n> is longer than 80 characters.";
//   - a data line it reads for such a keyword (read_block, and the section
//     card's "+Strength" value line) that is longer than 256 characters:
//     "Error: Line <n> is longer than 256 characters; split its values."
// Lengths are counted without trailing blanks and tabs and without the line
// end.  The reading itself is unchanged.  Not checked: the counting passes,
// lines a card passes over, and the scanning routines above (getsizeofdata,
// real_getdatapoints, ...), which the listing reader, job control and
// Python callers use as well.
//
// Records the report of a keyword line the card takes (nothing when it fits).
void check_keyword_line(int unit, const CardLine& cl);
// True when the line last read on the unit is longer than `columns`.
bool line_beyond(int unit, int columns);
// Records the report of a data line longer than 256 characters at `line`.
void report_long_data_line(int unit, int line);

// The integer read in free format from character `position` (1-based) of the
// option text; false when there is none.
bool header_integer(std::string_view option, int position, int& value);

// Whether a block read checks the length of its lines: the filling pass of a
// card does, a pass that only sizes or collects does not.
enum class Lengths : bool { Unchecked, Checked };

// Whether a real value of a block must be a finite number: the values of a
// card's real lists must (a value that is not, "nan", "inf", "Infinity",
// "1e999", is then refused as a value that is not a number); a list with a
// check and report of its own (the ply thickness) takes any.
enum class Reals : bool { Any, Finite };

// Reads the data block after the current position whole (its count sizes the
// buffer) and leaves the file at the line that ended it.  Returns true on
// success; on a value that is not a number (with Reals::Finite, the default,
// also a real that is not finite) it records the GetDataPoints read error
// with that line and returns false (values are then cleared).  With
// Lengths::Checked the first line longer than 256 characters is reported
// (see above) unless a value that is not a number stands on an earlier line.
bool read_block(int unit, std::vector<double>& values, Lengths lengths = Lengths::Checked,
                Reals reals = Reals::Finite);
bool read_block(int unit, std::vector<int>& values, Lengths lengths = Lengths::Checked);
// The same, for a caller that can take `cap` values: `over_line` receives the
// line whose values first pass it (0 when none does).
bool read_block(int unit, std::vector<double>& values, std::int64_t cap, int& over_line,
                Lengths lengths = Lengths::Checked, Reals reals = Reals::Finite);
bool read_block(int unit, std::vector<int>& values, std::int64_t cap, int& over_line,
                Lengths lengths = Lengths::Checked);
// Consumes a data block without reading its values.
void skip_block(int unit);

// Records code -2 with the GetDataPoints read-error message at the line.
void report_block_error(int unit, int line);
// Records code -2 (or the code given: -1 for a note) with a card reader's
// own message at the line.
void report_card_error(int unit, int line, std::string_view message, int code = -2);

// The block structure of a card: whether a block is open, its id and its
// header line, and the reports of a broken structure.  Each report is -2
// with the card line in errintv(1) (the unit in errintv(2)):
//   - a header while a block is open, and the end of the file while one is
//     open: "Error: <name> <id> has no <end> before line <n>." (or "before
//     the end of the file."), at the open block's header line; "(no id)"
//     stands for an id that could not be read;
//   - a header whose id cannot be read (when the card names its option):
//     "Error: No readable id in <header> (write <option>=<integer>).";
//   - an id given to two blocks (when ids must differ):
//     "Error: <option>=<id> is given twice.", at the second header;
//   - an end line with no open block (when the card reports it):
//     "Error: <end> closes no open block.";
//   - a line that the card's header count takes for a header but that is no
//     header (indented, or the option not after a comma):
//     "Error: Header not read; write <header> in column 1, then a comma."
class CardBlocks {
 public:
  // name: the block in messages ("Section"); header, end: its header and end
  // keywords; option: the name of the header's id ("SECID"), empty when the
  // card does not use the id; unique: two blocks may not share an id.
  CardBlocks(int unit, std::string_view name, std::string_view header, std::string_view end,
             std::string_view option, bool unique);

  // A header line; its id is read from character `position` of the option
  // text.  Returns true when a block was open (its missing end line is then
  // recorded); the new block is open either way.
  bool begin(const CardLine& cl, int position);
  // An end line: true when it closes the open block; otherwise false, with a
  // report when `report_stray`.
  bool end(const CardLine& cl, bool report_stray = true);
  // The end of the file: true (and the report) when a block is still open.
  bool finish();
  // A line that no keyword of the card took: records -2 when the header
  // count takes it for a header.
  void not_taken(const CardLine& cl);
  // The length check of a keyword line (check_keyword_line) when the card
  // takes it: its header and end lines, `in_block` keywords while a block is
  // open and `anywhere` keywords wherever they stand.  Called before the
  // line is handled, so that its report comes first.
  void check_length(const CardLine& cl, std::initializer_list<std::string_view> in_block,
                    std::initializer_list<std::string_view> anywhere = {}) const;

  bool open() const { return open_; }
  bool id_ok() const { return id_ok_; }
  int id() const { return id_; }  // 0 when it could not be read

 private:
  void missing_end(std::string_view before);

  int unit_;
  std::string_view name_, header_, end_, option_;
  bool unique_;
  bool open_ = false;
  bool id_ok_ = false;
  int id_ = 0;
  int line_ = 0;  // the open block's header line
  std::unordered_set<int> seen_;  // ids given so far (unique cards)
};

}  // namespace taviro::iohandling
