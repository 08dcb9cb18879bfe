#include "platform/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/raster/raster_constants.h"
#include "platform/raster/span.h"

// Coverage follows the integer-centre, top-left convention: positions snap to 1/256 px,
// and each row's span comes from the three edge functions solved exactly in 64-bit
// integers, so a pixel on an edge shared by two triangles is drawn by exactly one.
// Rows and spans are cut to the viewport before any pixel is touched, so a triangle far
// off screen costs nothing but its set-up. Attributes are affine planes evaluated in
// double at each span start and stepped across the span.
//
// Sprite draws (small clamped textures added with a flat colour, no depth work left, onto
// R5G6B5) skip the colour and depth planes: texel coordinates are stepped in 32.32 fixed
// point down the triangle and in 8.24 across a row, as fixed-point hardware did, so a
// weight may come out 1/256 apart from the per-pixel double evaluation. Their rows are cut
// to the pixels that can reach texels bright enough to change the target.

namespace {

constexpr double SUBPIXEL = 256.0;
constexpr double FIXED_32 = 4294967296.0;
// Larger coordinates would overflow the 64-bit edge products; such triangles are dropped.
constexpr float COORD_LIMIT = 1048576.0f * 8.0f;

inline int64_t FloorDiv(int64_t a, int64_t b)
{ // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b)
{ // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

struct Plane {
    double value, dx, dy; // value at (x0, y0) and gradients per pixel
};

struct Edge {
    int64_t dx, dy, ax, ay, bias;
};

// floor(k / divisor) of one edge's row constant k, stepped row by row.
struct EdgeStep {
    int64_t quotient, remainder, divisor;
    int64_t quotientStep, remainderStep;
};

// This row's span [left, right) cut to the viewport, and the edges stepped to the next
// row; false when the row is empty.
inline bool NextRow(const Edge* edges, EdgeStep* steps, const RasterState& state, int64_t* outLeft, int64_t* outRight)
{
    int64_t left = state.clipX0, right = state.clipX1;
    bool empty = false;
    for (int i = 0; i < 3; ++i) {
        const Edge& e = edges[i];
        EdgeStep& st = steps[i];
        if (e.dy < 0) {
            if (-st.quotient > left)
                left = -st.quotient;
        } else if (e.dy > 0) {
            if (st.quotient + 1 < right)
                right = st.quotient + 1;
        } else if (st.quotient < 0) {
            empty = true;
        }
        st.quotient += st.quotientStep;
        st.remainder += st.remainderStep;
        if (st.remainder >= st.divisor && e.dy != 0) {
            st.remainder -= st.divisor;
            st.quotient += 1;
        }
    }
    *outLeft = left;
    *outRight = right;
    return !empty && left < right;
}

// a + b*c in two's complement: a sliver triangle far off screen may have gradients whose
// products leave 64 bits; its pixels come out wrong there, but memory stays safe.
inline int64_t WrapMulAdd(int64_t a, int64_t b, int64_t c)
{
    return (int64_t)((uint64_t)a + (uint64_t)b * (uint64_t)c);
}

inline int64_t ToFixed32(double v)
{
    // Texel coordinates of far off-screen pixels can be huge; keep them representable.
    if (v > 1073741824.0)
        v = 1073741824.0;
    if (v < -1073741824.0)
        v = -1073741824.0;
    // Round half away from zero without a library call: the truncation and the
    // remainder are both exact (|x| <= 2^62, and above 2^52 x is already whole).
    const double x = v * FIXED_32;
    const int64_t i = (int64_t)x;
    const double rest = x - (double)i;
    return i + (int64_t)(rest >= 0.5) - (int64_t)(rest <= -0.5); // no branch: the halves are random
}

// What a sprite draw (see SpriteDraw) keeps for all its triangles.
struct SpriteSetup {
    TexAddRow row;  // texture, width and fracMask set; per triangle the rest
    float scale[4]; // quadScale x target steps / 65536, B G R A
    double shift;   // 0.5 for bilinear: texel centres
    double reach;   // how far below a texel a sample coordinate may still read it
};

// Rows handed to the pixel routine at once (on the stack).
constexpr int32_t SPRITE_BATCH = 64;

// R5G6B5 steps of B, G, R (A unused).
constexpr float SPRITE_STEPS[4] = {31.0f, 63.0f, 31.0f, 0.0f};

// Sprite triangles' texel coordinates must stay well inside the 8.24 range of the rows.
constexpr double SPRITE_COORD_LIMIT = 100.0;

// One texel axis of a sprite triangle against the lit box: its step along a row and the
// reciprocal, fixed for the triangle.
struct LitClip {
    double lo, hi, inv; // inv = 1/step, 0 when the coordinate is about constant along rows
};

inline LitClip MakeLitClip(double lo, double hi, double step)
{
    return LitClip{lo, hi, std::fabs(step) < 1e-9 ? 0.0 : 1.0 / step};
}

// Narrows [*a, *b) to the pixels x whose coordinate v0 + (x - x0)*step may lie in
// [lo, hi]. Conservative: two pixels of margin absorb the rounding of the reciprocal and
// of the truncations.
inline void ClipToLit(double v0, const LitClip& c, int64_t x0, int64_t* a, int64_t* b)
{
    if (c.inv == 0.0) {
        if (!(v0 >= c.lo - 0.001 && v0 <= c.hi + 0.001))
            *b = *a; // about constant along the row
        return;
    }
    double k1 = (c.lo - v0) * c.inv, k2 = (c.hi - v0) * c.inv;
    if (k1 > k2)
        std::swap(k1, k2);
    k1 = k1 < -1e9 ? -1e9 : (k1 > 1e9 ? 1e9 : k1);
    k2 = k2 < -1e9 ? -1e9 : (k2 > 1e9 ? 1e9 : k2);
    const int64_t first = x0 + (int64_t)k1 - 2, end = x0 + (int64_t)k2 + 3;
    if (first > *a)
        *a = first;
    if (end < *b)
        *b = end;
}

// floor(k/D) of an edge stepped one row on, without a branch on the carry.
inline void StepEdge(EdgeStep& st)
{
    st.quotient += st.quotientStep;
    st.remainder += st.remainderStep;
    const int64_t over = -(int64_t)(st.remainder >= st.divisor);
    st.remainder -= st.divisor & over;
    st.quotient -= over;
}

// A triangle after set-up: vertices in clockwise order, positions snapped to 1/256 px,
// the three edges, the rows it covers inside the clip, and what the attribute planes are
// built from. Nothing in it depends on the band being drawn.
struct TriangleSetup {
    const RasterVertex* p[3];
    int64_t X[3], Y[3]; // 1/256 px
    Edge edges[3];
    int64_t rowStart, rowEnd;  // covered rows [rowStart, rowEnd), inside the clip
    double x0, y0;             // the first vertex in pixels
    double dx1, dy1, dx2, dy2; // the other two relative to it
    double area;
};

// Snaps, culls and orders the triangle and finds its rows; false when it covers no row of
// [bandY0, bandY1).
bool SetUpTriangle(const RasterState& state, const RasterVertex* v0, const RasterVertex* v1, const RasterVertex* v2,
                   int64_t bandY0, int64_t bandY1, TriangleSetup* tri)
{
    const RasterVertex** p = tri->p;
    p[0] = v0, p[1] = v1, p[2] = v2;
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(p[i]->x) < COORD_LIMIT) || !(std::fabs(p[i]->y) < COORD_LIMIT))
            return false;
    }
    int64_t* X = tri->X;
    int64_t* Y = tri->Y;
    for (int i = 0; i < 3; ++i) {
        X[i] = (int64_t)std::llrint((double)p[i]->x * SUBPIXEL);
        Y[i] = (int64_t)std::llrint((double)p[i]->y * SUBPIXEL);
    }
    int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area2 == 0)
        return false;
    // y points down, so a positive area is clockwise on screen.
    if (state.cull == CULL_CW && area2 > 0)
        return false;
    if (state.cull == CULL_CCW && area2 < 0)
        return false;
    if (area2 < 0) {
        std::swap(p[1], p[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }

    int64_t minY = Y[0], maxY = Y[0];
    for (int i = 1; i < 3; ++i) {
        if (Y[i] < minY)
            minY = Y[i];
        if (Y[i] > maxY)
            maxY = Y[i];
    }
    int64_t rowStart = CeilDiv(minY, 256), rowEnd = FloorDiv(maxY, 256) + 1;
    if (rowStart < state.clipY0)
        rowStart = state.clipY0;
    if (rowEnd > state.clipY1)
        rowEnd = state.clipY1;
    if (rowStart >= rowEnd)
        return false;
    if (std::max(rowStart, bandY0) >= std::min(rowEnd, bandY1))
        return false;
    tri->rowStart = rowStart;
    tri->rowEnd = rowEnd;

    // Interior is where every edge function is positive; on the edge itself only top
    // edges (horizontal, interior below) and left edges (interior to the right) count.
    for (int i = 0; i < 3; ++i) {
        const int a = i, b = (i + 1) % 3;
        Edge& e = tri->edges[i];
        e.dx = X[b] - X[a];
        e.dy = Y[b] - Y[a];
        e.ax = X[a];
        e.ay = Y[a];
        const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.bias = topLeft ? 0 : 1;
    }

    tri->x0 = X[0] / SUBPIXEL, tri->y0 = Y[0] / SUBPIXEL;
    tri->dx1 = (X[1] - X[0]) / SUBPIXEL, tri->dy1 = (Y[1] - Y[0]) / SUBPIXEL;
    tri->dx2 = (X[2] - X[0]) / SUBPIXEL, tri->dy2 = (Y[2] - Y[0]) / SUBPIXEL;
    tri->area = tri->dx1 * tri->dy2 - tri->dy1 * tri->dx2;
    return true;
}

// E(px) = dx*(py - ay) - dy*(px - ax) >= bias, with px = 256*x, py = 256*y, holds for
// x >= ceil(-k/(-256 dy)) = -floor(k/(-256 dy)) on an edge with dy < 0 and for
// x <= floor(k/(256 dy)) with dy > 0, where k = dx*(py - ay) + dy*ax - bias. k grows
// by 256*dx a row, so each floor(k/D) is stepped as quotient and remainder: exact,
// and no division per row.
void InitEdgeSteps(const Edge* edges, int64_t firstRow, EdgeStep* steps)
{
    for (int i = 0; i < 3; ++i) {
        const Edge& e = edges[i];
        EdgeStep& st = steps[i];
        const int64_t k = e.dx * (firstRow * 256 - e.ay) + e.dy * e.ax - e.bias;
        st.divisor = e.dy < 0 ? -256 * e.dy : 256 * e.dy;
        if (e.dy == 0) {
            st.quotient = k; // only its sign matters
            st.quotientStep = 256 * e.dx;
            st.remainder = st.remainderStep = 0;
            continue;
        }
        st.quotient = FloorDiv(k, st.divisor);
        st.remainder = k - st.quotient * st.divisor;
        const int64_t inc = 256 * e.dx;
        st.quotientStep = FloorDiv(inc, st.divisor);
        st.remainderStep = inc - st.quotientStep * st.divisor;
    }
}

// The affine plane through the values a0, a1, a2 at the snapped vertices.
inline Plane MakePlane(const TriangleSetup& tri, double a0, double a1, double a2)
{
    const double da1 = a1 - a0, da2 = a2 - a0; // exactly 0 for equal values
    Plane pl;
    pl.value = a0;
    pl.dx = (da1 * tri.dy2 - da2 * tri.dy1) / tri.area;
    pl.dy = (da2 * tri.dx1 - da1 * tri.dx2) / tri.area;
    return pl;
}

// What a sprite triangle's flat colour leaves to draw: the factors of its rows, and the
// texel coordinates outside which no texel is bright enough to change a pixel (s lo,
// s hi, t lo, t hi). False when the colour is too dim to change any pixel.
bool SpriteColour(const RasterState& state, const SpriteSetup& sprite, const RasterVertex* v0, float* mul, double* lit)
{
    const float c[4] = {v0->b, v0->g, v0->r, v0->a};
    for (int k = 0; k < 4; ++k)
        mul[k] = c[k] * sprite.scale[k];
    // A bilinear sum never exceeds 65536 x the largest texel, and the rounded product
    // grows with the sum: when even that rounds to 0 in B, G and R, nothing changes.
    bool visible = false;
    for (int k = 0; k < 3; ++k) {
        const float most = (float)state.texture->quadMax[k] * 65536.0f * mul[k];
        visible = visible || !(most <= 0.5f); // ties round to even: 0.5 -> 0
    }
    if (!visible)
        return false;
    // Texels no brighter than 0.5/(colour x steps) in every channel add under half a
    // step: only the box of those brighter can change a pixel (0.999: float margin).
    double dim = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double most = (double)c[k] * SPRITE_STEPS[k];
        if (most > 0.0)
            dim = std::min(dim, 0.4995 / most);
    }
    const int level = std::min(63, (int)(dim * 64.0));
    const int16_t* box = state.texture->litBox[level];
    if (box[0] > box[2])
        return false;
    // Sample coordinates (as stepped) outside [lo, hi] read only texels outside the
    // box, with a margin for the 1/512 rounding offset and the stepping.
    constexpr double margin = 0.01;
    lit[0] = box[0] - sprite.reach - margin, lit[1] = box[2] + 1.0 + margin;
    lit[2] = box[1] - sprite.reach - margin, lit[3] = box[3] + 1.0 + margin;
    // Clamping reads the edge texels for any coordinate beyond them.
    const int32_t w = state.texture->width, h = state.texture->height;
    if (box[0] == 0)
        lit[0] = -1e30;
    if (box[2] == w - 1)
        lit[1] = 1e30;
    if (box[1] == 0)
        lit[2] = -1e30;
    if (box[3] == h - 1)
        lit[3] = 1e30;
    return true;
}

