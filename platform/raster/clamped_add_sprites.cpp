#include "platform/raster/span.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "platform/raster/quad_blend.h"

// Small clamped textures added (ONE/ONE) onto an R5G6B5 target, whole rows of them at a
// time (see TexAddRow): one pixel a step on every architecture, four with SSE2 and
// eight with AVX2, all with the quad step of the spans.

using namespace quad_blend;

namespace {

// The sprite rows one pixel at a time, on every architecture: each pixel's coordinates
// are the span's start plus k steps (mod 2^32), as the grouped loops step them.
void TextureAddRows565Portable(const TexAddRow& job)
{
    const RasterTexture* tex = job.texture;
    const int32_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const f32x4 mul = LoadF32x4(job.mul);
    const uint32_t sStep = (uint32_t)job.sStep, tStep = (uint32_t)job.tStep;
    const uint32_t fracMask = (uint32_t)job.fracMask;
    for (int32_t n = 0; n < job.spanCount; ++n) {
        const TexAddSpan& sp = job.spans[n];
        uint32_t s = (uint32_t)sp.s, t = (uint32_t)sp.t;
        for (int32_t x = sp.x0; x < sp.x0 + sp.count; ++x, s += sStep, t += tStep) {
            const int32_t i0 = Clamp((int32_t)s >> 24, -1, w - 1), j0 = Clamp((int32_t)t >> 24, -1, h - 1);
            const uint8_t* q = quads + 16 * ((j0 + 1) * stride + i0 + 1);
            if (BlackQuad(q))
                continue;
            const i32x4 steps = QuadSteps(q, (int32_t)((s >> 16) & fracMask), (int32_t)((t >> 16) & fracMask), mul);
            sp.row[x] = AddSaturate565(Pack565(steps), sp.row[x]);
        }
    }
}

// W pixels a group, lane k holding pixel g + k, with the quad step of the one-pixel loop
// (the same texel addresses and weights); the ragged end of a row is one more group with
// the lanes outside [x, end) masked, placed so that it never leaves the row: short sprite
// rows are mostly ends. The bilinear sum is formed as four float products of a raw texel
// and a tap weight (256 - fs or fs times 256 - ft or ft): every product and partial sum
// is an integer below 2^24, so it is the exact sum the one-pixel loop forms in another
// order. No early outs for black texels: the rows are cut to the lit ones already.
template <int W>
void TextureAddRows565Lanes(const TexAddRow& job)
{
    typedef typename Lanes<W>::F F;
    typedef typename Lanes<W>::I I;
    typedef typename Lanes<W>::U U;
    typedef typename Lanes<W>::U16 U16;
    const RasterTexture* tex = job.texture;
    const int32_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    I lane{};
    for (int k = 0; k < W; ++k)
        lane[k] = k;
    // Lane k steps from the span's start by k steps; unsigned: far lanes may wrap.
    const uint32_t sStep = (uint32_t)job.sStep, tStep = (uint32_t)job.tStep;
    const U sLanes = (U)lane * sStep, tLanes = (U)lane * tStep;
    const uint32_t fracMask = (uint32_t)job.fracMask;
    const float mulB = job.mul[0], mulG = job.mul[1], mulR = job.mul[2];
    for (int32_t n = 0; n < job.spanCount; ++n) {
        const TexAddSpan& sp = job.spans[n];
        U sv = sLanes + (uint32_t)sp.s, tv = tLanes + (uint32_t)sp.t;
        uint16_t* const row = sp.row;
        int32_t x = sp.x0;
        const int32_t end = sp.x0 + sp.count;
        while (x < end) {
            int32_t g = x;
            I valid = I{} - 1;
            U gs = sv, gt = tv;
            if (end - x < W) {
                if (g + W > job.width) {
                    g = job.width - W;
                    const uint32_t back = (uint32_t)(x - g);
                    gs = sv - back * sStep;
                    gt = tv - back * tStep;
                }
                const I px = lane + g;
                valid = (px >= x) & (px < end);
            }
            // Quad entry (i0 + 1, j0 + 1), indices clamped to [-1, size - 1].
            I i0 = (I)gs >> 24, j0 = (I)gt >> 24;
            i0 = i0 > -1 ? i0 : I{} - 1;
            i0 = i0 < w - 1 ? i0 : I{} + (w - 1);
            j0 = j0 > -1 ? j0 : I{} - 1;
            j0 = j0 < h - 1 ? j0 : I{} + (h - 1);
            const I offset = ((j0 + 1) * stride + (i0 + 1)) * 16;
            const F fs = __builtin_convertvector((gs >> 16) & fracMask, F);
            const F ft = __builtin_convertvector((gt >> 16) & fracMask, F);
            sv += W * sStep;
            tv += W * tStep;
            x = g + W;
            // Dwords of a quad entry: B/G top, R/A top, B/G bottom, R/A bottom; gathered so
            // that each vector holds one of them for the W pixels.
            U bgTop, raTop, bgBot, raBot;
            GatherQuads<W>(quads, offset, &bgTop, &raTop, &bgBot, &raBot);
            const F gsw = 256.0f - fs, gtw = 256.0f - ft;
            const F w00 = gsw * gtw, w10 = fs * gtw, w01 = gsw * ft, w11 = fs * ft;
#define TAP(v, shift) __builtin_convertvector(((v) >> (shift)) & 255u, F)
            const F sumB = TAP(bgTop, 0) * w00 + TAP(bgTop, 8) * w10 + TAP(bgBot, 0) * w01 + TAP(bgBot, 8) * w11;
            const F sumG = TAP(bgTop, 16) * w00 + TAP(bgTop, 24) * w10 + TAP(bgBot, 16) * w01 + TAP(bgBot, 24) * w11;
            const F sumR = TAP(raTop, 0) * w00 + TAP(raTop, 8) * w10 + TAP(raBot, 0) * w01 + TAP(raBot, 8) * w11;
#undef TAP
            I srcB, srcG, srcR;
            RoundClamped<W>(&srcB, sumB * mulB, 31);
            RoundClamped<W>(&srcG, sumG * mulG, 63);
            RoundClamped<W>(&srcR, sumR * mulR, 31);
            uint16_t* p = row + g;
            const I old = __builtin_convertvector(LoadLanes<U16>(p), I);
            I outB = srcB + (old & 31), outG = srcG + ((old >> 5) & 63), outR = srcR + (old >> 11);
            outB = outB < 31 ? outB : I{} + 31;
            outG = outG < 63 ? outG : I{} + 63;
            outR = outR < 31 ? outR : I{} + 31;
            const I out = valid ? (outB | (outG << 5) | (outR << 11)) : old;
            StoreLanes(p, NarrowU16<W>(out));
        }
    }
}

LANES4_TARGET void TextureAddRows565Lanes4(const TexAddRow& job) { TextureAddRows565Lanes<4>(job); }

LANES8_TARGET void TextureAddRows565Lanes8(const TexAddRow& job) { TextureAddRows565Lanes<8>(job); }

#if defined(__SSE2__)
// Four pixels a group, as in TextureAddSpan4 (the same integer sums and float products),
// but with the texel addressing in 32-bit lanes and the ragged ends of a row done as one
// more masked group, placed so that it never leaves the row: short sprite rows are mostly
// ends.

void TextureAddRows565Sse2(const TexAddRow& job)
{
    const RasterTexture* tex = job.texture;
    const int32_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i lowIndex = _mm_set1_epi16(-1);
    const __m128i highIndex = _mm_setr_epi16((int16_t)(w - 1), (int16_t)(w - 1), (int16_t)(w - 1), (int16_t)(w - 1),
                                             (int16_t)(h - 1), (int16_t)(h - 1), (int16_t)(h - 1), (int16_t)(h - 1));
    const __m128i addressWeights = _mm_set1_epi32((stride << 16) | 1);
    const __m128i fracMask = _mm_set1_epi32(job.fracMask);
    const __m128i full = _mm_set1_epi32(256);
    const __m128 mBG = _mm_setr_ps(job.mul[0], job.mul[1], job.mul[0], job.mul[1]);
    const __m128 mRA = _mm_setr_ps(job.mul[2], job.mul[3], job.mul[2], job.mul[3]);
    const __m128i bgMax = _mm_set1_epi32((63 << 16) | 31);
    const __m128i rMax = _mm_set1_epi32(31);
    // Lane k holds the coordinate of pixel x + k; unsigned arithmetic: far lanes may wrap.
    const uint32_t sStep = (uint32_t)job.sStep, tStep = (uint32_t)job.tStep;
    const __m128i sLanes = _mm_setr_epi32(0, (int32_t)sStep, (int32_t)(2 * sStep), (int32_t)(3 * sStep));
    const __m128i tLanes = _mm_setr_epi32(0, (int32_t)tStep, (int32_t)(2 * tStep), (int32_t)(3 * tStep));
    const __m128i s4 = _mm_set1_epi32((int32_t)(4 * sStep)), t4 = _mm_set1_epi32((int32_t)(4 * tStep));
    for (int32_t n = 0; n < job.spanCount; ++n) {
        const TexAddSpan& sp = job.spans[n];
        __m128i sv = _mm_add_epi32(_mm_set1_epi32(sp.s), sLanes), tv = _mm_add_epi32(_mm_set1_epi32(sp.t), tLanes);
        uint16_t* const row = sp.row;
        int32_t x = sp.x0;
        const int32_t end = sp.x0 + sp.count;
        while (x < end) {
            int32_t g = x;
            __m128i valid = _mm_set1_epi32(-1);
            __m128i gs = sv, gt = tv;
            if (end - x < 4) {
                // The last group: moved left if it would leave the row, lanes outside [x, end) kept.
                if (g + 4 > job.width) {
                    g = job.width - 4;
                    const uint32_t back = (uint32_t)(x - g);
                    gs = _mm_sub_epi32(sv, _mm_set1_epi32((int32_t)(back * sStep)));
                    gt = _mm_sub_epi32(tv, _mm_set1_epi32((int32_t)(back * tStep)));
                }
                const __m128i px = _mm_add_epi32(_mm_set1_epi32(g), lane);
                valid =
                    _mm_and_si128(_mm_cmpgt_epi32(px, _mm_set1_epi32(x - 1)), _mm_cmplt_epi32(px, _mm_set1_epi32(end)));
            }
            // Quad entry (i0 + 1, j0 + 1), indices clamped to [-1, size - 1].
            __m128i ij = _mm_packs_epi32(_mm_srai_epi32(gs, 24), _mm_srai_epi32(gt, 24));
            ij = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(ij, lowIndex), highIndex), _mm_set1_epi16(1));
            const __m128i pairs = _mm_unpacklo_epi16(ij, _mm_srli_si128(ij, 8));
            const __m128i offsets = _mm_slli_epi32(_mm_madd_epi16(pairs, addressWeights), 4);
            const int32_t o0 = _mm_cvtsi128_si32(offsets);
            const int32_t o1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, _MM_SHUFFLE(1, 1, 1, 1)));
            const int32_t o2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, _MM_SHUFFLE(2, 2, 2, 2)));
            const int32_t o3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, _MM_SHUFFLE(3, 3, 3, 3)));
            const __m128i q0 = _mm_loadu_si128((const __m128i*)(quads + o0));
            const __m128i q1 = _mm_loadu_si128((const __m128i*)(quads + o1));
            const __m128i q2 = _mm_loadu_si128((const __m128i*)(quads + o2));
            const __m128i q3 = _mm_loadu_si128((const __m128i*)(quads + o3));
            const __m128i fs = _mm_and_si128(_mm_srli_epi32(gs, 16), fracMask);
            const __m128i ftI = _mm_and_si128(_mm_srli_epi32(gt, 16), fracMask);
            sv = _mm_add_epi32(sv, s4);
            tv = _mm_add_epi32(tv, t4);
            const int32_t done = g + 4 - x;
            x += done;

            const __m128i a0 = _mm_unpacklo_epi32(q0, q1), a1 = _mm_unpacklo_epi32(q2, q3);
            const __m128i a2 = _mm_unpackhi_epi32(q0, q1), a3 = _mm_unpackhi_epi32(q2, q3);
            const __m128i bgTop = _mm_unpacklo_epi64(a0, a1), raTop = _mm_unpackhi_epi64(a0, a1);
            const __m128i bgBot = _mm_unpacklo_epi64(a2, a3), raBot = _mm_unpackhi_epi64(a2, a3);
            // Black texels add nothing: skip when every B, G, R tap of the four is zero.
            const __m128i rgbTaps = _mm_or_si128(_mm_or_si128(bgTop, bgBot),
                                                 _mm_and_si128(_mm_or_si128(raTop, raBot), _mm_set1_epi32(0xFFFF)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(rgbTaps, zero)) == 0xFFFF)
                continue;
            const __m128i ws = _mm_or_si128(_mm_slli_epi32(fs, 16), _mm_sub_epi32(full, fs));
            const PairWeights wt = SpreadWeights(ws, _mm_cvtepi32_ps(ftI));
            const __m128i bg01 = BlendPair(bgTop, bgBot, false, wt, mBG), bg23 = BlendPair(bgTop, bgBot, true, wt, mBG);
            const __m128i ra01 = BlendPair(raTop, raBot, false, wt, mRA), ra23 = BlendPair(raTop, raBot, true, wt, mRA);
            const __m128i any = _mm_or_si128(_mm_or_si128(bg01, bg23), _mm_or_si128(ra01, ra23));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF)
                continue;
            const __m128i bg = _mm_packs_epi32(bg01, bg23), ra = _mm_packs_epi32(ra01, ra23);
            uint16_t* p = row + g;
            const __m128i old = _mm_loadl_epi64((const __m128i*)p);
            __m128i dbg, dr;
            Unpack565x4(old, &dbg, &dr);
            const __m128i src = _mm_max_epi16(_mm_min_epi16(bg, bgMax), zero);
            __m128i srcR = _mm_max_epi16(_mm_min_epi16(ra, rMax), zero);
            srcR = _mm_and_si128(srcR, _mm_set1_epi32(0xFFFF));
            const __m128i outBG = _mm_min_epi16(_mm_add_epi16(src, dbg), bgMax);
            const __m128i outR = _mm_min_epi16(_mm_add_epi16(srcR, dr), rMax);
            __m128i out = Pack565x4(outBG, outR);
            const __m128i pm = _mm_packs_epi32(valid, valid);
            out = _mm_or_si128(_mm_and_si128(pm, out), _mm_andnot_si128(pm, old));
            _mm_storel_epi64((__m128i*)p, out);
        }
    }
}

