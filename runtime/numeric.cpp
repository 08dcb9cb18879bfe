#include "runtime/numeric.h"

#include <cmath>

double Sin(double angle) { return (double)sinl((long double)angle); }
double Cos(double angle) { return (double)cosl((long double)angle); }

// llrintl honours the current rounding mode, which the program never changes from
// round-to-nearest-even; truncation would shift colour levels, table indices and voice
// gains.
int64_t RoundToInt(long double value) { return (int64_t)llrintl(value); }
