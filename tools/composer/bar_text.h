#pragma once
// Bars written by row instead of by step: "0:A-4 3:C-5v30 8:A-5x308" places the tokens
// of score.h at rows 0, 3 and 8 of a bar of `rows` rows and fills the rest with '.', so
// syncopated lines read as the rhythm they are. Bars are separated by '|'; the result is
// a step-1 line for Notes(). A malformed position gives "?", which Notes() refuses.
#include <string>

std::string BarsByRow(const std::string& text, int rows = 16);
