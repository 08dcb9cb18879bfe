#include "tools/tunestat/tune_trace.h"

#include <cmath>

#include "music/mixer.h"
#include "music/periods.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "music/voice.h"

namespace {

// Pitch of a period in semitones on the song's table: linear periods are 64 to the
// semitone from 7680 at note 0; Amiga periods are placed between the table's notes.
float PeriodPitch(const Module* module, int32_t period)
{
    if (module->flags & LINEAR_FREQUENCY_TABLE) {
        return (7680.0f - (float)period) / 64.0f;
    }
    if (period <= 0) {
        return -1.0f;
    }
    for (int32_t n = 0; n < 118; ++n) {
        int32_t hi = AmigaPeriod(n, 0), lo = AmigaPeriod(n + 1, 0);
        if (period <= hi && period >= lo && hi > lo) {
            return (float)n + (float)(std::log((double)hi / period) / std::log((double)hi / lo));
        }
    }
    return -1.0f;
}

// What a channel contributes now, 0..1.
float ChannelLevel(const Channel* c, const Module* module)
{
    int32_t volume = c->volume + c->volumeDelta;
    volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
    return (float)volume / 64.0f * (float)c->volEnv.out / 64.0f * (float)c->fadeout / 65536.0f *
           (float)module->globalVolume / 64.0f;
}

bool Triggered(const Channel* c) { return (c->flags & (FLAG_TRIGGER | FLAG_REWIND)) != 0; }

// Samples per output frame the channel's voice steps through.
double VoiceStep(const Channel* c)
{
    return c->voice ? (double)c->voice->step + (double)c->voice->stepFrac / 4294967296.0 : 0.0;
}

const Sample* VoiceSample(const Channel* c) { return c->voice ? c->voice->sample : nullptr; }

} // namespace

TuneTrace TraceSong(Module* module, int32_t rate, double maxSeconds)
{
    TuneTrace trace;
    trace.channels = module->channelCount;
    SetOutputRate(rate);
    ResetVoices();
    ResetSongState(module);
    std::vector<double> position(trace.channels, 0.0); // sample position of each voice
    std::vector<uint8_t> visited(256, 0);              // order positions entered so far
    int32_t current = -1;
    double seconds = 0;
    while (seconds < maxSeconds) {
        PlayerTick(module);
        // A pass ends where the song comes back to a position it has played.
        if (module->order != current) {
            current = module->order;
            if (visited[current & 255]) {
                break;
            }
            visited[current & 255] = 1;
        }
        int32_t frames = module->samplesPerTick >= 1 ? module->samplesPerTick : 1;
        double length = (double)frames / rate;
        trace.tickStart.push_back(seconds);
        trace.tickLength.push_back(length);
        trace.order.push_back(module->order);
        trace.row.push_back(module->row);
        for (int32_t ch = 0; ch < trace.channels; ++ch) {
            const Channel* c = &g_channels[ch];
            ChannelTick t{-1.0f, 0.0f, 0};
            const Sample* s = VoiceSample(c);
            if (Triggered(c)) {
                position[ch] = 0;
                t.onset = 1;
            }
            if (s && s->length > 0) {
                bool ranOut = s->loopType == LOOP_NONE && position[ch] >= (double)s->length;
                t.pitch = PeriodPitch(module, c->period);
                t.level = ranOut ? 0.0f : ChannelLevel(c, module);
            }
            position[ch] += VoiceStep(c) * frames;
            trace.ticks.push_back(t);
        }
        seconds += length;
    }
    ResetVoices();
    return trace;
}
