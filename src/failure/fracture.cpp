/*
 * Computes the equivalent mixed-mode fracture toughness of a crack face from its traction, and
 * classifies the face as open or closed from the sign of the normal traction on a rotated plane.
 */
#include "failure/fracture.hpp"

#include <algorithm>

#include "core/errorhandling.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::fracture {

double GetEquivalentMixedModeERR(const double* traction, const double* gc, int n) {
  if (n < 3) {
    report(-2, "Too few fracture toughnesses in GetEquivalentMixedModeERR");
    return 0.0;
  }
  const double t1 = traction[0], t2 = traction[1], t3 = traction[2];
  const double norm2 = t1 * t1 + t2 * t2 + t3 * t3;
  if (n == 4) {
    // With four toughnesses the normal traction splits by sign; for example, t1 = -2 gives closed
    // = 2 and adds 4·gc(2), while gc(1) gets nothing.
    const double open = std::max(t1, 0.0), closed = std::max(-t1, 0.0);
    return (open * open * gc[0] + closed * closed * gc[1] + t2 * t2 * gc[2] + t3 * t3 * gc[3]) / norm2;
  }
  return (t1 * t1 * gc[0] + t2 * t2 * gc[1] + t3 * t3 * gc[2]) / norm2;
}

int GetCrackStatus(const double* svoigt, const double* nrot, double phi, int baseid) {
  double s[6], tv[3] = {0.0, 0.0, 0.0};
  lamina::FlipVoigtNyeNotation(svoigt, s, 1);
  lamina::GetTVectorFromArbitraryRotation(phi, nrot, s[0], s[1], s[2], s[3], s[4], s[5], tv, &baseid);
  // A zero normal traction counts as open (+1).
  return tv[0] < 0.0 ? -1 : 1;
}

}  // namespace taviro::fracture
