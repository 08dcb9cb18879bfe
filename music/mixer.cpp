#include "music/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <bit>

#include "music/mix_vector.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVANEL_MIX_AVX2 1
#endif

Voice g_voices[VOICE_COUNT];
int32_t g_rampFrames = 128;
float g_rampFramesInv = 1.0f / 128.0f;

void ResetVoices()
{
    std::memset(g_voices, 0, sizeof(g_voices));
    for (int32_t k = 0; k < VOICE_COUNT; ++k) {
        g_voices[k].index = k;
        g_voices[k].step = 1;
    }
}

void SetRampFrames(int32_t frames)
{
    // At least one frame, so that the inverse stays finite.
    g_rampFrames = frames >= 1 ? frames : 1;
    g_rampFramesInv = 1.0f / float(g_rampFrames);
}

namespace {

constexpr float INV255 = 1.0f / 255.0f;
constexpr float INV256 = 1.0f / 256.0f;
constexpr float INV2POW31 = 1.0f / 2147483648.0f;
// A limit this far away (in samples) is treated as out of reach for the span.
constexpr uint64_t REACH_LIMIT = uint64_t(1) << 24;

// Positions are 32.32 values held in 64 bits. Moving backward adds the two's complement
// of the step, so the same wrapping add serves both directions. Within a run the integer
// part is never negative: the only negative position (-2^-32 after a reflection at a
// loop start of 0) is peeled off before the run starts.
inline int32_t IndexOf(uint64_t pos) { return int32_t(pos >> 32); }

inline float FractionOf(uint64_t pos) { return float(int32_t(uint32_t(pos) >> 1)) * INV2POW31; }

inline float Interpolate(const int16_t* data, uint64_t pos)
{
    const int16_t* p = data + IndexOf(pos);
    float a = float(p[0]);
    float b = float(p[1]);
    return a + FractionOf(pos) * (b - a);
}

// The gain of frame k of a run is base + k * inc, so frames do not depend on each other
// and a ramp mixes as fast as a steady run; inc is 0 and k is unused without a ramp.
struct RunGains {
    float baseL, baseR; // gain of frame 0 of the ramp, 1.0 = full amplitude
    float incL, incR;   // change per frame
};

// A run either adds into the mix or, as the first voice of a span, writes it: +0.0f plus
// the voice's value, the bits the add into a cleared buffer gives (a -0.0f product
// becomes +0.0f), without reading the buffer or clearing it beforehand.
enum RunOutput : int32_t { RUN_ADDS, RUN_WRITES };

// One frame at a time: the reference every wider kernel must match bit for bit.
template <bool RAMP, RunOutput OUT>
[[gnu::always_inline]] inline uint64_t MixRunScalar(float* out, int32_t frames, const int16_t* data, uint64_t pos,
                                                    uint64_t step, const RunGains& g, int32_t k)
{
    for (; frames > 0; --frames) {
        float s = Interpolate(data, pos);
        pos += step;
        float gl = g.baseL;
        float gr = g.baseR;
        if constexpr (RAMP) {
            gl = g.baseL + float(k) * g.incL;
            gr = g.baseR + float(k) * g.incR;
            ++k;
        }
        float l = OUT == RUN_WRITES ? 0.0f : out[0];
        float r = OUT == RUN_WRITES ? 0.0f : out[1];
        out[0] = l + s * gl;
        out[1] = r + s * gr;
        out += 2;
    }
    return pos;
}

// W frames per step on portable vectors, the rest with fewer lanes. Each lane does the
// scalar kernel's operations in the same order, so where the vector part ends changes
// no result.
template <int W, bool RAMP, RunOutput OUT>
[[gnu::always_inline]] inline uint64_t MixRunVector(float* out, int32_t frames, const int16_t* data, uint64_t pos,
                                                    uint64_t step, const RunGains& g, int32_t k)
{
    typedef typename MixLanes<W>::F F;
    typedef typename MixLanes<W>::I I;
    typedef typename MixLanes<W>::U U;
    if (frames >= W) {
        // Fractions are the low 32 bits of the position, which wrap on their own.
        U fracs;
        F frame;
        for (int j = 0; j < W; ++j) {
            fracs[j] = uint32_t(pos) + uint32_t(j) * uint32_t(step);
            frame[j] = float(k + j); // exact: runs are far shorter than 2^24 frames
        }
        const U fracStep = U{} + uint32_t(W) * uint32_t(step);
        const F baseL = F{} + g.baseL, baseR = F{} + g.baseR;
        const F incL = F{} + g.incL, incR = F{} + g.incR;
        int32_t groups = frames / W;
        frames -= groups * W;
        k += groups * W;
        do {
            // Each lane holds data[i] in its low half and data[i + 1] in its high half.
            I pairs;
            for (int j = 0; j < W; ++j) {
                int32_t pair;
                std::memcpy(&pair, data + IndexOf(pos), 4);
                pairs[j] = pair;
                pos += step;
            }
            I lowHalf = (pairs << 16) >> 16;
            I highHalf = pairs >> 16;
            if constexpr (std::endian::native == std::endian::big) {
                I t = lowHalf;
                lowHalf = highHalf;
                highHalf = t;
            }
            F a = __builtin_convertvector(lowHalf, F);
            F b = __builtin_convertvector(highHalf, F);
            F t = __builtin_convertvector(I(fracs >> 1), F) * INV2POW31;
            F s = a + t * (b - a);
            F gl = baseL, gr = baseR;
            if constexpr (RAMP) {
                gl = baseL + frame * incL;
                gr = baseR + frame * incR;
                frame += float(W);
            }
            F lo, hi, first = F{}, second = F{};
            Interleave(s * gl, s * gr, &lo, &hi);
            if constexpr (OUT == RUN_ADDS) {
                LoadUnaligned(&first, out);
                LoadUnaligned(&second, out + W);
            }
            StoreUnaligned(out, first + lo);
            StoreUnaligned(out + W, second + hi);
            fracs += fracStep;
            out += 2 * W;
        } while (--groups);
    }
    // The rest with half as many lanes, down to one at a time: a short run (a ramp
    // cut at every wrap of a short loop) still goes mostly through vectors.
    if constexpr (W > 4)
        return MixRunVector<W / 2, RAMP, OUT>(out, frames, data, pos, step, g, k);
    else
        return MixRunScalar<RAMP, OUT>(out, frames, data, pos, step, g, k);
}

typedef uint64_t (*RunKernel)(float* out, int32_t frames, const int16_t* data, uint64_t pos, uint64_t step,
                              const RunGains& g, int32_t k);

template <bool RAMP, RunOutput OUT>
uint64_t RunScalar(float* out, int32_t frames, const int16_t* data, uint64_t pos, uint64_t step, const RunGains& g,
                   int32_t k)
{
    return MixRunScalar<RAMP, OUT>(out, frames, data, pos, step, g, k);
}

template <bool RAMP, RunOutput OUT>
uint64_t RunVector4(float* out, int32_t frames, const int16_t* data, uint64_t pos, uint64_t step, const RunGains& g,
                    int32_t k)
{
    return MixRunVector<4, RAMP, OUT>(out, frames, data, pos, step, g, k);
}

// Eight lanes: on x86-64 built for AVX2 and used only where the processor has it.
template <bool RAMP, RunOutput OUT>
#if ORVANEL_MIX_AVX2
__attribute__((target("avx2")))
#endif
uint64_t
RunVector8(float* out, int32_t frames, const int16_t* data, uint64_t pos, uint64_t step, const RunGains& g, int32_t k)
{
    return MixRunVector<8, RAMP, OUT>(out, frames, data, pos, step, g, k);
}

bool KernelAvailable(MixKernel kernel)
{
    switch (kernel) {
    case MIX_KERNEL_SCALAR:
    case MIX_KERNEL_VECTOR4:
        return true;
    case MIX_KERNEL_VECTOR8:
#if ORVANEL_MIX_AVX2
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return true;
#endif
    default:
        return false;
    }
}

// Indexed by RunOutput.
struct KernelSet {
    RunKernel steady[2];
    RunKernel ramped[2];
};

KernelSet KernelsOf(MixKernel kernel)
{
    switch (kernel) {
    case MIX_KERNEL_SCALAR:
        return {{RunScalar<false, RUN_ADDS>, RunScalar<false, RUN_WRITES>},
                {RunScalar<true, RUN_ADDS>, RunScalar<true, RUN_WRITES>}};
    case MIX_KERNEL_VECTOR8:
        return {{RunVector8<false, RUN_ADDS>, RunVector8<false, RUN_WRITES>},
                {RunVector8<true, RUN_ADDS>, RunVector8<true, RUN_WRITES>}};
    default:
        return {{RunVector4<false, RUN_ADDS>, RunVector4<false, RUN_WRITES>},
                {RunVector4<true, RUN_ADDS>, RunVector4<true, RUN_WRITES>}};
    }
}

MixKernel BestKernel() { return KernelAvailable(MIX_KERNEL_VECTOR8) ? MIX_KERNEL_VECTOR8 : MIX_KERNEL_VECTOR4; }

// Chosen on first use (not by a static initialiser, which could run after another
// file's first call).
MixKernel s_kernel = MIX_KERNEL_SCALAR;
KernelSet s_run = {};

void ChooseKernel()
{
    if (s_run.steady[RUN_ADDS] == nullptr) {
        s_kernel = BestKernel();
        s_run = KernelsOf(s_kernel);
    }
}

inline void StopVoice(Voice* v)
{
    v->position = 0;
    v->positionFrac = 0;
    v->sample = nullptr;
}

inline int64_t Fixed(int64_t whole) { return int64_t(uint64_t(whole) << 32); }

// The ramp set-up of a pass: a running ramp continues only while its targets still hold.
void SetUpRamp(Voice* v)
{
    if (v->rampFramesLeft != 0 && v->gainLeft == v->rampTargetLeft && v->gainRight == v->rampTargetRight)
        return;
    v->rampTargetLeft = v->gainLeft;
    v->rampTargetRight = v->gainRight;
    int32_t dl = v->gainLeft - v->rampGainLeft / 256;
    int32_t dr = v->gainRight - v->rampGainRight / 256;
    v->rampIncLeft = dl != 0 ? float(dl) * INV255 * g_rampFramesInv : 0.0f;
    v->rampIncRight = dr != 0 ? float(dr) * INV255 * g_rampFramesInv : 0.0f;
    v->rampFramesLeft = (dl != 0 || dr != 0) ? g_rampFrames : 0;
}

// Mixes the voice from the span's start until it ends or stops; returns the frames it
// went through (all but those after a stop), every one written when `output` is
// RUN_WRITES.
int32_t MixVoice(Voice* v, float* out, int32_t frames, RunOutput output)
{
    const int32_t spanFrames = frames;
    while (frames > 0) {
        const Sample* sample = v->sample;
        const int16_t* data = sample->data;
        uint32_t loopStart = sample->loopStart;
        uint32_t loopLength = sample->loopLength;
        int64_t loopEnd = int64_t(loopStart) + loopLength;
        bool forwardLoop = (sample->loopType & LOOP_FORWARD) != 0;
        bool pingPong = !forwardLoop && (sample->loopType & LOOP_PINGPONG) != 0;
        // A loop of length 0 could never be left; play such a sample as unlooped.
        if (loopLength == 0)
            forwardLoop = pingPong = false;
        if (data == nullptr) { // the empty sample: nothing to read, nothing to play
            StopVoice(v);
            return spanFrames - frames;
        }

        int64_t pos = Fixed(v->position) | v->positionFrac;
        // Only a ping-pong loop moves backward, and only inside the loop; a voice found
        // otherwise (a sample changed under it) runs forward, so nothing past the data
        // is read.
        bool forward = v->direction == DIRECTION_FORWARD || !pingPong || pos >= Fixed(loopEnd);
        uint64_t step = (uint64_t(uint32_t(v->step)) << 32) | v->stepFrac;

        SetUpRamp(v);
        int32_t rampLeft = v->rampFramesLeft;
        bool ramped = rampLeft > 0;
        // A short forward loop is written out several times over in the data (the
        // loader's unrolled copy), so a steady pass can run through many repeats at
        // once: the values read are the same, only the passes are fewer. A ramp ends
        // each pass at the loop's own end, as its gain is carried from pass to pass.
        int64_t wrapLength = loopLength;
        if (forwardLoop && !ramped && sample->mixLoopLength > loopLength)
            wrapLength = sample->mixLoopLength;
        int64_t wrapEnd = int64_t(loopStart) + wrapLength;

        // Frames to the limit; a position already at or past it reaches it at once.
        int32_t m = frames;
        bool reaches = false;
        int64_t distance = forward ? Fixed(wrapEnd) - pos : pos - Fixed(loopStart);
        if (distance <= 0) {
            m = 0;
            reaches = true;
        } else if (uint64_t(distance) >> 32 < REACH_LIMIT && step != 0) {
            uint64_t f = (uint64_t(distance) + step - 1) / step;
            if (f <= uint64_t(m)) {
                m = int32_t(f);
                reaches = true;
            }
        }

        if (ramped && m > rampLeft) {
            m = rampLeft;
            reaches = false;
        }

        uint64_t p = uint64_t(pos);
        uint64_t delta = forward ? step : uint64_t(0) - step;
        bool silent = !ramped && v->gainLeft == 0 && v->gainRight == 0;
        if (silent) {
            // Silent and not ramping (a faded partner voice): advance without mixing.
            p += uint64_t(m) * delta;
            if (output == RUN_WRITES)
                std::memset(out, 0, sizeof(float) * 2 * size_t(m));
        } else {
            RunGains g;
            if (ramped) {
                g.baseL = float(v->rampGainLeft) * INV256 * INV255;
                g.baseR = float(v->rampGainRight) * INV256 * INV255;
                g.incL = v->rampIncLeft;
                g.incR = v->rampIncRight;
            } else {
                g.baseL = float(v->gainLeft) * INV255;
                g.baseR = float(v->gainRight) * INV255;
                g.incL = 0.0f;
                g.incR = 0.0f;
            }
            float* run = out;
            int32_t runFrames = m;
            int32_t k = 0;
            if (pos < 0 && runFrames > 0) {
                // The value before the first is taken as 0 (only data[0] is read).
                float s = FractionOf(p) * float(data[0]);
                float l = output == RUN_WRITES ? 0.0f : run[0];
                float r = output == RUN_WRITES ? 0.0f : run[1];
                run[0] = l + s * g.baseL;
                run[1] = r + s * g.baseR;
                p += delta;
                run += 2;
                --runFrames;
                k = 1;
            }
            p = (ramped ? s_run.ramped : s_run.steady)[output](run, runFrames, data, p, delta, g, k);
        }
        if (ramped) {
            v->rampFramesLeft = rampLeft - m;
            if (v->rampFramesLeft == 0) {
                // The ramp ends exactly on its targets, whatever the float rounding.
                v->rampIncLeft = 0.0f;
                v->rampIncRight = 0.0f;
                v->rampGainLeft = v->gainLeft * 256;
                v->rampGainRight = v->gainRight * 256;
            } else {
                // The gain the next frame would get, kept for the next span.
                float gl = float(v->rampGainLeft) * INV256 * INV255 + float(m) * v->rampIncLeft;
                float gr = float(v->rampGainRight) * INV256 * INV255 + float(m) * v->rampIncRight;
                v->rampGainLeft = int32_t(std::nearbyint(double(gl) * 65280.0));
                v->rampGainRight = int32_t(std::nearbyint(double(gr) * 65280.0));
            }
        }
        pos = int64_t(p);
        out += 2 * m;
        frames -= m;

        if (reaches) {
            if (forwardLoop) {
                // The fraction carries over; the position re-enters the loop.
                int64_t whole = pos >> 32;
                whole = int64_t(loopStart) + (whole - int64_t(loopStart)) % wrapLength;
                pos = Fixed(whole) | int64_t(uint32_t(pos));
            } else if (pingPong) {
                const int64_t start2 = 2 * Fixed(loopStart) - 1;
                const int64_t end2 = 2 * Fixed(loopEnd) - 1;
                bool atEnd = forward;
                for (;;) {
                    if (atEnd) {
                        pos = end2 - pos;
                        forward = false;
                        if ((pos >> 32) >= int64_t(loopStart))
                            break;
                    } else {
                        pos = start2 - pos;
                        forward = true;
                        if ((pos >> 32) < loopEnd)
                            break;
                    }
                    atEnd = !atEnd;
                }
                v->direction = forward ? DIRECTION_FORWARD : DIRECTION_BACKWARD;
            } else {
                StopVoice(v);
                return spanFrames - frames;
            }
        }
        if (forwardLoop && pos >= Fixed(loopEnd)) {
            // Inside the unrolled copy: kept as the same place in the loop itself, so
            // a voice between spans is as it would be without the copy.
            int64_t whole = int64_t(loopStart) + ((pos >> 32) - int64_t(loopStart)) % int64_t(loopLength);
            pos = Fixed(whole) | int64_t(uint32_t(pos));
        }
        v->position = int32_t(pos >> 32);
        v->positionFrac = uint32_t(pos);
    }
    return spanFrames;
}

} // namespace