// The rows of a sprite triangle, handed in batches to TextureAddRows565. Invariant: only
// the texel planes exist (the colour is flat and the depth test was decided for the whole
// draw), stepped in 32.32 fixed point down the triangle from rowStart whatever the band,
// and in 8.24 across a row from the row's first covered pixel; a row is visited only
// over the pixels whose samples can reach the lit texels.
void WalkSpriteRows(const RasterTarget& target, const RasterState& state, const SpriteSetup& sprite,
                    const TriangleSetup& tri, const float* mul, const double* lit, int64_t bandY0, int64_t bandY1)
{
    const RasterVertex* const* p = tri.p;
    int64_t rowStart = tri.rowStart, rowEnd = tri.rowEnd;
    const double x0 = tri.x0, y0 = tri.y0;
    const double w = state.texture->width, h = state.texture->height, shift = sprite.shift;
    const Plane s = MakePlane(tri, p[0]->u * w - shift, p[1]->u * w - shift, p[2]->u * w - shift);
    const Plane t = MakePlane(tri, p[0]->v * h - shift, p[1]->v * h - shift, p[2]->v * h - shift);
    const int64_t sDx = ToFixed32(s.dx), sDy = ToFixed32(s.dy), tDx = ToFixed32(t.dx), tDy = ToFixed32(t.dy);
    // Rows that cannot reach the lit texels: the box's corners mapped back to the
    // screen bound them (a row of margin each side for the rounding).
    if (lit[0] > -1e29 && lit[1] < 1e29 && lit[2] > -1e29 && lit[3] < 1e29) {
        const double det = s.dx * t.dy - s.dy * t.dx;
        if (std::fabs(det) > 1e-9) {
            double lowY = 1e30, highY = -1e30;
            for (int corner = 0; corner < 4; ++corner) {
                const double cs = lit[corner & 1] - s.value, ct = lit[2 + (corner >> 1)] - t.value;
                const double yc = y0 + (ct * s.dx - cs * t.dx) / det;
                lowY = std::min(lowY, yc);
                highY = std::max(highY, yc);
            }
            if (lowY > -1e9 && highY < 1e9) {
                const int64_t first = (int64_t)std::floor(lowY) - 1, end = (int64_t)std::ceil(highY) + 2;
                if (end < rowEnd)
                    rowEnd = end;
                if (first > rowStart)
                    rowStart = first;
                if (rowStart >= rowEnd)
                    return;
            }
        }
    }
    const int64_t xr = tri.X[0] >> 8; // floor(x0): a reference column near the triangle
    const int64_t sRow0 = ToFixed32(s.value + s.dx * ((double)xr - x0) + s.dy * ((double)rowStart - y0));
    const int64_t tRow0 = ToFixed32(t.value + t.dx * ((double)xr - x0) + t.dy * ((double)rowStart - y0));
    TexAddRow job = sprite.row;
    job.sStep = (int32_t)(uint32_t)(uint64_t)((sDx + 128) >> 8);
    job.tStep = (int32_t)(uint32_t)(uint64_t)((tDx + 128) >> 8);
    for (int k = 0; k < 4; ++k)
        job.mul[k] = mul[k];
    // Rows go to the pixel routine in batches: its set-up is paid once a batch.
    TexAddSpan spans[SPRITE_BATCH];
    job.spans = spans;
    job.spanCount = 0;
    const LitClip clipS = MakeLitClip(lit[0], lit[1], s.dx);
    const LitClip clipT = MakeLitClip(lit[2], lit[3], t.dx);
    const int64_t bandStart = std::max(rowStart, bandY0), bandEnd = std::min(rowEnd, bandY1);
    if (bandStart >= bandEnd)
        return;
    EdgeStep steps[3];
    InitEdgeSteps(tri.edges, bandStart, steps);
    // The edges sorted once: left bounds (dy < 0), right bounds (dy > 0), and at most
    // one horizontal edge, which only empties rows on its outer side.
    EdgeStep* lefts[3];
    EdgeStep* rights[3];
    EdgeStep* flatEdge = nullptr;
    int nl = 0, nr = 0;
    for (int i = 0; i < 3; ++i) {
        if (tri.edges[i].dy < 0)
            lefts[nl++] = &steps[i];
        else if (tri.edges[i].dy > 0)
            rights[nr++] = &steps[i];
        else
            flatEdge = &steps[i];
    }
    uint16_t* rowPtr = (uint16_t*)target.color + bandStart * target.width;
    for (int64_t y = bandStart; y < bandEnd; ++y, rowPtr += target.width) {
        const int64_t sRow = WrapMulAdd(sRow0, y - rowStart, sDy);
        const int64_t tRow = WrapMulAdd(tRow0, y - rowStart, tDy);
        int64_t left = state.clipX0, right = state.clipX1;
        for (int i = 0; i < nl; ++i) {
            left = std::max(left, -lefts[i]->quotient);
            StepEdge(*lefts[i]);
        }
        for (int i = 0; i < nr; ++i) {
            right = std::min(right, rights[i]->quotient + 1);
            StepEdge(*rights[i]);
        }
        if (flatEdge) {
            const bool outside = flatEdge->quotient < 0;
            flatEdge->quotient += flatEdge->quotientStep;
            if (outside)
                continue;
        }
        if (left >= right)
            continue;
        // Sprites are mostly black round their glow: only the pixels that can sample a
        // lit texel are visited. (left is covered, so its coordinates are in range.)
        {
            const double sd = (double)WrapMulAdd(sRow, left - xr, sDx) * (1.0 / FIXED_32);
            const double td = (double)WrapMulAdd(tRow, left - xr, tDx) * (1.0 / FIXED_32);
            const int64_t l0 = left;
            ClipToLit(sd, clipS, l0, &left, &right);
            ClipToLit(td, clipT, l0, &left, &right);
            if (left >= right)
                continue;
        }
        const int64_t sl = WrapMulAdd(WrapMulAdd(sRow, left - xr, sDx), 1, HALF_256TH);
        const int64_t tl = WrapMulAdd(WrapMulAdd(tRow, left - xr, tDx), 1, HALF_256TH);
        TexAddSpan& out = spans[job.spanCount++];
        out.s = (int32_t)(uint32_t)(uint64_t)(sl >> 8);
        out.t = (int32_t)(uint32_t)(uint64_t)(tl >> 8);
        out.row = rowPtr;
        out.x0 = (int32_t)left;
        out.count = (int32_t)(right - left);
        if (job.spanCount == SPRITE_BATCH) {
            TextureAddRows565(job);
            job.spanCount = 0;
        }
    }
    if (job.spanCount > 0)
        TextureAddRows565(job);
}

