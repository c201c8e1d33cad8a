#include "core/listhandling.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <new>
#include <vector>

#include "core/utility_search.hpp"

namespace taviro::listhandling {

namespace {

// One list: absent, or present with `length` slots.  Slots 1..head.size()
// are stored; every slot after them holds `tail`.  Free slots past the last
// stored entry therefore cost no memory, and a list created with many slots
// (or grown by a large increment) takes memory only for what is appended.
template <typename T>
struct List {
  bool present = false;
  std::int64_t length = 0;
  std::vector<T> head;
  T tail{};

  std::int64_t stored() const { return static_cast<std::int64_t>(head.size()); }
  bool has_tail() const { return length > stored(); }
  const T& get(std::int64_t i) const { return i < stored() ? head[static_cast<std::size_t>(i)] : tail; }
  // 0-based index of the first slot equal to v, -1 when none.
  std::int64_t first_equal(const T& v) const {
    const auto it = std::find(head.begin(), head.end(), v);
    if (it != head.end()) return it - head.begin();
    return has_tail() && tail == v ? stored() : -1;
  }
  // Stores the slots up to `n` explicitly (may throw std::bad_alloc).
  void materialize(std::int64_t n) {
    if (n > stored()) head.resize(static_cast<std::size_t>(n), tail);
  }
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

// Creates the list with `n` slots (none when n <= 0) of `d`.
template <typename T>
void create(List<T>& l, std::int64_t n, const T& d) {
  l.present = true;
  l.length = n > 0 ? n : 0;
  std::vector<T>().swap(l.head);
  l.tail = d;
}

template <typename T>
void allocate(int listid, int le, int& ierror, const T& d) {
  List<T>& l = *select<T>(listid);
  if (l.present) {
    // Reset: every slot holds d again, the length stays.
    std::vector<T>().swap(l.head);
    l.tail = d;
    ierror = kListExists;
    return;
  }
  create(l, le, d);
  ierror = 0;
}

template <typename T>
int used_size(const List<T>& l, const T& d) {
  const std::int64_t k = l.first_equal(d);
  return static_cast<int>(k < 0 ? l.length : k);
}

template <typename T>
void copy_out(int listid, T* copy, int ncopy, int& ierror) {
  ierror = -1;
  const List<T>* l = select<T>(listid);
  if (!l || !l->present) return;
  const int len = static_cast<int>(l->length);
  const int n = std::min(ncopy, len);
  for (int i = 0; i < n; ++i) copy[i] = l->get(i);
  // A copy longer than the list gets the list's entries only.
  ierror = ncopy > len ? 1 : 0;
}

// The scalar append on a selected list.
template <typename T>
int append_scalar(List<T>& l, const T& scalar, int uniflag, int inc, const T& d) {
  if (!l.present) create(l, inc, d);
  if (uniflag == 1 && l.first_equal(scalar) >= 0) return 0;
  try {
    const std::int64_t k = l.first_equal(d);
    if (k >= 0) {
      if (k < l.stored())
        l.head[static_cast<std::size_t>(k)] = scalar;
      else
        l.head.push_back(scalar);  // the first slot of the tail
      return 1;
    }
    // No free slot: grow by the fixed increment, the new slots holding d;
    // the value goes to the first new slot.  Sizes are reported as 32-bit
    // counts, so a list stays within them.  On failure the list keeps its
    // entries and its length.
    const std::int64_t n = l.length;
    if (n + inc > INT_MAX) return -kNoMemory;
    l.materialize(n);  // the old slots keep their values when the tail changes
    l.head.reserve(static_cast<std::size_t>(n) + 1);
    l.tail = d;
    l.length = n + inc;
    l.head.push_back(scalar);
    return 1;
  } catch (const std::bad_alloc&) {
    return -kNoMemory;
  } catch (const std::length_error&) {
    return -kNoMemory;
  }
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
  if (!l->present) create(*l, inc, d);
  if (uniflag == 1) {
    // The used part as measured with the kind's own free-slot value.
    const int m = used_size(*l, free_value<T>());
    try {
      l->materialize(m);
    } catch (const std::exception&) {
      iresult = -kNoMemory;
      return;
    }
    if (find_sub(array, l->head.data(), narray, m) != -1) return;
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
    l.length = 0;
    decltype(l.head)().swap(l.head);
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
    case kIntList: return static_cast<int>(g_int[listid - 1].length);
    case kRealList: return static_cast<int>(g_real[listid - 1].length);
    default: return static_cast<int>(g_cmplx[listid - 1].length);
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