// Two quad entries, one per 128-bit half.
__attribute__((target("avx2"))) inline __m256i Load2(const uint8_t* quads, int32_t a, int32_t b)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(quads + a))),
                                   _mm_loadu_si128((const __m128i*)(quads + b)), 1);
}

// Weighted sum of the top and bottom taps (16-bit lanes), scaled and rounded to steps.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i tw, __m256i bw, __m256i ws, __m256 gt, __m256 ft,
                                                      __m256 mf)
{
    const __m256 tf = _mm256_cvtepi32_ps(_mm256_madd_epi16(tw, ws));
    const __m256 bf = _mm256_cvtepi32_ps(_mm256_madd_epi16(bw, ws));
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(tf, gt), _mm256_mul_ps(bf, ft));
    return _mm256_cvtps_epi32(_mm256_mul_ps(sum, mf));
}

// The same, eight pixels a group with AVX2: each 128-bit half runs the four-pixel code
// above on its own pixels (0-3 and 4-7), so every value is computed as there. No early
// outs: after the rows are cut to the lit texels they rarely pay for their branches.
__attribute__((target("avx2"))) void TextureAddRows565Avx2(const TexAddRow& job)
{
    const RasterTexture* tex = job.texture;
    const int32_t w = tex->width, h = tex->height, stride = w + 1;
    const uint8_t* quads = tex->quads;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lowIndex = _mm256_set1_epi32(-1);
    const __m256i highI = _mm256_set1_epi32(w - 1), highJ = _mm256_set1_epi32(h - 1);
    const __m256i strideV = _mm256_set1_epi32(stride);
    const __m256i fracMask = _mm256_set1_epi32(job.fracMask);
    const __m256i full = _mm256_set1_epi32(256);
    const __m256 fullF = _mm256_set1_ps(256.0f);
    const __m256 mBG =
        _mm256_setr_ps(job.mul[0], job.mul[1], job.mul[0], job.mul[1], job.mul[0], job.mul[1], job.mul[0], job.mul[1]);
    const __m256 mRA =
        _mm256_setr_ps(job.mul[2], job.mul[3], job.mul[2], job.mul[3], job.mul[2], job.mul[3], job.mul[2], job.mul[3]);
    const __m256i bgMax = _mm256_set1_epi32((63 << 16) | 31);
    const __m256i rMax = _mm256_set1_epi32(31);
    const uint32_t sStep = (uint32_t)job.sStep, tStep = (uint32_t)job.tStep;
    const __m256i sLanes = _mm256_mullo_epi32(lane, _mm256_set1_epi32((int32_t)sStep));
    const __m256i tLanes = _mm256_mullo_epi32(lane, _mm256_set1_epi32((int32_t)tStep));
    const __m256i s8 = _mm256_set1_epi32((int32_t)(8 * sStep)), t8 = _mm256_set1_epi32((int32_t)(8 * tStep));
    for (int32_t n = 0; n < job.spanCount; ++n) {
        const TexAddSpan& sp = job.spans[n];
        __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(sp.s), sLanes);
        __m256i tv = _mm256_add_epi32(_mm256_set1_epi32(sp.t), tLanes);
        uint16_t* const row = sp.row;
        int32_t x = sp.x0;
        const int32_t end = sp.x0 + sp.count;
        alignas(32) int32_t off[8];
        while (x < end) {
            int32_t g = x;
            __m256i valid = _mm256_set1_epi32(-1);
            __m256i gs = sv, gt = tv;
            if (end - x < 8) {
                if (g + 8 > job.width) {
                    g = job.width - 8;
                    const uint32_t back = (uint32_t)(x - g);
                    gs = _mm256_sub_epi32(sv, _mm256_set1_epi32((int32_t)(back * sStep)));
                    gt = _mm256_sub_epi32(tv, _mm256_set1_epi32((int32_t)(back * tStep)));
                }
                const __m256i px = _mm256_add_epi32(_mm256_set1_epi32(g), lane);
                valid = _mm256_and_si256(_mm256_cmpgt_epi32(px, _mm256_set1_epi32(x - 1)),
                                         _mm256_cmpgt_epi32(_mm256_set1_epi32(end), px));
            }
            __m256i i0 = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(gs, 24), lowIndex), highI);
            __m256i j0 = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(gt, 24), lowIndex), highJ);
            const __m256i one = _mm256_set1_epi32(1);
            const __m256i index =
                _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(j0, one), strideV), _mm256_add_epi32(i0, one));
            _mm256_store_si256((__m256i*)off, _mm256_slli_epi32(index, 4));
            const __m256i fs = _mm256_and_si256(_mm256_srli_epi32(gs, 16), fracMask);
            const __m256i ftI = _mm256_and_si256(_mm256_srli_epi32(gt, 16), fracMask);
            sv = _mm256_add_epi32(sv, s8);
            tv = _mm256_add_epi32(tv, t8);
            x = g + 8;
            const __m256i q0 = Load2(quads, off[0], off[4]), q1 = Load2(quads, off[1], off[5]);
            const __m256i q2 = Load2(quads, off[2], off[6]), q3 = Load2(quads, off[3], off[7]);
            const __m256i a0 = _mm256_unpacklo_epi32(q0, q1), a1 = _mm256_unpacklo_epi32(q2, q3);
            const __m256i a2 = _mm256_unpackhi_epi32(q0, q1), a3 = _mm256_unpackhi_epi32(q2, q3);
            const __m256i bgTop = _mm256_unpacklo_epi64(a0, a1), raTop = _mm256_unpackhi_epi64(a0, a1);
            const __m256i bgBot = _mm256_unpacklo_epi64(a2, a3), raBot = _mm256_unpackhi_epi64(a2, a3);
            const __m256i ws = _mm256_or_si256(_mm256_slli_epi32(fs, 16), _mm256_sub_epi32(full, fs));
            const __m256i ws01 = _mm256_unpacklo_epi32(ws, ws), ws23 = _mm256_unpackhi_epi32(ws, ws);
            const __m256 ft = _mm256_cvtepi32_ps(ftI);
            const __m256 ft01 = _mm256_unpacklo_ps(ft, ft), ft23 = _mm256_unpackhi_ps(ft, ft);
            const __m256 gt01 = _mm256_sub_ps(fullF, ft01), gt23 = _mm256_sub_ps(fullF, ft23);
            const __m256i bgTopLo = _mm256_unpacklo_epi8(bgTop, zero), bgBotLo = _mm256_unpacklo_epi8(bgBot, zero);
            const __m256i bgTopHi = _mm256_unpackhi_epi8(bgTop, zero), bgBotHi = _mm256_unpackhi_epi8(bgBot, zero);
            const __m256i raTopLo = _mm256_unpacklo_epi8(raTop, zero), raBotLo = _mm256_unpacklo_epi8(raBot, zero);
            const __m256i raTopHi = _mm256_unpackhi_epi8(raTop, zero), raBotHi = _mm256_unpackhi_epi8(raBot, zero);
            const __m256i bg01 = Blend8(bgTopLo, bgBotLo, ws01, gt01, ft01, mBG);
            const __m256i bg23 = Blend8(bgTopHi, bgBotHi, ws23, gt23, ft23, mBG);
            const __m256i ra01 = Blend8(raTopLo, raBotLo, ws01, gt01, ft01, mRA);
            const __m256i ra23 = Blend8(raTopHi, raBotHi, ws23, gt23, ft23, mRA);
            const __m256i bg = _mm256_packs_epi32(bg01, bg23), ra = _mm256_packs_epi32(ra01, ra23);
            uint16_t* p = row + g;
            const __m128i old = _mm_loadu_si128((const __m128i*)p);
            // Pixels 0-3 in the low half's low 64 bits, 4-7 in the high half's.
            const __m256i old2 = _mm256_inserti128_si256(_mm256_castsi128_si256(old), _mm_srli_si128(old, 8), 1);
            const __m256i db = _mm256_and_si256(old2, _mm256_set1_epi16(31));
            const __m256i dg = _mm256_and_si256(_mm256_srli_epi16(old2, 5), _mm256_set1_epi16(63));
            const __m256i dbg = _mm256_unpacklo_epi16(db, dg);
            const __m256i dr = _mm256_unpacklo_epi16(_mm256_srli_epi16(old2, 11), zero);
            const __m256i src = _mm256_max_epi16(_mm256_min_epi16(bg, bgMax), zero);
            __m256i srcR = _mm256_max_epi16(_mm256_min_epi16(ra, rMax), zero);
            srcR = _mm256_and_si256(srcR, _mm256_set1_epi32(0xFFFF));
            const __m256i outBG = _mm256_min_epi16(_mm256_add_epi16(src, dbg), bgMax);
            const __m256i outR = _mm256_min_epi16(_mm256_add_epi16(srcR, dr), rMax);
            __m256i v = _mm256_add_epi32(_mm256_madd_epi16(outBG, _mm256_set1_epi32((32 << 16) | 1)),
                                         _mm256_slli_epi32(outR, 11));
            v = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
            v = _mm256_packs_epi32(v, v); // each half: its four pixels in the low 64 bits
            __m128i out = _mm_unpacklo_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            const __m256i pm32 = _mm256_packs_epi32(valid, valid);
            const __m128i pm = _mm_unpacklo_epi64(_mm256_castsi256_si128(pm32), _mm256_extracti128_si256(pm32, 1));
            out = _mm_or_si128(_mm_and_si128(pm, out), _mm_andnot_si128(pm, old));
            _mm_storeu_si128((__m128i*)p, out);
        }
    }
}
#endif // __SSE2__

} // namespace

void TextureAddRows565(const TexAddRow& job)
{
    const RasterKernels kernels = ActiveKernels();
#if defined(__SSE2__)
    // Targets narrower than a group of eight take the four-pixel code.
    if (kernels == KERNELS_AVX2 && job.width >= 8)
        return TextureAddRows565Avx2(job);
    if (kernels == KERNELS_SSE2)
        return TextureAddRows565Sse2(job);
#endif
    // Targets narrower than a group take a narrower loop.
    if (kernels == KERNELS_LANES8 && job.width >= 8)
        return TextureAddRows565Lanes8(job);
    if (kernels != KERNELS_PORTABLE && job.width >= 4)
        return TextureAddRows565Lanes4(job);
    TextureAddRows565Portable(job);
}