// The rows of any other triangle, one SpanJob a row for the draw's span function.
// Invariant: every attribute of a row's first pixel is its plane evaluated in double at
// that pixel (never stepped down the triangle), so a row's bytes do not depend on the
// rows drawn before it; the span function steps the attributes across the row.
void WalkSpanRows(const RasterTarget& target, const RasterState& state, SpanFunc span, const TriangleSetup& tri,
                  int64_t bandY0, int64_t bandY1)
{
    const RasterVertex* const* p = tri.p;
    Plane color[4];
    if (state.flat) {
        // The first vertex: the set-up's reordering never moves it.
        const RasterVertex* flatSource = tri.p[0];
        const float c[4] = {flatSource->b, flatSource->g, flatSource->r, flatSource->a};
        for (int k = 0; k < 4; ++k)
            color[k] = Plane{c[k], 0.0, 0.0};
    } else {
        color[0] = MakePlane(tri, p[0]->b, p[1]->b, p[2]->b);
        color[1] = MakePlane(tri, p[0]->g, p[1]->g, p[2]->g);
        color[2] = MakePlane(tri, p[0]->r, p[1]->r, p[2]->r);
        color[3] = MakePlane(tri, p[0]->a, p[1]->a, p[2]->a);
    }
    const Plane z = MakePlane(tri, p[0]->z, p[1]->z, p[2]->z);
    Plane s{}, t{};
    if (state.texture) {
        const double w = state.texture->width, h = state.texture->height;
        const double shift = state.filter == FILTER_LINEAR ? 0.5 : 0.0;
        s = MakePlane(tri, p[0]->u * w - shift, p[1]->u * w - shift, p[2]->u * w - shift);
        t = MakePlane(tri, p[0]->v * h - shift, p[1]->v * h - shift, p[2]->v * h - shift);
    }

    const bool isColor16 = target.format == TARGET_RGB565;
    SpanJob job;
    job.texture = state.texture;
    job.depthPass = state.depthPass;
    job.srcFactor = state.srcFactor;
    job.dstFactor = state.dstFactor;
    for (int k = 0; k < 4; ++k)
        job.colorStep[k] = (float)color[k].dx;
    job.zStep = (float)z.dx;
    job.sStep = ToFixed32(s.dx);
    job.tStep = ToFixed32(t.dx);

    const int64_t bandStart = std::max(tri.rowStart, bandY0), bandEnd = std::min(tri.rowEnd, bandY1);
    EdgeStep steps[3];
    InitEdgeSteps(tri.edges, bandStart, steps);
    for (int64_t y = bandStart; y < bandEnd; ++y) {
        int64_t left, right;
        if (!NextRow(tri.edges, steps, state, &left, &right))
            continue;
        const double ox = (double)left - tri.x0, oy = (double)y - tri.y0;
        for (int k = 0; k < 4; ++k)
            job.color[k] = (float)(color[k].value + color[k].dx * ox + color[k].dy * oy);
        job.z = (float)(z.value + z.dx * ox + z.dy * oy);
        job.s = ToFixed32(s.value + s.dx * ox + s.dy * oy);
        job.t = ToFixed32(t.value + t.dx * ox + t.dy * oy);
        const int64_t rowOffset = y * target.width;
        job.colorRow =
            isColor16 ? (void*)((uint16_t*)target.color + rowOffset) : (void*)((uint32_t*)target.color + rowOffset);
        job.depthRow = target.depth ? target.depth + rowOffset : nullptr;
        job.x0 = (int32_t)left;
        job.count = (int32_t)(right - left);
        span(job);
    }
}

