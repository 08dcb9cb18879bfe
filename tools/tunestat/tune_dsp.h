#pragma once
// Signal pieces the tune measures share: a direct-form biquad, the two stages of the
// BS.1770 K-weighting designed for any rate, and an in-place radix-2 FFT (the size a
// power of two).
#include <complex>
#include <cstdint>
#include <vector>

constexpr double TUNE_PI = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

void KWeighting(int32_t rate, Biquad* shelf, Biquad* highPass);
void Fft(std::vector<std::complex<double>>* data);
// BS.1770 loudness of a mean square of K-weighted samples summed over the channels.
double Lufs(double meanSquare);
