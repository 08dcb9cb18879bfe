#include "tools/tunestat/tune_dsp.h"

#include <cmath>
#include <utility>

// A high shelf of about +4 dB above 1.7 kHz and a high-pass near 38 Hz, from their
// analogue prototypes, so the 48 kHz coefficients of the recommendation come out at
// 48 kHz and the same curve at any other rate.
void KWeighting(int32_t rate, Biquad* shelf, Biquad* highPass)
{
    double w = 2 * TUNE_PI * 1681.974450955533 / rate, q = 0.7071752369554196;
    double a = std::pow(10.0, 3.999843853973347 / 40), alpha = std::sin(w) / (2 * q), c = std::cos(w);
    double sa = 2 * std::sqrt(a) * alpha;
    double a0 = (a + 1) - (a - 1) * c + sa;
    *shelf = {a * ((a + 1) + (a - 1) * c + sa) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
              a * ((a + 1) + (a - 1) * c - sa) / a0, 2 * ((a - 1) - (a + 1) * c) / a0,
              ((a + 1) - (a - 1) * c - sa) / a0};
    w = 2 * TUNE_PI * 38.13547087602444 / rate;
    q = 0.5003270373238773;
    alpha = std::sin(w) / (2 * q);
    c = std::cos(w);
    a0 = 1 + alpha;
    *highPass = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

void Fft(std::vector<std::complex<double>>* data)
{
    std::vector<std::complex<double>>& a = *data;
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * TUNE_PI / (double)len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

double Lufs(double meanSquare)
{
    return -0.691 + 10 * std::log10(meanSquare > 0 ? meanSquare : 1e-30);
}