// Only rows [bandY0, bandY1) are written. Everything a row's pixels depend on is computed
// from the triangle and the draw's own clip, never from the band, so any split into
// bands gives the bytes of one pass over all rows.
template <bool SPRITE>
void DrawTriangle(const RasterTarget& target, const RasterState& state, SpanFunc span, const SpriteSetup* sprite,
                  const RasterVertex* v0, const RasterVertex* v1, const RasterVertex* v2, int64_t bandY0,
                  int64_t bandY1)
{
    // Bands the triangle cannot reach are left at once (a row of margin covers the
    // snapping); NaN coordinates leave here too, as they would below.
    const float minYf = std::min(v0->y, std::min(v1->y, v2->y)), maxYf = std::max(v0->y, std::max(v1->y, v2->y));
    if (!(maxYf >= (float)bandY0 - 1.0f) || !(minYf < (float)bandY1 + 1.0f))
        return;
    float mul[4] = {};
    double lit[4] = {};
    if (SPRITE && !SpriteColour(state, *sprite, v0, mul, lit))
        return;
    TriangleSetup tri;
    if (!SetUpTriangle(state, v0, v1, v2, bandY0, bandY1, &tri))
        return;
    if (SPRITE) {
        WalkSpriteRows(target, state, *sprite, tri, mul, lit, bandY0, bandY1);
    } else {
        WalkSpanRows(target, state, span, tri, bandY0, bandY1);
    }
}

