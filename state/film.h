#pragma once

#include "state/clut_file.h"
#include "state/value_types.h"

#include <cstdint>

namespace velgrane::states {

// Values of the kernel enum VLGR_BlendingMode.
enum class BlendingMode : std::int32_t {
    Normal = 0,
    Luminosity = 1,
    Color = 2,
    Mix = 3,
    Overlay = 4,
    Min = 5,
    Max = 6,
    Add = 7,
    Subtract = 8,
};

// Values of the kernel enum VLGR_PrintExposureModel.
enum class PrintExposureModel : std::int32_t {
    ContrastPrintModel = 100,
    NormalPrintModel = 200,
};

// A film or print stock with its LUT profile.
struct FilmProfile {
    bool include = true;
    bool enabled = true;
    bool compensate_paper = false;
    float iso_index = 0.0f;
    MappedRange opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    bool compression_enabled = true;
    MappedRange compression_impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    CLutFile profile;
};

struct FilmCompression {
    bool include = true;
    bool enabled = false;
    MappedRange impact{60.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    Cut white_point{100.0f, 50.0f, 120.0f};
    MappedRange range{30.0f, 0.0f, 100.0f, 0.0f, 0.9f};
    MappedRange color_density{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
};

// Black and white point expansion.
struct Expand {
    struct Value {
        BlendingMode mode = BlendingMode::Normal;
        float impact = 1.0f;
    };

    // Carried and written only; no pass reads it.
    struct Clipping {
        float low = 0.001f;
        float high = 0.001f;
    };

    bool include = true;
    bool enabled = true;
    bool auto_enabled = false;
    Cut blacks{0.0f, -20.0f, 30.0f};
    Cut whites{100.0f, 30.0f, 120.0f};
    Value value;
    Clipping clipping;
};

// The printer's colour head.
struct ColorHead {
    struct Blending {
        BlendingMode mode = BlendingMode::Normal;
        MappedRange opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    };

    bool include = true;
    bool enabled = false;
    MappedRange yellow{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
    MappedRange magenta{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
    MappedRange cyan{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
    MappedRange preserve_exposure{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    Blending blending;
    bool preserve_density = false;
    bool colors_gang = false;
};

struct SplitToning {
    bool enabled = false;
    MappedRange shadows{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
    MappedRange midtones{0.0f, -100.0f, 100.0f, -0.65f, 0.65f};
    MappedRange highlights{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
};

// The print stage.
struct Print {
    bool include = true;
    bool enabled = true;
    bool cineon_print_space = false;
    // The print stock: a film profile that does not compress by default.
    FilmProfile print_media{.compression_enabled = false};
    float print_density = 4.0f;
    float exposure = 0.0f;
    MappedRange tonal_contrast{0.0f, -50.0f, 50.0f, -0.5f, 0.5f};
    MappedRange color_density{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};
    MappedRange saturation{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    bool print_film_emulation = false;
    PrintExposureModel print_model = PrintExposureModel::NormalPrintModel;
    ColorHead color_head;
    SplitToning toning;
};

} // namespace velgrane::states
