/*
 * Derives LineFigures from the patterns in the order the trace played them and from the trace's
 * per-tick channel states. Ticks are first collapsed into played rows and the layout's parts
 * sorted into drum, melodic and bass channel lists. A row walk then splits rows into bars and
 * counts lead notes, hat bar patterns, bass roots and drum presence per bar; the bar lists give
 * the chord loop and drop figures. A final tick walk measures the lead's clashes and the silent
 * stops.
 */
#include "tools/tunestat/tune_lines.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

bool IsDrum(PartRole role)
{
    return role == PartRole::Kick || role == PartRole::Snare || role == PartRole::Hat || role == PartRole::Percussion;
}

// Other counts as melodic, so its channels take part in the clash test.
bool IsMelodic(PartRole role)
{
    return role == PartRole::Lead || role == PartRole::Bass || role == PartRole::Chords || role == PartRole::Pad ||
           role == PartRole::Other;
}

// Linear search; the lists are a few channels long.
bool Contains(const std::vector<int>& list, int value)
{
    for (int v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

struct PlayedRow {
    int32_t order, row;
    // The row's first tick, the index into the trace.
    size_t tick; // first tick of the row
};

} // namespace

LineFigures MeasureLines(const Module* module, const TuneTrace& trace, const TuneLayout& layout)
{
    LineFigures f;
    int32_t n = module->channelCount;
    int32_t barRows = layout.rowsPerBeat * layout.beatsPerBar;
    // Integer division: 4 or 6 rows per beat give a 16th of 1 row, while 2 rows give 0, which
    // turns the off-beat count off.
    int32_t sixteenth = layout.rowsPerBeat / 4;
    // A layout without a whole bar or a module without channels leaves every figure at its
    // default.
    if (barRows <= 0 || n <= 0) {
        return f;
    }
    std::vector<PlayedRow> rows;
    for (size_t t = 0; t < trace.order.size(); ++t) {
        // A row is recorded when the position differs from the previous tick's, so consecutive
        // ticks of one row give one entry.
        if (t == 0 || trace.order[t] != trace.order[t - 1] || trace.row[t] != trace.row[t - 1]) {
            rows.push_back({trace.order[t], trace.row[t], t});
        }
    }
    int lead = -1;
    std::vector<int> drumChannels, melodicChannels, bassChannels;
    for (size_t p = 0; p < layout.parts.size(); ++p) {
        const TunePart& part = layout.parts[p];
        // The lead is the first Lead part that has a channel; later Lead parts are ignored.
        lead = lead < 0 && part.role == PartRole::Lead && !part.channels.empty() ? (int)p : lead;
        for (int ch : part.channels) {
            if (IsDrum(part.role)) {
                drumChannels.push_back(ch);
            }
            if (IsMelodic(part.role)) {
                melodicChannels.push_back(ch);
            }
            if (part.role == PartRole::Bass) {
                bassChannels.push_back(ch);
            }
        }
    }
    const TunePart* hat = nullptr;
    for (const TunePart& part : layout.parts) {
        // The first Hat part is used, even when it has no channels.
        hat = !hat && part.role == PartRole::Hat ? &part : hat;
    }

    // Cells leave the instrument at 0 when it is unchanged, so the last one set is carried per
    // channel.
    std::vector<int32_t> instrument(n, 0);
    std::set<std::vector<int32_t>> hatBars;
    std::vector<int32_t> hatBar;
    std::vector<bool> barHasDrums;
    std::vector<int32_t> barRoots;
    int32_t offBeat = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t order = rows[i].order, row = rows[i].row;
        if (order < 0 || order >= module->songLength || module->orderTable[order] >= module->patternCount) {
            continue;
        }
        const Pattern& pattern = module->patterns[module->orderTable[order]];
        if (row >= pattern.rows) {
            continue;
        }
        // An empty bar list means this is the first usable row; rows[i - 1] is then only read once
        // a bar exists, so i > 0.
        bool newBar = barHasDrums.empty() || row % barRows == 0 || order != rows[i - 1].order;
        if (newBar) {
            // A bar with no hat onset adds nothing; identical bars merge in the set.
            if (!hatBar.empty()) {
                hatBars.insert(hatBar);
            }
            hatBar.clear();
            barHasDrums.push_back(false);
            barRoots.push_back(-1);
        }
        const PatternCell* cells = pattern.cells + (size_t)row * n;
        for (int32_t ch = 0; ch < n; ++ch) {
            const PatternCell& c = cells[ch];
            if (c.instrument) {
                instrument[ch] = c.instrument;
            }
            if (c.note < 1 || c.note > 96) {
                continue;
            }
            if (lead >= 0 && ch == layout.parts[lead].channels[0]) {
                ++f.leadNotes;
                int32_t inBeat = row % layout.rowsPerBeat;
                // With 8 rows per beat the 16th is 2 rows: rows 2 and 6 of the beat (16ths 1 and
                // 3) count, row 4 does not, and row 1 falls between 16ths.
                offBeat += sixteenth > 0 && inBeat % sixteenth == 0 && (inBeat / sixteenth) % 2 == 1;
            }
            if (Contains(drumChannels, ch)) {
                barHasDrums.back() = true;
            }
            if (hat && Contains(hat->channels, ch) &&
                (hat->instruments.empty() || Contains(hat->instruments, instrument[ch]))) {
                // Each hat onset adds its position in the bar, instrument and note, so bars differ
                // on any of the three.
                hatBar.insert(hatBar.end(), {row % barRows, instrument[ch], c.note});
            }
            if (barRoots.back() < 0 && Contains(bassChannels, ch)) {
                // The root is the pitch class of the bar's first bass note; bars without one keep
                // -1, which still takes part in the loop keys.
                barRoots.back() = (c.note - 1) % 12;
            }
        }
    }
    if (!hatBar.empty()) {
        hatBars.insert(hatBar);
    }
    f.bars = (int32_t)barHasDrums.size();
    f.leadOffBeat = f.leadNotes ? (double)offBeat / f.leadNotes : 0;
    f.hatRhythms = (int32_t)hatBars.size();

    std::map<std::vector<int32_t>, int32_t> loops;
    int32_t best = 0;
    // Runs start at bars 0, 4, 8 and so on; fewer than four trailing bars are left out. With 32
    // bars and the best key played 5 times, chordLoop is 20 / 32 = 0.625.
    for (size_t b = 0; b + 4 <= barRoots.size(); b += 4) {
        std::vector<int32_t> key(barRoots.begin() + b, barRoots.begin() + b + 4);
        best = std::max(best, ++loops[key]);
    }
    f.chordLoop = f.bars ? 4.0 * best / f.bars : 0;

    for (size_t b = 0; b < barHasDrums.size();) {
        size_t end = b;
        while (end < barHasDrums.size() && !barHasDrums[end]) {
            ++end;
        }
        // Only a drumless run with drum bars on both sides counts: flags T F F T give one drop,
        // while a run at the start or end gives none.
        f.drops += end > b && b > 0 && end < barHasDrums.size();
        // Jumps past the run, or one bar when this bar has drums.
        b = end > b ? end : b + 1;
    }

    // The lead against the other melodic parts (not its own echoes), and stops, tick by tick.
    int32_t leadChannel = lead >= 0 ? layout.parts[lead].channels[0] : -1;
    double total = 0, dissonant = 0, silent = 0;
    double songSeconds = trace.tickStart.empty() ? 0 : trace.tickStart.back() + trace.tickLength.back();
    // Average row length times rows per beat: 120 s over 960 rows at 4 rows per beat gives 0.5 s.
    double beatSeconds = rows.empty() ? 0 : songSeconds / rows.size() * layout.rowsPerBeat;
    for (size_t t = 0; t < trace.tickStart.size(); ++t) {
        double len = trace.tickLength[t];
        total += len;
        bool clash = false, quiet = true;
        for (int32_t a = 0; a < n; ++a) {
            // A tick is quiet only when every channel is below 1/64.
            quiet = quiet && trace.ticks[t * n + a].level < 1.0f / 64;
        }
        const ChannelTick* x = leadChannel >= 0 ? &trace.ticks[t * n + leadChannel] : nullptr;
        // The scan needs a lead that is pitched and at level 0.1 or more, and stops at the first
        // clash.
        for (int32_t b = 0; b < n && x && x->pitch >= 0 && x->level >= 0.1f && !clash; ++b) {
            const ChannelTick& y = trace.ticks[t * n + b];
            if (y.pitch < 0 || y.level < 0.1f || !Contains(melodicChannels, b) ||
                Contains(layout.parts[lead].channels, b)) {
                continue;
            }
            // The interval is rounded to the nearest semitone before the modulo: pitches 60 and
            // 71.2 give (int)11.7 = 11, a clash.
            int d = (int)(x->pitch > y.pitch ? x->pitch - y.pitch + 0.5f : y.pitch - x->pitch + 0.5f) % 12;
            clash = d == 1 || d == 2 || d == 10 || d == 11;
        }
        dissonant += clash ? len : 0;
        // The first and last ticks never count as silent, so a stop lies inside the song; it is
        // counted when the silence ends, if it lasted at least a beat.
        if (quiet && t > 0 && t + 1 < trace.tickStart.size()) {
            silent += len;
        } else {
            f.stops += silent > 0 && silent >= beatSeconds;
            silent = 0;
        }
    }
    f.dissonantTime = total > 0 ? dissonant / total : 0;
    return f;
}
