#pragma once

// The device blend written out on the host: the overlay's colour with the last component of
// the opacity as its alpha, combined with the base by the mode, then mixed with the base by the
// opacity's colour components clamped to [0, 1]. In doubles, from the mode formulas.

#include <algorithm>
#include <array>

namespace velgrane::test {

using Rgba4 = std::array<double, 4>;

inline double host_lum(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// The colour with its luma moved to l, pushed back into gamut around that luma.
inline std::array<double, 3> host_set_lum(std::array<double, 3> c, double l)
{
    const double d = l - host_lum(c[0], c[1], c[2]);
    for (double& v : c) {
        v += d;
    }
    const double m = host_lum(c[0], c[1], c[2]);
    const double n = std::min({c[0], c[1], c[2]});
    const double x = std::max({c[0], c[1], c[2]});
    if (n < 0.0) {
        for (double& v : c) {
            v = m + (v - m) * m / (m - n);
        }
    }
    if (x > 1.0) {
        for (double& v : c) {
            v = m + (v - m) * (1.0 - m) / (x - m);
        }
    }
    return c;
}

// Modes: 0 normal, 1 luminosity, 2 colour, 3 mix, 4 overlay, 5 min, 6 max, 7 add, 8 subtract.
inline Rgba4 host_blend(const Rgba4& base, const Rgba4& overlay, int mode, double opacity)
{
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double a = opacity;
    const double ba = base[3];
    Rgba4 r{};
    switch (mode) {
    case 0: {
        const double alpha = a + ba * (1.0 - a);
        const double d = alpha > 0.0 ? alpha : alpha + 1.0;
        for (int c = 0; c < 3; ++c) {
            r[c] = clamp01((overlay[c] * a + base[c] * ba * (1.0 - a)) / d);
        }
        r[3] = clamp01(alpha);
        break;
    }
    case 1:
    case 2: {
        const std::array<double, 3> b{base[0], base[1], base[2]};
        const std::array<double, 3> o{overlay[0], overlay[1], overlay[2]};
        const auto l = mode == 1 ? host_set_lum(b, host_lum(o[0], o[1], o[2])) : host_set_lum(o, host_lum(b[0], b[1], b[2]));
        for (int c = 0; c < 3; ++c) {
            r[c] = base[c] * (1.0 - a) + l[c] * a;
        }
        r[3] = ba;
        break;
    }
    case 3:
        for (int c = 0; c < 4; ++c) {
            r[c] = base[c] + (overlay[c] - base[c]) * a;
        }
        break;
    case 4:
        for (int c = 0; c < 3; ++c) {
            const double b = base[c];
            const double o = overlay[c];
            r[c] = 2.0 * b < ba ? 2.0 * o * b + o * (1.0 - ba) + b * (1.0 - a)
                                : a * ba - 2.0 * (ba - b) * (a - o) + o * (1.0 - ba) + b * (1.0 - a);
        }
        r[3] = 1.0;
        break;
    case 5:
    case 6:
        for (int c = 0; c < 4; ++c) {
            const double m = mode == 5 ? std::min(overlay[c], base[c]) : std::max(overlay[c], base[c]);
            r[c] = base[c] + (m - base[c]) * a;
        }
        break;
    case 7:
    case 8:
        for (int c = 0; c < 3; ++c) {
            const double sum = mode == 7 ? base[c] + overlay[c] : base[c] - overlay[c];
            r[c] = clamp01(base[c] + (clamp01(sum) - base[c]) * a);
        }
        r[3] = 1.0;
        break;
    default: r = {overlay[0], overlay[1], overlay[2], a};
    }
    Rgba4 out{};
    for (int c = 0; c < 3; ++c) {
        out[c] = base[c] + (r[c] - base[c]) * clamp01(a);
    }
    out[3] = r[3];
    return out;
}

} // namespace velgrane::test
