#include "pchip/utility.hpp"

#include <cmath>
#include <string>

#include "core/stop.hpp"
#include "interp/interp.hpp"
#include "pchip/fmt.hpp"
#include "pchip/xerror.hpp"

namespace taviro::pchip {

bool comp(int ieract, int ierexp, int lout, int kprint) {
  if (ieract == ierexp) {
    if (kprint > 2) write_unit_line(lout, "     OK.");
    return true;
  }
  if (kprint > 2) write_unit_line(lout, "  COMPARE FAILED -- IERR = " + fmt::i(ieract, 5));
  return false;
}

namespace {
// The generator state s = 2048 ix1 + ix0, kept in two 11-bit halves so that
// every product fits a 32-bit integer.
int g_ix1 = 0;
int g_ix0 = 0;
}  // namespace

float pchip_rand(float r) {
  constexpr int ia1 = 1536, ia0 = 1029, ia1ma0 = 507, ic = 1731;
  if (r == 0.0f) {
    int iy0 = ia0 * g_ix0;
    int iy1 = ia1 * g_ix1 + ia1ma0 * (g_ix0 - g_ix1) + iy0;
    iy0 = iy0 + ic;
    g_ix0 = iy0 % 2048;
    iy1 = iy1 + (iy0 - g_ix0) / 2048;
    g_ix1 = iy1 % 2048;
  } else if (r > 0.0f) {
    // The fraction of r, scaled in 32-bit reals; a fraction that rounds up
    // to the full modulus wraps to 0 so that the state stays below it.
    const float scaled = std::fmod(r, 1.0f) * 4194304.0f + 0.5f;
    const int m = static_cast<int>(scaled) % 4194304;
    g_ix0 = m % 2048;
    g_ix1 = (m - g_ix0) / 2048;
  }
  const float s = static_cast<float>(g_ix1 * 2048 + g_ix0);
  return s / 4194304.0f;
}

void get_unit(int& iunit) {
  iunit = 0;
  for (int i = 1; i <= 99; ++i) {
    if (i == 5 || i == 6 || i == 9) continue;
    if (!unit_connected(i)) {
      iunit = i;
      return;
    }
  }
}

void pchip_timestamp() { write_stdout_line(interp::timestamp_now()); }

}  // namespace taviro::pchip
