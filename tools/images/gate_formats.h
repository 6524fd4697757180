#pragma once

#include <vector>

namespace velgrane::images {

// Rows of one sprocket hole; a hole may reach past the strip's ends, where the frame line cuts
// it and its other part shows at the opposite end.
struct HoleRows {
    int top;
    int bottom;
};

// What the gate generator needs of a film format: the gate image with its picture window and,
// when the format has strips of its own, the perforation strip with its holes.
struct GateFormat {
    const char* part;
    int width;
    int height;
    int x0, x1, y0, y1; // picture window
    int strip_width;    // 0: the format shows another format's strips
    int band_left, band_right;
    std::vector<HoleRows> holes;
};

// Holes of the 35 and 65 mm formats: 220 rows each at a pitch of 561, centred on the strip.
inline std::vector<HoleRows> pitched_holes(int height, int count)
{
    constexpr int hole = 220, pitch = 561;
    const int first = (height - ((count - 1) * pitch + hole)) / 2;
    std::vector<HoleRows> holes;
    for (int i = 0; i < count; ++i)
        holes.push_back({first + i * pitch, first + i * pitch + hole - 1});
    return holes;
}

inline const std::vector<GateFormat>& gate_formats()
{
    static const std::vector<GateFormat> formats{
        {"super_8mm_133", 4096, 2254, 780, 3640, 50, 2204, 1077, 273, 849, {{783, 1508}}},
        {"standard_16mm_137", 4096, 2254, 620, 3490, 50, 2204, 663, 99, 565, {{2081, 2254 + 191}}},
        {"super_16mm_166", 4420, 2254, 580, 4260, 50, 2204, 0, 0, 0, {}},
        {"ultra_16mm_185", 4096, 2254, 380, 3740, 200, 2050, 0, 0, 0, {}},
        {"academy_super_35mm_137", 4096, 2254, 620, 3490, 50, 2204, 791, 227, 559, pitched_holes(2254, 4)},
        {"widescreen_35mm_185", 4096, 1654, 624, 3490, 36, 1616, 790, 227, 559, pitched_holes(1654, 3)},
        {"ultra_panavision_65mm_276", 8400, 2808, 590, 7800, 50, 2750, 790, 227, 559, pitched_holes(2808, 5)},
    };
    return formats;
}

} // namespace velgrane::images
