/*
 * Measures a tune's mix by rendering the whole song once, then one stem per distinct channel set
 * among the layout's parts, and turning each render into momentary loudness blocks. MeasureMix
 * fills MixFigures; each part's loudness, hit level and worst margin under the lead come from its
 * own stem. CheckMix only reads those figures and writes one line per broken rule. Every render
 * goes through RenderSongImage, so each call loads and plays the image afresh.
 */
#include "tools/tunestat/tune_mix.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "tools/tunestat/tune_dsp.h"
#include "tools/tunestat/tune_loudness.h"
#include "tools/tunestat/tune_render.h"

namespace {

uint32_t ChannelMask(const TunePart& part)
{
    uint32_t mask = 0;
    for (int ch : part.channels) {
        // Channels outside 0..31 add no bit, and a channel listed twice sets the same bit. Two
        // parts naming the same channels in any order therefore get the same mask.
        mask |= ch >= 0 && ch < 32 ? 1u << ch : 0u;
    }
    return mask;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    // A line longer than the buffer is cut short by vsnprintf, which still ends it with a
    // terminator.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// Worst margin of the lead over `other` across the windows in which the lead plays at
// least 2 s (its block within 10 LU of its integrated loudness, BS.1770's relative gate).
void LeadMargin(const std::vector<double>& lead, double leadLoudness, const std::vector<double>& other, PartLevel* part)
{
    // Blocks come 10 a second, so a 10 s window is 100 blocks and 20 gated blocks make the 2 s
    // minimum.
    const size_t window = (size_t)(MIX_WINDOW_SECONDS * 10), enough = 20;
    // 999 and -1 stay when no window has enough lead, and CheckMix reads that as no margin to
    // check.
    part->leadMargin = 999;
    part->marginAt = -1;
    for (size_t start = 0; start < lead.size(); start += window) {
        double l = 0, o = 0;
        size_t n = 0;
        // A window stops at the end of the shorter block list, so a stem of a different length
        // only loses its tail.
        for (size_t b = start; b < start + window && b < lead.size() && b < other.size(); ++b) {
            // Only blocks within 10 LU of the lead's integrated loudness count. With the lead at
            // -20 LUFS, a block must read above -30.
            if (Lufs(lead[b]) > leadLoudness - 10) {
                l += lead[b];
                o += other[b];
                ++n;
            }
        }
        if (n < enough) {
            continue;
        }
        // Energies are averaged before converting to LUFS. The margin thus compares the mean power
        // of both stems over the same gated blocks, not an average of per-block decibels.
        double margin = Lufs(l / n) - Lufs(o / n);
        if (margin < part->leadMargin) {
            part->leadMargin = margin;
            // The window's start in seconds: block 200 gives 20 s.
            part->marginAt = start / 10.0;
        }
    }
}

} // namespace

bool MeasureMix(const std::vector<uint8_t>& image, const TuneLayout& layout, MixFigures* out, const char** reason)
{
    *out = MixFigures{};
    int lead = -1;
    for (size_t p = 0; p < layout.parts.size(); ++p) {
        // Only the first part with the lead role is taken; later ones keep the index already
        // found.
        lead = lead < 0 && layout.parts[p].role == PartRole::Lead ? (int)p : lead;
    }
    if (lead < 0) {
        *reason = "the tune names no lead part";
        return false;
    }
    SongRender mix;
    // All 32 channel bits set renders every channel for the whole-mix figures.
    if (!RenderSongImage(image, MIX_RATE, 0xFFFFFFFFu, &mix, reason)) {
        return false;
    }
    LoudnessTrack track = KWeightedQuarters(mix);
    out->seconds = (double)mix.Frames() / MIX_RATE;
    out->loudness = IntegratedLoudness(MomentaryBlocks(track));
    out->range = LoudnessRange(track);
    out->peakDbfs = mix.peakDbfs;
    out->clipped = mix.clipped;
    out->flatness = SpectralFlatness(mix, 1000, 8000);
    out->balance = BalanceWindows(track, MIX_WINDOW_SECONDS);

    // Parts that share their channels share one stem.
    std::map<uint32_t, std::vector<double>> blocks;
    std::map<uint32_t, double> hits;
    for (const TunePart& part : layout.parts) {
        uint32_t mask = ChannelMask(part);
        // Each distinct mask is rendered once. A later part on the same channels reuses that
        // stem's blocks and hit level.
        if (blocks.count(mask)) {
            continue;
        }
        SongRender stem;
        if (!RenderSongImage(image, MIX_RATE, mask, &stem, reason)) {
            return false;
        }
        blocks[mask] = MomentaryBlocks(KWeightedQuarters(stem));
        hits[mask] = HitLevel(stem);
    }
    // Every part's mask was filled above, so these lookups find existing entries and insert
    // nothing.
    const std::vector<double>& leadBlocks = blocks[ChannelMask(layout.parts[lead])];
    double leadLoudness = IntegratedLoudness(leadBlocks);
    for (size_t p = 0; p < layout.parts.size(); ++p) {
        const TunePart& part = layout.parts[p];
        uint32_t mask = ChannelMask(part);
        // Margin 0 and position -1 are what the lead part keeps, since LeadMargin runs only for
        // the other parts.
        PartLevel level{part.name, part.role, IntegratedLoudness(blocks[mask]), hits[mask], 0, -1};
        if ((int)p != lead) {
            LeadMargin(leadBlocks, leadLoudness, blocks[mask], &level);
        }
        out->parts.push_back(level);
    }
    return true;
}

std::vector<std::string> CheckMix(const MixFigures& figures, const MixRules& rules)
{
    std::vector<std::string> broken;
    const PartLevel* lead = nullptr;
    const PartLevel* kick = nullptr;
    const PartLevel* snare = nullptr;
    for (const PartLevel& p : figures.parts) {
        // The first part of each role is used, as in MeasureMix.
        lead = !lead && p.role == PartRole::Lead ? &p : lead;
        kick = !kick && p.role == PartRole::Kick ? &p : kick;
        snare = !snare && p.role == PartRole::Snare ? &p : snare;
    }
    if (!lead) {
        broken.push_back("no lead part");
        return broken;
    }
    for (const PartLevel& p : figures.parts) {
        // The lead is skipped by address, so a second part with the lead role is still checked
        // against the first.
        if (&p == lead) {
            continue;
        }
        // A part whose marginAt is -1 skips the margin rule, because no window held 2 s of lead
        // beside it.
        if (p.marginAt >= 0 && p.leadMargin < rules.leadOver) {
            broken.push_back(Format("lead on top: %s only %.1f LU over %s in the window from %.0f s (at least %.0f)",
                                    lead->name.c_str(), p.leadMargin, p.name.c_str(), p.marginAt, rules.leadOver));
        }
        if (lead->loudness - p.loudness > rules.underLead) {
            broken.push_back(Format("part too quiet: %s %.1f LU under the lead %s (at most %.0f)", p.name.c_str(),
                                    lead->loudness - p.loudness, lead->name.c_str(), rules.underLead));
        }
    }
    // Checked only when both a kick and a snare are present; the difference counts in either
    // direction.
    if (kick && snare && std::fabs(snare->hitLevel - kick->hitLevel) > rules.snareToKick) {
        broken.push_back(Format("snare against kick: %s hits at %.1f dB, %s at %.1f dB (within %.0f dB)",
                                snare->name.c_str(), snare->hitLevel, kick->name.c_str(), kick->hitLevel,
                                rules.snareToKick));
    }
    int off = 0;
    size_t worst = 0;
    for (size_t w = 0; w < figures.balance.size(); ++w) {
        // A window counts when its balance is off by more than the limit either way. worst starts
        // at 0 and is read only when some window is off, so an empty balance list is never
        // indexed.
        off += std::fabs(figures.balance[w]) > rules.balance;
        worst = std::fabs(figures.balance[w]) > std::fabs(figures.balance[worst]) ? w : worst;
    }
    if (off) {
        // Positive balance means left over right. The worst window's start is its index times the
        // window length, so index 3 gives 30 s.
        broken.push_back(Format("balance: off by more than %.1f dB in %d of %zu windows of %.0f s, worst %.1f dB to "
                                "the %s from %.0f s",
                                rules.balance, off, figures.balance.size(), MIX_WINDOW_SECONDS,
                                std::fabs(figures.balance[worst]), figures.balance[worst] > 0 ? "left" : "right",
                                worst * MIX_WINDOW_SECONDS));
    }
    return broken;
}
