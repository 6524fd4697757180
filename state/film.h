/*
 * Holds the settings of the film stock, its compression, the black and white point expansion and
 * the print stage as plain values. Print nests a second FilmProfile for its paper or print film,
 * together with the colour head and the toning. Some flags are not the user's alone: resolving the
 * profiles for a saved state overwrites them.
 */
#pragma once

#include "gpu/kernels/shared_enums.h"
#include "state/clut_file.h"
#include "state/value_types.h"

#include <cstdint>

namespace velgrane::states {

// The kernel enum VLGR_BlendingMode, under the state's names.
enum class BlendingMode : std::int32_t {
    // The numbers come from the kernel header, so a value can be handed to a kernel unchanged and
    // follows any renumbering there.
    Normal = VLGR_Normal,
    Luminosity = VLGR_Luminosity,
    Color = VLGR_Color,
    Mix = VLGR_Mix,
    Overlay = VLGR_Overlay,
    Min = VLGR_Min,
    Max = VLGR_Max,
    Add = VLGR_Add,
    Subtract = VLGR_Subtract,
};

// Values of the kernel enum VLGR_PrintExposureModel.
enum class PrintExposureModel : std::int32_t {
    // Written as literals, unlike the blending modes: a change to the kernel enum has to be
    // repeated here by hand.
    ContrastPrintModel = 100,
    NormalPrintModel = 200,
};

// A film or print stock with its LUT profile.
struct FilmProfile {
    // This struct has to stay an aggregate: Print sets one member with a designated initialiser,
    // which a constructor here would stop from compiling.
    bool include = true;
    bool enabled = true;
    // For the film of a State, resolve_print_profile sets this from the print medium's entry, not
    // from the film's record.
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
    // The bounds of blacks and whites meet at 30. Within them the black point cannot pass the
    // white point, but both can be 30, which leaves a span of zero.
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
    // Slider 50 stands for 1 here but for 0.5 in Print's tonal_contrast, so raw slider numbers are
    // not comparable between the two.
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
