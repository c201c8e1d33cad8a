// Growable lists: nine process-wide lists (three of 32-bit integers, three of
// reals, three of complex numbers) that grow on demand by a fixed increment.
//
// A list is selected by (listid 1..3, ifflag 0 integer / 1 real / 2 complex).
// Free slots hold a free-slot value (the largest value of the type by
// default); appends fill the first free slot, and the used part of a list is
// the run of slots before its first free slot.  Lists only grow; a list is
// freed as a whole.  They are the caller's: no other routine of the library
// reads or writes them.
//
// Status values: 0 success, 5014 the list already exists, 5020 memory
// exhausted, 1 (freeing) the list does not exist.  An append returns 1 when
// it stored its value, 0 when it skipped a repeat, and the negated status of
// a failed internal step otherwise (-5020).
//
// Free slots after the last stored entry take no memory, so a list created
// with many slots, or grown by a large increment, costs memory only for what
// is appended.  Nothing here writes the error record; the routines report
// through their status values only.
#pragma once

#include <complex>

namespace taviro::listhandling {

inline constexpr int kIntList = 0;
inline constexpr int kRealList = 1;
inline constexpr int kCmplxList = 2;

// Default growth increment (slots) and free-slot values.
inline constexpr int kAllocInc = 500;
inline constexpr int kFreeInt = 2147483647;
inline constexpr double kFreeReal = 1.7976931348623157e308;
inline constexpr std::complex<double> kFreeCmplx{kFreeReal, kFreeReal};

// Status values.
inline constexpr int kListExists = 5014;
inline constexpr int kNoMemory = 5020;
inline constexpr int kNoList = 1;

// Creates list (listid, ifflag) with `le` slots (none when le <= 0), every
// slot holding the free-slot value of the kind (defint, defreal or
// defcmplx): ierror = 0.  A list that exists already keeps its length, has
// every slot reset to that value (which empties it) and gives ierror = 5014.
// Creating takes no memory for the free slots, so it does not run out of
// memory.  Ids outside the ranges do nothing and leave ierror unchanged.
void AllocateList(int listid, int ifflag, int le, int& ierror, const std::complex<double>* defcmplx = nullptr,
                  const double* defreal = nullptr, const int* defint = nullptr);

// Frees list (listid, ifflag): ierror = 0, or 1 when it does not exist.  Ids
// outside the ranges do nothing and leave ierror unchanged.
void DeallocateList(int listid, int ifflag, int& ierror);

// True when list (listid, ifflag) exists; false for ids outside the ranges.
bool GetAllocationStatus(int listid, int ifflag);

// Number of slots before the first slot equal to the kind's free-slot value
// (defint, defreal or defcmplx), the whole length when there is none; -1 when
// the list does not exist or the ids are outside the ranges.
int GetSizeOfList(int listid, int ifflag, const std::complex<double>* defcmplx = nullptr,
                  const double* defreal = nullptr, const int* defint = nullptr);

// Copies entries 1..ncopy of list listid into copy(1..ncopy): ierror = 0.
// ierror = -1 (copy untouched) when the list does not exist or listid is
// outside 1..3.  When ncopy exceeds the list's length only the list's
// entries are copied, copy keeps its further elements, and ierror = 1.
void iGetCopyOfList(int listid, int* copy, int ncopy, int& ierror);
void fGetCopyOfList(int listid, double* copy, int ncopy, int& ierror);
void cGetCopyOfList(int listid, std::complex<double>* copy, int ncopy, int& ierror);

// Appends `scalar` to list listid (created with allocinc slots holding defval
// when absent).  With uniflag 1 nothing is stored when any slot, free or not,
// equals scalar (iresult 0).  Otherwise the value goes to the first slot equal
// to defval; when there is none the list grows by allocinc slots of defval
// (the current entries are kept) and the value goes to the first new slot:
// iresult 1.  Failure to grow: iresult -5020, the list unchanged.
// allocinc defaults to 500 and defval to the kind's free-slot value; an
// increment below 1 counts as 1.  A listid outside 1..3 stores nothing and
// gives iresult -1.
void iAppendScalar2List(int listid, int scalar, int uniflag, int& iresult, const int* allocinc = nullptr,
                        const int* defval = nullptr);
void fAppendScalar2List(int listid, double scalar, int uniflag, int& iresult, const int* allocinc = nullptr,
                        const double* defval = nullptr);
void cAppendScalar2List(int listid, std::complex<double> scalar, int uniflag, int& iresult,
                        const int* allocinc = nullptr, const std::complex<double>* defval = nullptr);

// Appends array(1..narray) in order, each by the scalar append with uniflag 0
// (repeats inside the array are all stored); iresult is that of the last
// append and is left unchanged when narray <= 0.  With uniflag 1 nothing is
// stored (iresult unchanged) when the array occurs as a contiguous run within
// the used part of the list (measured with the kind's free-slot value).  The
// list is created first when absent.  A listid outside 1..3 gives iresult -1.
void iAppendArray2List(int listid, const int* array, int narray, int uniflag, int& iresult,
                       const int* allocinc = nullptr, const int* defval = nullptr);
void fAppendArray2List(int listid, const double* array, int narray, int uniflag, int& iresult,
                       const int* allocinc = nullptr, const double* defval = nullptr);
void cAppendArray2List(int listid, const std::complex<double>* array, int narray, int uniflag, int& iresult,
                       const int* allocinc = nullptr, const std::complex<double>* defval = nullptr);

// Length (slots) of list (listid, ifflag), -1 when it does not exist.  For
// tests and callers that size their copies by the allocated length.
int GetLengthOfList(int listid, int ifflag);

}  // namespace taviro::listhandling
