// Draws the two pictures the presentation embeds:
//   galaxy_sprite.bin  32x32 R5G6B5, little-endian: a soft glow, black along the border,
//                      brightest a little above and left of the centre, faintly cool.
//   logo.bin           256x256 A8R8G8B8 (bytes B, G, R, A): the name as a logo inside the
//                      top-left 180x64 texels, everything else transparent black.
//   logo.png           the 180x64 picture, for people to look at.
// The lettering is built here from rounded strokes (signed distances to capsules and
// arcs), supersampled 8x8. Only integer-exact or IEEE-deterministic arithmetic feeds the
// output, so a second run writes the same bytes.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pngfile/png_file.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// ---- files ------------------------------------------------------------------------

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// rgba: width x height x 4 bytes, R, G, B, A; without alpha only R, G, B are written.
bool WritePicture(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, bool alpha)
{
    if (alpha)
        return ::WritePng(path.c_str(), rgba.data(), width, height, 4);
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    for (size_t i = 0; i < (size_t)width * height; i++)
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    return ::WritePng(path.c_str(), rgb.data(), width, height, 3);
}

uint8_t ToByte(double v)
{
    if (v <= 0)
        return 0;
    if (v >= 1)
        return 255;
    return (uint8_t)std::lround(v * 255.0);
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double Smoothstep(double a, double b, double x)
{
    double t = Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// ---- the sprite -------------------------------------------------------------------

std::vector<uint8_t> MakeSprite()
{
    constexpr int N = 32;
    // Peak half a texel above and left of the centre (15.5, 15.5).
    constexpr double PX = 15.0, PY = 14.8;
    std::vector<uint8_t> out(N * N * 2);
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            double dx = x - PX, dy = y - PY;
            double d = std::sqrt(dx * dx + dy * dy);
            // A bright core on a wide halo, faded to nothing before the border.
            double core = std::exp(-(d * d) / (2 * 2.2 * 2.2));
            double halo = std::exp(-(d * d) / (2 * 5.0 * 5.0));
            double window = 1.0 - Smoothstep(8.0, 14.5, d);
            double level = (0.55 * core + 0.3 * halo) * window;
            if (x == 0 || y == 0 || x == N - 1 || y == N - 1)
                level = 0;
            // Faintly cool: blue a little above red, green between.
            uint32_t r = (uint32_t)std::lround(level * 0.90 * 31);
            uint32_t g = (uint32_t)std::lround(level * 0.95 * 63);
            uint32_t b = (uint32_t)std::lround(level * 1.00 * 31);
            uint16_t texel = (uint16_t)((r << 11) | (g << 5) | b);
            out[(y * N + x) * 2] = (uint8_t)(texel & 0xFF);
            out[(y * N + x) * 2 + 1] = (uint8_t)(texel >> 8);
        }
    }
    return out;
}

// ---- the lettering ----------------------------------------------------------------

struct P2 {
    double x, y;
};

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

// Distance from p to the segment a-b.
double SegmentDistance(P2 p, P2 a, P2 b)
{
    double bx = b.x - a.x, by = b.y - a.y;
    double px = p.x - a.x, py = p.y - a.y;
    double len2 = bx * bx + by * by;
    double t = len2 > 0 ? Clamp01((px * bx + py * by) / len2) : 0;
    return Length(px - t * bx, py - t * by);
}

