#pragma once
// MT19937 with the 69069 initialisation, masked to 15 bits. Seeded with 4357 on first
// use and never reseeded by the program, so every run draws the same sequence.
// Main thread only.
#include <cstdint>

void RandomSeed(uint32_t seed);
int32_t RandomNext(); // 0..32767
