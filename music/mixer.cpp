#include "music/mixer.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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
// Four frames per iteration where SSE2 exists; the per-lane arithmetic is the scalar
// arithmetic (no fused multiply-add), so where the vector part ends changes no result.
struct RunGains {
    float baseL, baseR; // gain of frame 0 of the ramp, 1.0 = full amplitude
    float incL, incR;   // change per frame
};

template <bool RAMP>
uint64_t MixRun(float* out, int32_t frames, const int16_t* data, uint64_t pos, uint64_t step,
                const RunGains& g, int32_t k)
{
#if defined(__SSE2__)
    if (frames >= 4) {
        uint32_t frac = uint32_t(pos);
        uint32_t stepLow = uint32_t(step);
        // Fractions are the low 32 bits of the position, which wrap on their own.
        __m128i fracs = _mm_setr_epi32(int32_t(frac), int32_t(frac + stepLow),
                                       int32_t(frac + 2 * stepLow), int32_t(frac + 3 * stepLow));
        const __m128i fracStep = _mm_set1_epi32(int32_t(4 * stepLow));
        const __m128 fracScale = _mm_set1_ps(INV2POW31);
        const __m128 base = _mm_setr_ps(g.baseL, g.baseR, g.baseL, g.baseR);
        const __m128 inc = _mm_setr_ps(g.incL, g.incR, g.incL, g.incR);
        const __m128 four = _mm_set1_ps(4.0f);
        // Frame numbers of the lanes, as floats (exact: runs are far shorter than 2^24).
        __m128 kLo = _mm_setr_ps(float(k), float(k), float(k + 1), float(k + 1));
        __m128 kHi = _mm_setr_ps(float(k + 2), float(k + 2), float(k + 3), float(k + 3));
        int32_t quads = frames >> 2;
        frames &= 3;
        k += quads * 4;
        do {
            uint64_t p1 = pos + step;
            uint64_t p2 = p1 + step;
            uint64_t p3 = p2 + step;
            int32_t pair0, pair1, pair2, pair3;
            std::memcpy(&pair0, data + IndexOf(pos), 4);
            std::memcpy(&pair1, data + IndexOf(p1), 4);
            std::memcpy(&pair2, data + IndexOf(p2), 4);
            std::memcpy(&pair3, data + IndexOf(p3), 4);
            pos = p3 + step;
            __m128i w = _mm_unpacklo_epi64(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair0), _mm_cvtsi32_si128(pair1)),
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair2), _mm_cvtsi32_si128(pair3)));
            __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(w, 16), 16));
            __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(w, 16));
            __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fracs, 1)), fracScale);
            __m128 s = _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
            __m128 gainsLo = base;
            __m128 gainsHi = base;
            if constexpr (RAMP) {
                gainsLo = _mm_add_ps(base, _mm_mul_ps(kLo, inc));
                gainsHi = _mm_add_ps(base, _mm_mul_ps(kHi, inc));
                kLo = _mm_add_ps(kLo, four);
                kHi = _mm_add_ps(kHi, four);
            }
            __m128 lo = _mm_mul_ps(_mm_unpacklo_ps(s, s), gainsLo);
            __m128 hi = _mm_mul_ps(_mm_unpackhi_ps(s, s), gainsHi);
            _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), lo));
            _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), hi));
            fracs = _mm_add_epi32(fracs, fracStep);
            out += 8;
        } while (--quads);
    }
#endif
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
        out[0] += s * gl;
        out[1] += s * gr;
        out += 2;
    }
    return pos;
}

#if ORVANEL_MIX_AVX2
// Eight frames per iteration on processors that have AVX2, picked once at start-up. The
// lane arithmetic is the same as in MixRun (no fused multiply-add), so both give equal
// sums.
template <bool RAMP>
__attribute__((target("avx2"))) uint64_t MixRunWide(float* out, int32_t frames,
                                                    const int16_t* data, uint64_t pos,
                                                    uint64_t step, const RunGains& g, int32_t k)
{
    if (frames >= 8) {
        uint32_t frac = uint32_t(pos);
        uint32_t sl = uint32_t(step);
        __m256i fracs = _mm256_setr_epi32(int32_t(frac), int32_t(frac + sl), int32_t(frac + 2 * sl),
                                          int32_t(frac + 3 * sl), int32_t(frac + 4 * sl),
                                          int32_t(frac + 5 * sl), int32_t(frac + 6 * sl),
                                          int32_t(frac + 7 * sl));
        const __m256i fracStep = _mm256_set1_epi32(int32_t(8 * sl));
        const __m256 fracScale = _mm256_set1_ps(INV2POW31);
        const __m256 base =
            _mm256_setr_ps(g.baseL, g.baseR, g.baseL, g.baseR, g.baseL, g.baseR, g.baseL, g.baseR);
        const __m256 inc =
            _mm256_setr_ps(g.incL, g.incR, g.incL, g.incR, g.incL, g.incR, g.incL, g.incR);
        const __m256 eight = _mm256_set1_ps(8.0f);
        const float k0 = float(k);
        __m256 kFirst = _mm256_setr_ps(k0, k0, k0 + 1, k0 + 1, k0 + 2, k0 + 2, k0 + 3, k0 + 3);
        __m256 kSecond = _mm256_add_ps(kFirst, _mm256_set1_ps(4.0f));
        const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
        const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
        int32_t groups = frames >> 3;
        frames &= 7;
        k += groups * 8;
        do {
            int32_t pair[8];
            for (int j = 0; j < 8; ++j) {
                std::memcpy(&pair[j], data + IndexOf(pos), 4);
                pos += step;
            }
            __m128i lo = _mm_unpacklo_epi64(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair[0]), _mm_cvtsi32_si128(pair[1])),
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair[2]), _mm_cvtsi32_si128(pair[3])));
            __m128i hi = _mm_unpacklo_epi64(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair[4]), _mm_cvtsi32_si128(pair[5])),
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair[6]), _mm_cvtsi32_si128(pair[7])));
            __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            __m256 a = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16));
            __m256 b = _mm256_cvtepi32_ps(_mm256_srai_epi32(w, 16));
            __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fracs, 1)), fracScale);
            __m256 s = _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a)));
            __m256 gainsFirst = base;
            __m256 gainsSecond = base;
            if constexpr (RAMP) {
                gainsFirst = _mm256_add_ps(base, _mm256_mul_ps(kFirst, inc));
                gainsSecond = _mm256_add_ps(base, _mm256_mul_ps(kSecond, inc));
                kFirst = _mm256_add_ps(kFirst, eight);
                kSecond = _mm256_add_ps(kSecond, eight);
            }
            __m256 first = _mm256_mul_ps(_mm256_permutevar8x32_ps(s, firstHalf), gainsFirst);
            __m256 second = _mm256_mul_ps(_mm256_permutevar8x32_ps(s, secondHalf), gainsSecond);
            _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), first));
            _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), second));
            fracs = _mm256_add_epi32(fracs, fracStep);
            out += 16;
        } while (--groups);
    }
    return MixRun<RAMP>(out, frames, data, pos, step, g, k);
}