// Distance from p to the arc of centre c and radius r from angle a0 to a1 (radians,
// y down, a1 > a0, measured from +x towards +y).
double ArcDistance(P2 p, P2 c, double r, double a0, double a1)
{
    double dx = p.x - c.x, dy = p.y - c.y;
    double a = std::atan2(dy, dx);
    while (a < a0)
        a += 2 * PI;
    if (a <= a1)
        return std::fabs(Length(dx, dy) - r);
    P2 e0 = {c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    P2 e1 = {c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
    double d0 = Length(p.x - e0.x, p.y - e0.y), d1 = Length(p.x - e1.x, p.y - e1.y);
    return d0 < d1 ? d0 : d1;
}

// Letter metrics, in logo texels (y down).
constexpr double STROKE = 3.2;                       // half the stroke width
constexpr double CAP_TOP = 12.0;                     // top of the O and the l, outer edge
constexpr double X_TOP = 25.0;                       // x-height, outer edge
constexpr double BASE = 49.0;                        // baseline, outer edge
constexpr double BOWL = (BASE - X_TOP) / 2 - STROKE; // centreline radius of the round letters
constexpr double MID = (BASE + X_TOP) / 2;           // their centre height

struct Stroke {
    bool arc;
    P2 a, b; // segment ends, or arc centre in a
    double r, a0, a1;
};

std::vector<Stroke> g_strokes;

void Line(double x0, double y0, double x1, double y1) { g_strokes.push_back({false, {x0, y0}, {x1, y1}, 0, 0, 0}); }
void Arc(double cx, double cy, double r, double a0Deg, double a1Deg)
{
    g_strokes.push_back({true, {cx, cy}, {0, 0}, r, a0Deg * PI / 180, a1Deg * PI / 180});
}

// Lays out "Orvanel" from x = left; returns the right edge of the last letter.
double BuildLettering(double left)
{
    const double gap = 2.4;
    const double top = X_TOP + STROKE, bottom = BASE - STROKE;
    double x = left;
    // O: a stadium ring, cap height.
    {
        double r = 10.5;
        double cx = x + STROKE + r;
        double capMid = (CAP_TOP + BASE) / 2;
        double half = (BASE - CAP_TOP) / 2 - STROKE - r;
        Arc(cx, capMid - half, r, 180, 360);
        Arc(cx, capMid + half, r, 0, 180);
        Line(cx - r, capMid - half, cx - r, capMid + half);
        Line(cx + r, capMid - half, cx + r, capMid + half);
        x = cx + r + STROKE + gap;
    }
    // r: stem and a shoulder.
    {
        double sx = x + STROKE;
        Line(sx, top, sx, bottom);
        Arc(sx + BOWL, top + BOWL, BOWL, 180, 295);
        x = sx + BOWL + BOWL * std::cos(65 * PI / 180) + STROKE + gap - 1.0;
    }
    // v
    {
        double w = 16.0;
        Line(x + STROKE, top, x + STROKE + w / 2, bottom);
        Line(x + STROKE + w / 2, bottom, x + STROKE + w, top);
        x += w + 2 * STROKE + gap - 1.0;
    }
    // a: bowl and right stem.
    {
        double cx = x + STROKE + BOWL;
        Arc(cx, MID, BOWL, 0, 360);
        Line(cx + BOWL, top, cx + BOWL, bottom);
        x = cx + BOWL + STROKE + gap;
    }
    // n: left stem, arch, right stem.
    {
        double cx = x + STROKE + BOWL;
        Line(cx - BOWL, top, cx - BOWL, bottom);
        Arc(cx, MID, BOWL, 180, 360);
        Line(cx + BOWL, MID, cx + BOWL, bottom);
        x = cx + BOWL + STROKE + gap;
    }
    // e: bowl open at the lower right, and the bar.
    {
        double cx = x + STROKE + BOWL;
        Arc(cx, MID, BOWL, 38, 360);
        Line(cx - BOWL, MID, cx + BOWL, MID);
        x = cx + BOWL + STROKE + gap;
    }
    // l: a tall stem.
    {
        double sx = x + STROKE;
        Line(sx, CAP_TOP + STROKE, sx, bottom);
        x = sx + STROKE;
    }
    return x;
}

// Signed distance to the lettering: negative inside the strokes.
double LetterDistance(P2 p)
{
    double best = 1e9;
    for (const Stroke& s : g_strokes) {
        double d = s.arc ? ArcDistance(p, s.a, s.r, s.a0, s.a1) : SegmentDistance(p, s.a, s.b);
        if (d < best)
            best = d;
    }
    return best - STROKE;
}

struct Rgba {
    double r, g, b, a;
};

constexpr double OUTLINE = 1.6; // dark rim around the letters, texels
constexpr double GLOW = 6.0;    // reach of the glow beyond the rim

// Colour of one sample at p, not premultiplied.
Rgba LogoSample(P2 p)
{
    double d = LetterDistance(p);
    if (d > OUTLINE + GLOW)
        return {0, 0, 0, 0};
    if (d > OUTLINE) {
        // The glow: a warm haze fading to nothing.
        double t = (d - OUTLINE) / GLOW;
        double a = 0.62 * (1 - t) * (1 - t) * (1 - t);
        return {1.0, 0.55, 0.18, a};
    }
    if (d > 0)
        return {0.10, 0.04, 0.02, 1};
    // Face: a vertical gradient from pale gold to deep orange, with a bevel lit from
    // the upper left along the inner edge.
    double t = Clamp01((p.y - CAP_TOP) / (BASE - CAP_TOP));
    Rgba c = {1.0, 0.97 - 0.42 * t, 0.78 - 0.68 * t, 1};
    const double h = 0.35;
    double gx = LetterDistance({p.x + h, p.y}) - LetterDistance({p.x - h, p.y});
    double gy = LetterDistance({p.x, p.y + h}) - LetterDistance({p.x, p.y - h});
    double gl = Length(gx, gy);
    if (gl > 1e-9) {
        // Outward normal (gx, gy); light comes from the upper left.
        double lit = (-gx * 0.6 - gy * 0.8) / gl;
        double edge = 1 - Smoothstep(0.0, 1.8, -d);
        double k = lit * edge * 0.45;
        if (k > 0) {
            c.r += (1 - c.r) * k, c.g += (1 - c.g) * k, c.b += (1 - c.b) * k;
        } else {
            c.r *= 1 + k, c.g *= 1 + k, c.b *= 1 + k;
        }
    }
    return c;
}

constexpr int LOGO_W = 180, LOGO_H = 64, TEX = 256;

// Returns the 180x64 picture as R, G, B, A bytes.
std::vector<uint8_t> MakeLogoPicture()
{
    g_strokes.clear();
    double width = BuildLettering(0);
    g_strokes.clear();
    BuildLettering(std::floor((LOGO_W - width) / 2));
    constexpr int SS = 8;
    std::vector<uint8_t> out((size_t)LOGO_W * LOGO_H * 4);
    for (int y = 0; y < LOGO_H; y++) {
        for (int x = 0; x < LOGO_W; x++) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < SS; sy++) {
                for (int sx = 0; sx < SS; sx++) {
                    Rgba s = LogoSample({x + (sx + 0.5) / SS, y + (sy + 0.5) / SS});
                    r += s.r * s.a, g += s.g * s.a, b += s.b * s.a, a += s.a;
                }
            }
            uint8_t* o = &out[((size_t)y * LOGO_W + x) * 4];
            if (a <= 0)
                continue;
            o[0] = ToByte(r / a), o[1] = ToByte(g / a), o[2] = ToByte(b / a);
            o[3] = ToByte(a / (SS * SS));
            if (o[3] == 0)
                o[0] = o[1] = o[2] = 0;
        }
    }
    return out;
}

