#pragma once
// The numeric helpers shared by the music player and the effects: the sine and cosine at
// extended precision (angles in radians, the result narrowed to double) and RoundToInt
// (nearest, ties to even), the one way a real becomes an integer anywhere in the program.
// Pure functions; any thread.
#include <cstdint>

double Sin(double angle);
double Cos(double angle);
int64_t RoundToInt(long double value);
