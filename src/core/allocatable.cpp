#include "core/allocatable.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace taviro {
namespace {

// Blocks from this size on are mapped directly, one mapping each, so that
// they never come from memory the allocator has handed out before (which it
// would have to clear).  Under the address sanitizer every block comes from
// the allocator, which watches its bounds.
constexpr std::size_t kMapped = std::size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

std::shared_ptr<unsigned char[]> zeroed_block(std::size_t bytes) {
  if (!kSanitized && bytes >= kMapped) {
    void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    return std::shared_ptr<unsigned char[]>(static_cast<unsigned char*>(m),
                                            [bytes](unsigned char* q) { ::munmap(q, bytes); });
  }
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  return std::shared_ptr<unsigned char[]>(static_cast<unsigned char*>(p), [](unsigned char* q) { std::free(q); });
}

}  // namespace taviro