bool MixKernelAvailable(MixKernel kernel) { return KernelAvailable(kernel); }

bool SelectMixKernel(MixKernel kernel)
{
    if (!KernelAvailable(kernel))
        return false;
    s_kernel = kernel;
    s_run = KernelsOf(kernel);
    return true;
}

MixKernel CurrentMixKernel()
{
    ChooseKernel();
    return s_kernel;
}

namespace {

void MixAll(float* mix, int32_t frames, uint32_t channels, RunOutput output)
{
    if (mix == nullptr || frames < 1)
        return;
    ChooseKernel();
    for (int k = 0; k < MIXED_VOICES; ++k) {
        Voice* v = &g_voices[k];
        if (v->sample != nullptr && (channels >> (k % MAX_CHANNELS) & 1)) {
            int32_t covered = MixVoice(v, mix, frames, output);
            if (output == RUN_WRITES) {
                // The frames after a stop hold no voice yet: cleared for the next to add.
                std::memset(mix + 2 * covered, 0, sizeof(float) * 2 * size_t(frames - covered));
                output = RUN_ADDS;
            }
        }
    }
    if (output == RUN_WRITES)
        std::memset(mix, 0, sizeof(float) * 2 * size_t(frames));
}

} // namespace

void MixVoices(float* mix, int32_t frames, uint32_t channels) { MixAll(mix, frames, channels, RUN_ADDS); }