// The galaxy's kind of draw: a small clamped texture with its quad form, modulated by a
// flat colour and added (ONE/ONE) onto an R5G6B5 target with no depth work left to do.
// Such draws take the sprite rows; the pixels follow the same rules as the spans.
bool SpriteDraw(const RasterTarget& target, const RasterState& st, SpriteSetup* sprite)
{
    const RasterTexture* tex = st.texture;
    if (target.format != TARGET_RGB565 || target.width < 4 || !tex || !tex->quads)
        return false;
    if (!st.blend || st.srcFactor != FACTOR_ONE || st.dstFactor != FACTOR_ONE || !st.flat || st.depthTest)
        return false;
    if (st.addressU != ADDRESS_CLAMP || st.addressV != ADDRESS_CLAMP)
        return false;
    if (tex->width < 1 || tex->height < 1 || tex->width > 64 || tex->height > 64)
        return false;
    for (int k = 0; k < 4; ++k)
        sprite->scale[k] = SPRITE_STEPS[k] * tex->quadScale[k] * (1.0f / 65536.0f);
    sprite->shift = st.filter == FILTER_LINEAR ? 0.5 : 0.0;
    // Bilinear texel i0 = floor(s + 1/512) reads i0 and i0 + 1; point reads i0 alone.
    sprite->reach = st.filter == FILTER_LINEAR ? 1.0 : 0.0;
    sprite->row = TexAddRow{};
    sprite->row.width = target.width;
    sprite->row.texture = tex;
    sprite->row.fracMask = st.filter == FILTER_LINEAR ? 255 : 0;
    return true;
}

