// Search, merge, ordering and scalar utilities of module `utility`.
//
// Type variants carry `f` (real), `i` (integer) and `c` (complex) in front of
// the name.  Equality is exact equality of the element type: a real NaN equals
// nothing, not even itself, and -0.0 equals 0.0; complex values are equal
// when both parts are.  Positions are 1-based; a search that finds nothing
// returns `notfound`, -1 when that is absent.  Nothing here records errors or
// prints; the routines keep no working storage beyond their outputs.
#pragma once

#include <complex>

namespace taviro::utility {

// Largest finite double and largest 32-bit integer: the padding of a merge
// when no default is given (the library-wide unset markers).
inline constexpr double kUnsetReal = 1.7976931348623157e308;
inline constexpr int kUnsetInt = 2147483647;

// --- Merge -------------------------------------------------------------------

// merged(1:nx+ny): the entries of x not in y, then those of y not in x, then
// each value common to both once (first occurrence in x), padded with
// defval.  A zero in either list stands once in the result.
void fGetMerged(double* merged, const double* x, const double* y, int nx, int ny, const double* defval = nullptr);
void iGetMerged(int* merged, const int* x, const int* y, int nx, int ny, const int* defval = nullptr);

// --- Ordering and matching ---------------------------------------------------

// iloc(1:xdim): the permutation that orders xarr descending (sflag = -1) or
// ascending (any other sflag), equal values in position order, NaN entries
// last in position order.  Selection by repeated minimum or maximum search.
void fGetContinuous(const double* xarr, int xdim, int* iloc, int sflag);
void iGetContinuous(const int* xarr, int xdim, int* iloc, int sflag);

// ainb(i): the smallest j with b(j) == a(i), or -1.
void fGetPairs(int* ainb, const double* a, const double* b, int n);
void iGetPairs(int* ainb, const int* a, const int* b, int n);

// --- Searches ----------------------------------------------------------------

// Smallest p in 1..ndim-sdim+1 with array(p : p+sdim-1) == subarray(1:sdim);
// notfound when there is none or ndim-sdim+1 < 1; otherwise 1 for an empty
// sub-array.
int fFindSubArray(const double* subarray, const double* array, int sdim, int ndim, const int* notfound = nullptr);
int iFindSubArray(const int* subarray, const int* array, int sdim, int ndim, const int* notfound = nullptr);
int cFindSubArray(const std::complex<double>* subarray, const std::complex<double>* array, int sdim, int ndim,
                  const int* notfound = nullptr);

// Smallest i with array(i) == element; notfound when there is none.
int fFindLocation(double element, const double* array, int ndim, const int* notfound = nullptr);
int iFindLocation(int element, const int* array, int ndim, const int* notfound = nullptr);
int cFindLocation(std::complex<double> element, const std::complex<double>* array, int ndim,
                  const int* notfound = nullptr);

// --- Tests and scalar routines -----------------------------------------------

// xlow <= x <= xup (false for a NaN).
bool fBounded(double x, double xlow, double xup);
bool iBounded(int x, int xlow, int xup);

// Some list(i), i = 1..n, equals scalar (false for n <= 0).
bool fInList(double scalar, const double* list, int n);
bool iInList(int scalar, const int* list, int n);

// Every list(i), i = 1..n, equals scalar (true for n <= 0).
bool fExList(double scalar, const double* list, int n);
bool iExList(int scalar, const int* list, int n);

void fSwap(double& a, double& b);
void iSwap(int& a, int& b);
void cSwap(std::complex<double>& a, std::complex<double>& b);

// Increase by step (absent: 1).  The integer form wraps around at the ends
// of the 32-bit range.
void fINC(double& f, const double* step = nullptr);
void iINC(int& i, const int* step = nullptr);

bool lNAND(bool a, bool b);
bool lXOR(bool a, bool b);
bool lNOR(bool a, bool b);

}  // namespace taviro::utility
