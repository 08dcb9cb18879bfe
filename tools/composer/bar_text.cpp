/*
 * Cuts the text at each '|' and turns every segment into `rows` slots joined by spaces (the last
 * also followed by one). Each "row:note" token puts its note in slot row and leaves '.' elsewhere.
 * For example, "0:A-4 3:C-5" with 4 rows gives "A-4 . . C-5 ".
 */
#include "tools/composer/bar_text.h"

#include <vector>

std::string BarsByRow(const std::string& text, int rows)
{
    std::string out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('|', at);
        end = end == std::string::npos ? text.size() : end;
        std::vector<std::string> slots(rows, ".");
        bool any = false;
        size_t p = at;
        while (p < end) {
            while (p < end && text[p] == ' ') {
                ++p;
            }
            size_t q = p;
            while (q < end && text[q] != ' ') {
                ++q;
            }
            if (q > p) {
                std::string token = text.substr(p, q - p);
                size_t colon = token.find(':');
                int row = -1;
                if (colon != std::string::npos && colon > 0) {
                    row = 0;
                    for (size_t i = 0; i < colon; ++i) {
                        // One non-digit sets row to -1 for good, so "x3:C-5" fails like an
                        // out-of-range row.
                        row = token[i] >= '0' && token[i] <= '9' && row >= 0 ? row * 10 + (token[i] - '0') : -1;
                    }
                }
                if (row < 0 || row >= rows) {
                    return "?";
                }
                // A repeated row keeps the last token.
                slots[row] = token.substr(colon + 1);
                any = true;
            }
            p = q;
        }
        // An empty segment followed by '|' still gives a bar of dots. An empty segment after a
        // trailing '|', or empty text, gives nothing.
        if (any || end < text.size()) {
            for (const std::string& s : slots) {
                out += s + " ";
            }
        }
        at = end + 1;
    }
    return out;
}