void MixVoicesOver(float* mix, int32_t frames, uint32_t channels) { MixAll(mix, frames, channels, RUN_WRITES); }

void ConvertToPcm(int16_t* dest, const float* source, int32_t frames)
{
    if (dest == nullptr || source == nullptr || frames <= 0)
        return;
    int32_t values = frames * 2;
    int32_t k = 0;
    // Eight values at a time: clamp in float first (the bounds are whole numbers, so
    // clamping before rounding changes nothing; NaN fails the lower test and becomes the
    // lower bound, as below), then round to the nearest whole number, ties to even, by
    // adding 1.5 * 2^23 (exact for magnitudes below 2^22 in the default rounding mode:
    // what nearbyint does). The sum's bits are then 0x4B400000 plus the whole number.
    typedef MixLanes<4>::F F;
    typedef MixLanes<4>::I I;
    const F lowest = F{} - 32768.0f, highest = F{} + 32767.0f;
    const F rounder = F{} + 12582912.0f;
    const I rounderBits = I{} + 0x4B400000;
    for (; k + 8 <= values; k += 8) {
        F x[2];
        I whole[2];
        for (int h = 0; h < 2; ++h) {
            LoadUnaligned(&x[h], source + k + 4 * h);
            MaxLanes(&x[h], x[h], lowest);
            MinLanes(&x[h], x[h], highest);
            F sum = x[h] + rounder;
            std::memcpy(&whole[h], &sum, sizeof sum);
            whole[h] -= rounderBits;
        }
        MixPcm8 pcm;
        NarrowToPcm(&pcm, whole[0], whole[1]);
        std::memcpy(dest + k, &pcm, sizeof pcm);
    }
    for (; k < values; ++k) {
        float x = source[k];
        if (!(x >= -32768.0f)) // also takes NaN, as the vector path does
            x = -32768.0f;
        if (x > 32767.0f)
            x = 32767.0f;
        dest[k] = int16_t(std::nearbyint(x));
    }
}

