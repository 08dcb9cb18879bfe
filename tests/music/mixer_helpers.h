#pragma once
// Builders for mixer and song-clock tests: a sample with guard values after its data and
// a poison value before it (a read before the first value shows up in the output), and
// a voice set playing it at a steady gain or from a fresh note start.
#include <cstdint>
#include <vector>

#include "music/mixer.h"
#include "music/song_clock.h"
#include "music/voice.h"

constexpr int16_t POISON = 30000;

struct TestSample {
    std::vector<int16_t> storage;
    Sample sample{};

    // values of length n; the guard at the loop end is written as the loader writes it.
    TestSample(const std::vector<int16_t>& values, uint32_t loopStart, uint32_t loopLength, uint8_t loopType)
    {
        storage.assign(values.size() + 1 + SAMPLE_GUARD_VALUES, 0);
        storage[0] = POISON;
        for (size_t i = 0; i < values.size(); ++i)
            storage[i + 1] = values[i];
        sample.data = values.empty() ? nullptr : storage.data() + 1;
        sample.length = uint32_t(values.size());
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        sample.loopType = loopType;
        sample.bits = 16;
        uint32_t end = loopStart + loopLength;
        if (sample.data != nullptr && loopType == LOOP_FORWARD)
            sample.data[end] = sample.data[loopStart];
        if (sample.data != nullptr && loopType == LOOP_PINGPONG && end > 0)
            sample.data[end] = sample.data[end - 1];
    }
};

inline std::vector<int16_t> Constant(size_t n, int16_t value) { return std::vector<int16_t>(n, value); }

inline std::vector<int16_t> Ramp(size_t n, int16_t scale)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = int16_t(int32_t(i) * scale);
    return v;
}

inline void ResetMixer()
{
    SetOutputRate(44100);
    ResetVoices();
}

// Plays at the given 32.32 step with gains already reached (no ramp runs).
inline Voice* SteadyVoice(int k, Sample* s, int32_t position, uint32_t frac, int32_t step, uint32_t stepFrac,
                          int32_t gainL, int32_t gainR)
{
    Voice* v = &g_voices[k];
    v->sample = s;
    v->position = position;
    v->positionFrac = frac;
    v->step = step;
    v->stepFrac = stepFrac;
    v->direction = DIRECTION_FORWARD;
    v->gainLeft = gainL;
    v->gainRight = gainR;
    v->rampGainLeft = gainL * 256;
    v->rampGainRight = gainR * 256;
    v->rampFramesLeft = 0;
    return v;
}

// A note start as the player hands it over: gains to reach, ramp gains at 0.
inline Voice* StartedVoice(int k, Sample* s, int32_t gainL, int32_t gainR)
{
    Voice* v = SteadyVoice(k, s, 0, 0, 1, 0, gainL, gainR);
    v->rampGainLeft = 0;
    v->rampGainRight = 0;
    return v;
}
