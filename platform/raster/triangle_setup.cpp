#include "platform/raster/raster.h"

#include <cmath>

#include "platform/raster/span.h"

// Coverage follows the integer-centre, top-left convention: positions snap to 1/256 px,
// and each row's span comes from the three edge functions solved exactly in 64-bit
// integers, so a pixel on an edge shared by two triangles is drawn by exactly one.
// Rows and spans are cut to the viewport before any pixel is touched, so a triangle far
// off screen costs nothing but its set-up. Attributes are affine planes evaluated in
// double at each span start and stepped across the span.

namespace {

constexpr double SUBPIXEL = 256.0;
constexpr double FIXED_32 = 4294967296.0;
// Larger coordinates would overflow the 64-bit edge products; such triangles are dropped.
constexpr float COORD_LIMIT = 1048576.0f * 8.0f;

inline int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { // b > 0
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

inline int64_t ToFixed32(double v) {
    // Texel coordinates of far off-screen pixels can be huge; keep them representable.
    if (v > 1073741824.0) v = 1073741824.0;
    if (v < -1073741824.0) v = -1073741824.0;
    // Round half away from zero without a library call: the truncation and the
    // remainder are both exact (|x| <= 2^62, and above 2^52 x is already whole).
    const double x = v * FIXED_32;
    const int64_t i = (int64_t)x;
    const double rest = x - (double)i;
    return i + (int64_t)(rest >= 0.5) - (int64_t)(rest <= -0.5); // no branch: the halves are random
}

void DrawTriangle(const RasterTarget& target, const RasterState& state, SpanFunc span, const RasterVertex* v0,
                  const RasterVertex* v1, const RasterVertex* v2) {
    const RasterVertex* flatSource = v0;
    const RasterVertex* p[3] = {v0, v1, v2};
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(p[i]->x) < COORD_LIMIT) || !(std::fabs(p[i]->y) < COORD_LIMIT)) return;
    }
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = (int64_t)std::llrint((double)p[i]->x * SUBPIXEL);
        Y[i] = (int64_t)std::llrint((double)p[i]->y * SUBPIXEL);
    }
    int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area2 == 0) return;
    // y points down, so a positive area is clockwise on screen.
    if (state.cull == CULL_CW && area2 > 0) return;
    if (state.cull == CULL_CCW && area2 < 0) return;
    if (area2 < 0) {
        const RasterVertex* tp = p[1];
        p[1] = p[2];
        p[2] = tp;
        int64_t tx = X[1], ty = Y[1];
        X[1] = X[2];
        Y[1] = Y[2];
        X[2] = tx;
        Y[2] = ty;
        area2 = -area2;
    }

    int64_t minY = Y[0], maxY = Y[0];
    for (int i = 1; i < 3; ++i) {
        if (Y[i] < minY) minY = Y[i];
        if (Y[i] > maxY) maxY = Y[i];
    }
    int64_t rowStart = CeilDiv(minY, 256), rowEnd = FloorDiv(maxY, 256) + 1;
    if (rowStart < state.clipY0) rowStart = state.clipY0;
    if (rowEnd > state.clipY1) rowEnd = state.clipY1;
    if (rowStart >= rowEnd) return;

    // Interior is where every edge function is positive; on the edge itself only top
    // edges (horizontal, interior below) and left edges (interior to the right) count.
    Edge edges[3];
    for (int i = 0; i < 3; ++i) {
        const int a = i, b = (i + 1) % 3;
        Edge& e = edges[i];
        e.dx = X[b] - X[a];
        e.dy = Y[b] - Y[a];
        e.ax = X[a];
        e.ay = Y[a];
        const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.bias = topLeft ? 0 : 1;
    }

    // Attribute planes from the snapped positions.
    const double x0 = X[0] / SUBPIXEL, y0 = Y[0] / SUBPIXEL;
    const double dx1 = (X[1] - X[0]) / SUBPIXEL, dy1 = (Y[1] - Y[0]) / SUBPIXEL;
    const double dx2 = (X[2] - X[0]) / SUBPIXEL, dy2 = (Y[2] - Y[0]) / SUBPIXEL;
    const double area = dx1 * dy2 - dy1 * dx2;
    auto makePlane = [&](double a0, double a1, double a2) {
        const double da1 = a1 - a0, da2 = a2 - a0; // exactly 0 for equal values
        Plane pl;
        pl.value = a0;
        pl.dx = (da1 * dy2 - da2 * dy1) / area;
        pl.dy = (da2 * dx1 - da1 * dx2) / area;
        return pl;
    };

    Plane color[4];
    if (state.flat) {
        const float c[4] = {flatSource->b, flatSource->g, flatSource->r, flatSource->a};
        for (int k = 0; k < 4; ++k) color[k] = Plane{c[k], 0.0, 0.0};
    } else {
        color[0] = makePlane(p[0]->b, p[1]->b, p[2]->b);
        color[1] = makePlane(p[0]->g, p[1]->g, p[2]->g);
        color[2] = makePlane(p[0]->r, p[1]->r, p[2]->r);
        color[3] = makePlane(p[0]->a, p[1]->a, p[2]->a);
    }
    const Plane z = makePlane(p[0]->z, p[1]->z, p[2]->z);
    Plane s{}, t{};
    if (state.texture) {
        const double w = state.texture->width, h = state.texture->height;
        const double shift = state.filter == FILTER_LINEAR ? 0.5 : 0.0;
        s = makePlane(p[0]->u * w - shift, p[1]->u * w - shift, p[2]->u * w - shift);
        t = makePlane(p[0]->v * h - shift, p[1]->v * h - shift, p[2]->v * h - shift);
    }

    const bool isColor16 = target.format == TARGET_RGB565;
    SpanJob job;
    job.texture = state.texture;
    job.depthPass = state.depthPass;
    job.srcFactor = state.srcFactor;
    job.dstFactor = state.dstFactor;
    for (int k = 0; k < 4; ++k) job.colorStep[k] = (float)color[k].dx;
    job.zStep = (float)z.dx;
    job.sStep = ToFixed32(s.dx);
    job.tStep = ToFixed32(t.dx);

    // E(px) = dx*(py - ay) - dy*(px - ax) >= bias, with px = 256*x, py = 256*y, holds for
    // x >= ceil(-k/(-256 dy)) = -floor(k/(-256 dy)) on an edge with dy < 0 and for
    // x <= floor(k/(256 dy)) with dy > 0, where k = dx*(py - ay) + dy*ax - bias. k grows
    // by 256*dx a row, so each floor(k/D) is stepped as quotient and remainder: exact,
    // and no division per row.
    EdgeStep steps[3];
    for (int i = 0; i < 3; ++i) {
        const Edge& e = edges[i];
        EdgeStep& st = steps[i];
        const int64_t k = e.dx * (rowStart * 256 - e.ay) + e.dy * e.ax - e.bias;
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

    for (int64_t y = rowStart; y < rowEnd; ++y) {
        int64_t left = state.clipX0, right = state.clipX1;
        bool empty = false;
        for (int i = 0; i < 3; ++i) {
            const Edge& e = edges[i];
            EdgeStep& st = steps[i];
            if (e.dy < 0) {
                if (-st.quotient > left) left = -st.quotient;
            } else if (e.dy > 0) {
                if (st.quotient + 1 < right) right = st.quotient + 1;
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
        if (empty || left >= right) continue;
        const double ox = (double)left - x0, oy = (double)y - y0;
        for (int k = 0; k < 4; ++k) job.color[k] = (float)(color[k].value + color[k].dx * ox + color[k].dy * oy);
        job.z = (float)(z.value + z.dx * ox + z.dy * oy);
        job.s = ToFixed32(s.value + s.dx * ox + s.dy * oy);
        job.t = ToFixed32(t.value + t.dx * ox + t.dy * oy);
        const int64_t rowOffset = y * target.width;
        job.colorRow = isColor16 ? (void*)((uint16_t*)target.color + rowOffset)
                                 : (void*)((uint32_t*)target.color + rowOffset);
        job.depthRow = target.depth ? target.depth + rowOffset : nullptr;
        job.x0 = (int32_t)left;
        job.count = (int32_t)(right - left);
        span(job);
    }
}

} // namespace

void DrawTriangles(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                   uint32_t triangleCount, RasterTopology topology) {
    RasterState st = state;
    if (!target.depth) st.depthTest = false;
    if (st.clipX0 < 0) st.clipX0 = 0;
    if (st.clipY0 < 0) st.clipY0 = 0;
    if (st.clipX1 > target.width) st.clipX1 = target.width;
    if (st.clipY1 > target.height) st.clipY1 = target.height;
    if (st.depthTest && st.depthWrite) {
        target.depthUniform = false;
    } else if (st.depthTest && target.depthUniform && triangleCount > 0) {
        // Every pixel compares the same z with the same stored value (a plane through
        // three equal values is flat, exactly): decide the test once for the draw.
        const uint32_t used = topology == TOPOLOGY_LIST ? 3 * triangleCount : triangleCount + 2;
        const float z = vertices[0].z;
        bool same = std::isfinite(z);
        for (uint32_t i = 1; i < used && same; ++i) same = vertices[i].z == z;
        if (same) {
            const float d = target.depthUniformValue;
            const uint8_t outcome = z < d ? DEPTH_PASS_LESS : (z == d ? DEPTH_PASS_EQUAL : DEPTH_PASS_GREATER);
            if ((outcome & st.depthPass) == 0) return;
            st.depthTest = false;
        }
    }
    const SpanFunc span = ChooseSpanFunc(st, target.format);
    for (uint32_t i = 0; i < triangleCount; ++i) {
        if (topology == TOPOLOGY_LIST) {
            DrawTriangle(target, st, span, &vertices[3 * i], &vertices[3 * i + 1], &vertices[3 * i + 2]);
        } else if ((i & 1) == 0) {
            DrawTriangle(target, st, span, &vertices[i], &vertices[i + 1], &vertices[i + 2]);
        } else {
            // Odd strip triangles are reordered so that the whole strip keeps one winding.
            DrawTriangle(target, st, span, &vertices[i], &vertices[i + 2], &vertices[i + 1]);
        }
    }
}
