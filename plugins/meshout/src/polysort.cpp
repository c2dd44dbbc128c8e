/*
** The constant of the quadrangle merge; the algorithms are templates in
** polysort.h.
*/
#include "polysort.h"

#include <cmath>

namespace meshout {

double polyMergeMinDot() {
  static const double minDot = std::cos(2 * 3.141592653589793 / 360 * 20);
  return minDot;
}

}  // namespace meshout