void MeasureForPcm(const float* source, int32_t frames, float* peak, int64_t* clipped)
{
    if (source == nullptr || frames <= 0)
        return;
    int32_t values = frames * 2;
    int32_t vectorValues = values & ~7;
    typedef MixLanes<4>::F F;
    typedef MixLanes<4>::I I;
    // The largest and smallest value per lane, from 0 (NaN keeps what is there); the
    // peak is the larger of the two magnitudes, exact whatever the order, as max and min
    // are, and never -0.0f (hi never holds it; -lo may, and loses to top's +0.0f).
    F hi[2] = {F{}, F{}};
    F lo[2] = {F{}, F{}};
    for (int32_t k = 0; k < vectorValues; k += 8) {
        for (int h = 0; h < 2; ++h) {
            F x;
            LoadUnaligned(&x, source + k + 4 * h);
            MaxLanes(&hi[h], x, hi[h]);
            MinLanes(&lo[h], x, lo[h]);
        }
    }
    float top = std::max(hi[0][0], hi[1][0]), bottom = std::min(lo[0][0], lo[1][0]);
    for (int j = 1; j < 4; ++j) {
        top = std::max(top, std::max(hi[0][j], hi[1][j]));
        bottom = std::min(bottom, std::min(lo[0][j], lo[1][j]));
    }
    int64_t n = 0;
    // Clipping is rare: the values are counted only in a part that reaches a bound.
    if (top >= 32767.5f || bottom < -32768.5f) {
        I count = I{};
        for (int32_t k = 0; k < vectorValues; k += 4) {
            F x;
            LoadUnaligned(&x, source + k);
            count += (x >= 32767.5f) | (x < -32768.5f); // a true compare is -1
        }
        for (int j = 0; j < 4; ++j)
            n -= count[j];
    }
    float p = std::max(*peak, std::max(top, -bottom));
    for (int32_t k = vectorValues; k < values; ++k) {
        float x = source[k];
        p = std::max(p, std::fabs(x));
        n += (x >= 32767.5f) | (x < -32768.5f);
    }
    *peak = p;
    *clipped += n;
}