const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

template <bool RAMP>
inline uint64_t MixFrames(float* out, int32_t frames, const int16_t* data, uint64_t pos,
                          uint64_t step, const RunGains& g, int32_t k)
{
#if ORVANEL_MIX_AVX2
    if (HAS_AVX2)
        return MixRunWide<RAMP>(out, frames, data, pos, step, g, k);
#endif
    return MixRun<RAMP>(out, frames, data, pos, step, g, k);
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
    if (v->rampFramesLeft != 0 && v->gainLeft == v->rampTargetLeft &&
        v->gainRight == v->rampTargetRight)
        return;
    v->rampTargetLeft = v->gainLeft;
    v->rampTargetRight = v->gainRight;
    int32_t dl = v->gainLeft - v->rampGainLeft / 256;
    int32_t dr = v->gainRight - v->rampGainRight / 256;
    v->rampIncLeft = dl != 0 ? float(dl) * INV255 * g_rampFramesInv : 0.0f;
    v->rampIncRight = dr != 0 ? float(dr) * INV255 * g_rampFramesInv : 0.0f;
    v->rampFramesLeft = (dl != 0 || dr != 0) ? g_rampFrames : 0;
}

void MixVoice(Voice* v, float* out, int32_t frames)
{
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
            return;
        }

        int64_t pos = Fixed(v->position) | v->positionFrac;
        // Only a ping-pong loop moves backward, and only inside the loop; a voice found
        // otherwise (a sample changed under it) runs forward, so nothing past the data
        // is read.
        bool forward = v->direction == DIRECTION_FORWARD || !pingPong || pos >= Fixed(loopEnd);
        uint64_t step = (uint64_t(uint32_t(v->step)) << 32) | v->stepFrac;

        // Frames to the limit; a position already at or past it reaches it at once.
        int32_t m = frames;
        bool reaches = false;
        int64_t distance = forward ? Fixed(loopEnd) - pos : pos - Fixed(loopStart);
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

        SetUpRamp(v);
        int32_t rampLeft = v->rampFramesLeft;
        bool ramped = rampLeft > 0;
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
                run[0] += s * g.baseL;
                run[1] += s * g.baseR;
                p += delta;
                run += 2;
                --runFrames;
                k = 1;
            }
            if (ramped)
                p = MixFrames<true>(run, runFrames, data, p, delta, g, k);
            else
                p = MixFrames<false>(run, runFrames, data, p, delta, g, k);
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
                whole = int64_t(loopStart) + (whole - int64_t(loopStart)) % int64_t(loopLength);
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
                return;
            }
        }
        v->position = int32_t(pos >> 32);
        v->positionFrac = uint32_t(pos);
    }
}

} // namespace

void MixVoices(float* mix, int32_t frames)
{
    if (mix == nullptr || frames < 1)
        return;
    for (int k = 0; k < MIXED_VOICES; ++k) {
        Voice* v = &g_voices[k];
        if (v->sample != nullptr)
            MixVoice(v, mix, frames);
    }
}

void ConvertToPcm(int16_t* dest, const float* source, int32_t frames)
{
    if (dest == nullptr || source == nullptr || frames <= 0)
        return;
    int32_t values = frames * 2;
    int32_t k = 0;
#if defined(__SSE2__)
    // Clamp in float first (the bounds are integers, so clamping before rounding changes
    // nothing), then round with the default nearest-even mode and pack.
    const __m128 lo = _mm_set1_ps(-32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    for (; k + 8 <= values; k += 8) {
        __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + k), lo), hi);
        __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + k + 4), lo), hi);
        __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + k), packed);
    }
#endif
    for (; k < values; ++k) {
        float x = source[k];
        if (!(x >= -32768.0f)) // also takes NaN, as the vector path does
            x = -32768.0f;
        if (x > 32767.0f)
            x = 32767.0f;
        dest[k] = int16_t(std::nearbyint(x));
    }
}
