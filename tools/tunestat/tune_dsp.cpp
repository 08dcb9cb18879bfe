#include "tools/tunestat/tune_dsp.h"

#include <cmath>
#include <utility>

// A high shelf of about +4 dB above 1.7 kHz and a high-pass near 38 Hz: the analogue
// prototypes behind the recommendation's 48 kHz coefficients, through the bilinear
// transform with the frequency prewarped, so any rate gets the same curve (at 48 kHz
// the published coefficients come out to their last printed digit).
void KWeighting(int32_t rate, Biquad* shelf, Biquad* highPass)
{
    double k = std::tan(TUNE_PI * 1681.974450955533 / rate), q = 0.7071752369554196;
    double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    *shelf = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
              2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    k = std::tan(TUNE_PI * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1 + k / q + k * k;
    *highPass = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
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

double Lufs(double meanSquare) { return -0.691 + 10 * std::log10(meanSquare > 0 ? meanSquare : 1e-30); }
