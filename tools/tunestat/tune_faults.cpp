/*
 * Scans a traced song channel by channel and tick by tick for two faults, each reported as one
 * line built by Describe. An off-grid run grows while the channel is audible, keeps the previous
 * tick's pitch without a new onset and sits more than limits.cents from the nearest semitone; it
 * is reported when it breaks or the song ends, if it lasted longer than offGridSeconds. A ringing
 * check opens at each new order position whose pattern starts the channel with rests, and reports
 * a channel still audible past ringSeconds at most once per stretch.
 */
#include "tools/tunestat/tune_faults.h"

#include <cmath>
#include <cstdio>

namespace {

// Rows at the start of the pattern at `order` before channel `ch` has a note.
int32_t LeadingRests(const Module* module, int32_t order, int32_t ch)
{
    // An order outside the song or a pattern index past the count gives 0, which the caller reads
    // as no silent stretch.
    if (order < 0 || order >= module->songLength) {
        return 0;
    }
    int32_t index = module->orderTable[order];
    if (index >= module->patternCount) {
        return 0;
    }
    const Pattern& p = module->patterns[index];
    // Only notes 1..96 end the rests; a channel with no note in the pattern gives the full row
    // count, so the stretch covers the whole pattern.
    for (int32_t r = 0; r < p.rows; ++r) {
        uint8_t note = p.cells[(size_t)r * module->channelCount + ch].note;
        if (note >= 1 && note <= 96) {
            return r;
        }
    }
    return p.rows;
}

std::string Describe(const char* what, const TuneTrace& trace, size_t tick, int32_t ch, double figure, double seconds)
{
    char line[160];
    // The figure is printed without decimals; snprintf cuts anything past the 160-byte buffer.
    std::snprintf(line, sizeof line, "%s: order %d row %d channel %d, %.0f (%.2f s at %.1f s)", what, trace.order[tick],
                  trace.row[tick], ch, figure, seconds, trace.tickStart[tick]);
    return line;
}

} // namespace

std::vector<std::string> FindFaults(const Module* module, const TuneTrace& trace, const FaultLimits& limits)
{
    std::vector<std::string> faults;
    size_t ticks = trace.tickStart.size();
    int32_t n = trace.channels;
    for (int32_t ch = 0; ch < n; ++ch) {
        // Off the grid: a run of audible ticks at one unmoving pitch too far from a semitone.
        double runSeconds = 0;
        size_t runStart = 0;
        float runCents = 0;
        // Ringing: time into the silent stretch at the start of the current order.
        double stretchSeconds = -1;
        bool reported = false;
        for (size_t t = 0; t < ticks; ++t) {
            const ChannelTick& c = trace.ticks[t * n + ch];
            bool audible = c.level >= limits.audible && c.pitch >= 0;
            // The pitch must equal the previous tick's exactly, so any slide or vibrato breaks the
            // hold; the first tick is never held.
            bool held = t > 0 && trace.ticks[(t - 1) * n + ch].pitch == c.pitch && !c.onset;
            // Distance to the nearest semitone: 60.3 and 60.7 both give 30 cents.
            float cents = std::fabs(c.pitch - std::round(c.pitch)) * 100.0f;
            if (audible && held && cents > limits.cents) {
                // A run length of 0 means no run is open, so this tick becomes its start.
                if (runSeconds == 0) {
                    runStart = t;
                }
                runSeconds += trace.tickLength[t];
                runCents = cents;
            } else {
                if (runSeconds > limits.offGridSeconds) {
                    // The run is reported at its first tick, with the cents of its last tick.
                    faults.push_back(Describe("held off the grid (cents)", trace, runStart, ch, runCents, runSeconds));
                }
                runSeconds = 0;
            }

            // Row 0 after a nonzero row also counts as a new section, so a position replayed with
            // the same order number still restarts the check.
            bool newOrder =
                t == 0 || trace.order[t] != trace.order[t - 1] || (trace.row[t] == 0 && trace.row[t - 1] != 0);
            if (newOrder) {
                // -1 switches the check off; 0 starts timing the stretch.
                stretchSeconds = LeadingRests(module, trace.order[t], ch) > 0 ? 0.0 : -1.0;
                reported = false;
            }
            if (stretchSeconds >= 0) {
                // The stretch ends on an onset or once the row reaches the channel's first note.
                if (c.onset || trace.row[t] >= LeadingRests(module, trace.order[t], ch)) {
                    stretchSeconds = -1;
                } else {
                    // The time counted so far excludes this tick, so the stretch's first tick is
                    // never reported.
                    if (audible && stretchSeconds > limits.ringSeconds && !reported) {
                        faults.push_back(Describe("rings into a silent stretch (level %)", trace, t, ch,
                                                  c.level * 100.0, stretchSeconds));
                        reported = true;
                    }
                    stretchSeconds += trace.tickLength[t];
                }
            }
        }
        // A run still open when the song ends is reported here.
        if (runSeconds > limits.offGridSeconds) {
            faults.push_back(Describe("held off the grid (cents)", trace, runStart, ch, runCents, runSeconds));
        }
    }
    return faults;
}
