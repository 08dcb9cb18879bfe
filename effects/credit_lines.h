#pragma once
// The logo panel's four credit lines: line 0 empty, then the credits for code, graphics
// and music, each at most 31 characters. Line 3 gives way to the playing tune's title.

extern const char creditLines[4][32];
