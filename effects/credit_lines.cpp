/*
 * Defines the four credit strings, each within 31 characters and a terminator.
 */
#include "effects/credit_lines.h"

const char creditLines[4][32] = {
    "",
    "Code: the Orvanel team",
    "Gfx: the Orvanel team",
    "Zik: the Orvanel team",
};