// Whether a triangle's texel coordinates stay inside the sprite rows' range.
inline bool SpriteFits(const RasterState& st, const SpriteSetup& sprite, const RasterVertex* a, const RasterVertex* b,
                       const RasterVertex* c)
{
    const float w = (float)st.texture->width, h = (float)st.texture->height;
    const RasterVertex* p[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(p[i]->u * w - sprite.shift) < SPRITE_COORD_LIMIT))
            return false;
        if (!(std::fabs(p[i]->v * h - sprite.shift) < SPRITE_COORD_LIMIT))
            return false;
    }
    return true;
}

} // namespace

bool PrepareDraw(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                 uint32_t triangleCount, RasterTopology topology, RasterState* out)
{
    RasterState st = state;
    if (!target.depth)
        st.depthTest = false;
    if (st.clipX0 < 0)
        st.clipX0 = 0;
    if (st.clipY0 < 0)
        st.clipY0 = 0;
    if (st.clipX1 > target.width)
        st.clipX1 = target.width;
    if (st.clipY1 > target.height)
        st.clipY1 = target.height;
    if (st.depthTest && st.depthWrite) {
        target.depthUniform = false;
    } else if (st.depthTest && target.depthUniform && triangleCount > 0) {
        // Every pixel compares the same z with the same stored value (a plane through
        // three equal values is flat, exactly): decide the test once for the draw.
        const uint32_t used = topology == TOPOLOGY_LIST ? 3 * triangleCount : triangleCount + 2;
        const float z = vertices[0].z;
        bool same = std::isfinite(z);
        for (uint32_t i = 1; i < used && same; ++i)
            same = vertices[i].z == z;
        if (same) {
            const float d = target.depthUniformValue;
            const uint8_t outcome = z < d ? DEPTH_PASS_LESS : (z == d ? DEPTH_PASS_EQUAL : DEPTH_PASS_GREATER);
            if ((outcome & st.depthPass) == 0)
                return false;
            st.depthTest = false;
        }
    }
    *out = st;
    return true;
}