std::vector<uint8_t> MakeLogoTexture(const std::vector<uint8_t>& picture)
{
    std::vector<uint8_t> out((size_t)TEX * TEX * 4, 0);
    for (int y = 0; y < LOGO_H; y++) {
        for (int x = 0; x < LOGO_W; x++) {
            const uint8_t* s = &picture[((size_t)y * LOGO_W + x) * 4];
            uint8_t* o = &out[((size_t)y * TEX + x) * 4];
            o[0] = s[2], o[1] = s[1], o[2] = s[0], o[3] = s[3]; // B, G, R, A
        }
    }
    return out;
}

// The logo over the panel as it is shown: background blue, the dark band, scaled 3x.
std::vector<uint8_t> MakePreview(const std::vector<uint8_t>& picture, int* w, int* h)
{
    constexpr int SCALE = 3, PW = 220, PH = 80;
    *w = PW * SCALE, *h = PH * SCALE;
    std::vector<uint8_t> out((size_t)(*w) * (*h) * 4);
    for (int y = 0; y < *h; y++) {
        for (int x = 0; x < *w; x++) {
            int px = x / SCALE - 16, py = y / SCALE - 8; // logo at (16, 8); the band rows 24..55
            double r = 0, g = 0x66 / 255.0, b = 0x99 / 255.0;
            if (py >= 16 && py < 48)
                r *= 0.373, g *= 0.373, b *= 0.373;
            if (px >= 0 && px < LOGO_W && py >= 0 && py < LOGO_H) {
                const uint8_t* s = &picture[((size_t)py * LOGO_W + px) * 4];
                double a = s[3] / 255.0;
                r = s[0] / 255.0 * a + r * (1 - a);
                g = s[1] / 255.0 * a + g * (1 - a);
                b = s[2] / 255.0 * a + b * (1 - a);
            }
            uint8_t* o = &out[((size_t)y * (*w) + x) * 4];
            o[0] = ToByte(r), o[1] = ToByte(g), o[2] = ToByte(b), o[3] = 255;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: imagegen DATA_DIR [PREVIEW.png]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<uint8_t> picture = MakeLogoPicture();
    bool ok = WriteFile(dir + "/galaxy_sprite.bin", MakeSprite()) &&
              WriteFile(dir + "/logo.bin", MakeLogoTexture(picture)) &&
              WritePicture(dir + "/logo.png", picture, LOGO_W, LOGO_H, true);
    if (ok && argc == 3) {
        int w = 0, h = 0;
        std::vector<uint8_t> preview = MakePreview(picture, &w, &h);
        ok = WritePicture(argv[2], preview, w, h, false);
    }
    if (!ok) {
        std::fprintf(stderr, "imagegen: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
