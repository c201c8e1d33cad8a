#include "core/listhandling.hpp"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "core/utility_search.hpp"

namespace taviro::listhandling {

namespace {

// One list: absent, or present with its slots.
template <typename T>
struct List {
  bool present = false;
  std::vector<T> slots;
};

List<int> g_int[3];
List<double> g_real[3];
List<std::complex<double>> g_cmplx[3];

bool valid_id(int listid) { return listid >= 1 && listid <= 3; }
bool valid_kind(int ifflag) { return ifflag >= kIntList && ifflag <= kCmplxList; }

template <typename T>
List<T>* select(int listid);
template <>
List<int>* select<int>(int listid) { return valid_id(listid) ? &g_int[listid - 1] : nullptr; }
template <>
List<double>* select<double>(int listid) { return valid_id(listid) ? &g_real[listid - 1] : nullptr; }
template <>
List<std::complex<double>>* select<std::complex<double>>(int listid) {
  return valid_id(listid) ? &g_cmplx[listid - 1] : nullptr;
}

template <typename T>
constexpr T free_value();
template <>
constexpr int free_value<int>() { return kFreeInt; }
template <>
constexpr double free_value<double>() { return kFreeReal; }
template <>
constexpr std::complex<double> free_value<std::complex<double>>() { return kFreeCmplx; }

// Creates the list with `n` slots of `d`: 0, or kNoMemory (list left absent).
template <typename T>
int create(List<T>& l, long long n, const T& d) {
  if (n < 0) n = 0;
  try {
    std::vector<T> s(static_cast<std::size_t>(n), d);
    l.slots.swap(s);
    l.present = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  }
}

template <typename T>
void allocate(int listid, int le, int& ierror, const T& d) {
  List<T>& l = *select<T>(listid);
  if (l.present) {
    std::fill(l.slots.begin(), l.slots.end(), d);
    ierror = kListExists;
    return;
  }
  ierror = create(l, le, d);
}

template <typename T>
int used_size(const List<T>& l, const T& d) {
  const auto it = std::find(l.slots.begin(), l.slots.end(), d);
  return static_cast<int>(it - l.slots.begin());
}

template <typename T>
void copy_out(int listid, T* copy, int ncopy, int& ierror) {
  ierror = -1;
  const List<T>* l = select<T>(listid);
  if (!l || !l->present) return;
  const int len = static_cast<int>(l->slots.size());
  const int n = std::min(ncopy, len);
  for (int i = 0; i < n; ++i) copy[i] = l->slots[static_cast<std::size_t>(i)];
  // A copy longer than the list gets the list's entries only.
  ierror = ncopy > len ? 1 : 0;
}

// The scalar append on a selected list.
template <typename T>
int append_scalar(List<T>& l, const T& scalar, int uniflag, int inc, const T& d) {
  if (!l.present) {
    const int st = create(l, inc, d);
    if (st != 0) return -st;
  }
  if (uniflag == 1 && std::find(l.slots.begin(), l.slots.end(), scalar) != l.slots.end()) return 0;
  const auto it = std::find(l.slots.begin(), l.slots.end(), d);
  if (it != l.slots.end()) {
    *it = scalar;
    return 1;
  }
  // Grow by the fixed increment: one exact reallocation, the current entries
  // copied once.  On failure the list keeps its entries.
  const long long n = static_cast<long long>(l.slots.size());
  if (n + inc > INT_MAX) return -kNoMemory;  // sizes are reported as 32-bit counts
  try {
    l.slots.reserve(static_cast<std::size_t>(n + inc));
    l.slots.resize(static_cast<std::size_t>(n + inc), d);
  } catch (const std::bad_alloc&) {
    return -kNoMemory;
  } catch (const std::length_error&) {
    return -kNoMemory;
  }
  l.slots[static_cast<std::size_t>(n)] = scalar;
  return 1;
}

template <typename T>
void scalar_append(int listid, const T& scalar, int uniflag, int& iresult, const int* allocinc, const T* defval) {
  iresult = 0;
  List<T>* l = select<T>(listid);
  if (!l) {
    iresult = -1;
    return;
  }
  const int inc = std::max(allocinc ? *allocinc : kAllocInc, 1);
  const T d = defval ? *defval : free_value<T>();
  iresult = append_scalar(*l, scalar, uniflag, inc, d);
}

int find_sub(const int* s, const int* a, int ns, int na) { return utility::iFindSubArray(s, a, ns, na); }
int find_sub(const double* s, const double* a, int ns, int na) { return utility::fFindSubArray(s, a, ns, na); }
int find_sub(const std::complex<double>* s, const std::complex<double>* a, int ns, int na) {
  return utility::cFindSubArray(s, a, ns, na);
}

template <typename T>
void array_append(int listid, const T* array, int narray, int uniflag, int& iresult, const int* allocinc,
                  const T* defval) {
  List<T>* l = select<T>(listid);
  if (!l) {
    iresult = -1;
    return;
  }
  const int inc = std::max(allocinc ? *allocinc : kAllocInc, 1);
  const T d = defval ? *defval : free_value<T>();
  if (!l->present) {
    const int st = create(*l, inc, d);
    if (st != 0) {
      iresult = -st;
      return;
    }
  }
  if (uniflag == 1) {
    // The used part as measured with the kind's own free-slot value.
    const int m = used_size(*l, free_value<T>());
    if (find_sub(array, l->slots.data(), narray, m) != -1) return;
  }
  for (int k = 0; k < narray; ++k) {
    iresult = append_scalar(*l, array[k], 0, inc, d);
    if (iresult < 0) return;
  }
}

}  // namespace

void AllocateList(int listid, int ifflag, int le, int& ierror, const std::complex<double>* defcmplx,
                  const double* defreal, const int* defint) {
  if (!valid_id(listid) || !valid_kind(ifflag)) return;
  switch (ifflag) {
    case kIntList: allocate<int>(listid, le, ierror, defint ? *defint : kFreeInt); break;
    case kRealList: allocate<double>(listid, le, ierror, defreal ? *defreal : kFreeReal); break;
    default: allocate<std::complex<double>>(listid, le, ierror, defcmplx ? *defcmplx : kFreeCmplx); break;
  }
}

void DeallocateList(int listid, int ifflag, int& ierror) {
  if (!valid_id(listid) || !valid_kind(ifflag)) return;
  auto release = [&](auto& l) {
    if (!l.present) {
      ierror = kNoList;
      return;
    }
    l.present = false;
    decltype(l.slots)().swap(l.slots);
    ierror = 0;
  };
  switch (ifflag) {
    case kIntList: release(g_int[listid - 1]); break;
    case kRealList: release(g_real[listid - 1]); break;
    default: release(g_cmplx[listid - 1]); break;
  }
}

bool GetAllocationStatus(int listid, int ifflag) {
  if (!valid_id(listid) || !valid_kind(ifflag)) return false;
  switch (ifflag) {
    case kIntList: return g_int[listid - 1].present;
    case kRealList: return g_real[listid - 1].present;
    default: return g_cmplx[listid - 1].present;
  }
}

int GetSizeOfList(int listid, int ifflag, const std::complex<double>* defcmplx, const double* defreal,
                  const int* defint) {
  if (!GetAllocationStatus(listid, ifflag)) return -1;
  switch (ifflag) {
    case kIntList: return used_size(g_int[listid - 1], defint ? *defint : kFreeInt);
    case kRealList: return used_size(g_real[listid - 1], defreal ? *defreal : kFreeReal);
    default: return used_size(g_cmplx[listid - 1], defcmplx ? *defcmplx : kFreeCmplx);
  }
}

int GetLengthOfList(int listid, int ifflag) {
  if (!GetAllocationStatus(listid, ifflag)) return -1;
  switch (ifflag) {
    case kIntList: return static_cast<int>(g_int[listid - 1].slots.size());
    case kRealList: return static_cast<int>(g_real[listid - 1].slots.size());
    default: return static_cast<int>(g_cmplx[listid - 1].slots.size());
  }
}

void iGetCopyOfList(int listid, int* copy, int ncopy, int& ierror) { copy_out(listid, copy, ncopy, ierror); }
void fGetCopyOfList(int listid, double* copy, int ncopy, int& ierror) { copy_out(listid, copy, ncopy, ierror); }
void cGetCopyOfList(int listid, std::complex<double>* copy, int ncopy, int& ierror) {
  copy_out(listid, copy, ncopy, ierror);
}

void iAppendScalar2List(int listid, int scalar, int uniflag, int& iresult, const int* allocinc, const int* defval) {
  scalar_append(listid, scalar, uniflag, iresult, allocinc, defval);
}
void fAppendScalar2List(int listid, double scalar, int uniflag, int& iresult, const int* allocinc,
                        const double* defval) {
  scalar_append(listid, scalar, uniflag, iresult, allocinc, defval);
}
void cAppendScalar2List(int listid, std::complex<double> scalar, int uniflag, int& iresult, const int* allocinc,
                        const std::complex<double>* defval) {
  scalar_append(listid, scalar, uniflag, iresult, allocinc, defval);
}

void iAppendArray2List(int listid, const int* array, int narray, int uniflag, int& iresult, const int* allocinc,
                       const int* defval) {
  array_append(listid, array, narray, uniflag, iresult, allocinc, defval);
}
void fAppendArray2List(int listid, const double* array, int narray, int uniflag, int& iresult, const int* allocinc,
                       const double* defval) {
  array_append(listid, array, narray, uniflag, iresult, allocinc, defval);
}
void cAppendArray2List(int listid, const std::complex<double>* array, int narray, int uniflag, int& iresult,
                       const int* allocinc, const std::complex<double>* defval) {
  array_append(listid, array, narray, uniflag, iresult, allocinc, defval);
}

}  // namespace taviro::listhandling