void DrawPreparedRows(const RasterTarget& target, const RasterState& st, const RasterVertex* vertices,
                      uint32_t triangleCount, RasterTopology topology, int32_t y0, int32_t y1)
{
    const SpanFunc span = ChooseSpanFunc(st, target.format);
    SpriteSetup sprite{};
    const bool useSprite = SpriteDraw(target, st, &sprite);
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const RasterVertex *a, *b, *c;
        if (topology == TOPOLOGY_LIST) {
            a = &vertices[3 * i], b = &vertices[3 * i + 1], c = &vertices[3 * i + 2];
        } else if ((i & 1) == 0) {
            a = &vertices[i], b = &vertices[i + 1], c = &vertices[i + 2];
        } else {
            // Odd strip triangles are reordered so that the whole strip keeps one winding.
            a = &vertices[i], b = &vertices[i + 2], c = &vertices[i + 1];
        }
        if (useSprite && SpriteFits(st, sprite, a, b, c)) {
            DrawTriangle<true>(target, st, span, &sprite, a, b, c, y0, y1);
        } else {
            DrawTriangle<false>(target, st, span, nullptr, a, b, c, y0, y1);
        }
    }
}

void DrawTriangles(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                   uint32_t triangleCount, RasterTopology topology)
{
    RasterState st;
    if (!PrepareDraw(target, state, vertices, triangleCount, topology, &st))
        return;
    DrawPreparedRows(target, st, vertices, triangleCount, topology, 0, target.height);
}
