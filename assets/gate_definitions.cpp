/*
 * Builds a constant catalogue of film gate formats, each tying a picture window in gate-image
 * pixels to four edge shapes, two perforation sets and an exposure offset. Each entry passes a
 * window, the image sets and the perforation data to one builder, which assembles the bundle
 * around pointers to sets it does not own. The catalogue is made on the first call and not changed
 * afterwards, so references into it hold until exit. Layers are found by their id, and a format's
 * key is the hash of its id.
 */
#include "assets/gate_definitions.h"

#include "assets/gate_sets.h"
#include "gpu/core/error.h"
#include "gpu/core/string_hash.h"

#include <stdexcept>

namespace velgrane {
namespace {

// Every layer of the catalogue carries the same sliders; only its name and id differ.
states::PatchState layer_state(const char* name, const char* id)
{
    // Fields not set here, reference_size among them, keep the defaults of PatchState.
    states::PatchState state;
    state.enabled = true;
    state.name = name;
    state.id = id;
    return state;
}

// Takes the window as edges, x before y, and lays the corners out in the field order of
// GateGeometry: top left, bottom left, bottom right, top right. For Super 8mm, x 780 to 3640 and y
// 50 to 2204 give a window of 2860 by 2154, a ratio of about 1.33.
GateGeometry geometry(float width, float height, float x0, float x1, float y0, float y1)
{
    return GateGeometry{{width, height}, {x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// Holds references only, so a temporary of this type may end with the expression that made it
// while pointers taken through it still point at the sets.
struct FormatSets {
    const assets::image_set& neat_normal;
    const assets::image_set& neat_sharp;
    const assets::image_set& neat_rounded;
    const assets::image_set& empty;
    const assets::image_set& perforations_a;
    const assets::image_set& perforations_b;
};

// The argument is pasted into six function names from gate_sets.h, so a misspelt format does not
// compile. The calls must follow the field order of FormatSets: the fields share one type, and a
// swapped pair would compile unnoticed. Expanding it runs all six functions, so building the
// catalogue makes the copies of every set.
#define VELGRANE_FORMAT_SETS(format)                                                              \
    FormatSets                                                                                    \
    {                                                                                             \
        assets::gate_##format##_neat_normal(), assets::gate_##format##_neat_sharp(),              \
            assets::gate_##format##_neat_rounded(), assets::gate_##format##_empty(),              \
            assets::gate_##format##_perforations_a(), assets::gate_##format##_perforations_b()    \
    }

struct Perforations {
    const char* name;
    const char* id;
    bool left;
    bool right;
};

OverscanBundleDefinition format(const char* id, const char* caption, float aspect, GateGeometry geometry,
                                const FormatSets& sets, Perforations perforations, float exposure_offset,
                                const char* sharp_id = "film_gate_neat_sharp")
{
    // Sets A and B share this state, so their id cannot tell them apart; only the images pointer
    // differs.
    const states::PatchState perforation = layer_state(perforations.name, perforations.id);
    return OverscanBundleDefinition{
        id,
        caption,
        {0, 1},
        aspect,
        std::move(geometry),
        {
            {layer_state("Neat Normal", "film_gate_neat_normal"), &sets.neat_normal, true, true},
            {layer_state("Neat Sharp", sharp_id), &sets.neat_sharp, true, true},
            {layer_state("Neat Rounded", "film_gate_neat_rounded"), &sets.neat_rounded, true, true},
            {layer_state("OFF", "film_gate_empty"), &sets.empty, true, true},
        },
        {perforation, &sets.perforations_a, perforations.left, perforations.right},
        {perforation, &sets.perforations_b, perforations.left, perforations.right},
        exposure_offset,
    };
}

} // namespace

const OverscanLayerDefinition& OverscanBundleDefinition::find_layer(const std::string& shape_id) const
{
    // The comparison is case-sensitive. The returned reference points into shapes, so it is valid
    // only while this bundle lives and its shapes stay unchanged.
    for (const OverscanLayerDefinition& layer : shapes)
        if (layer.state.id == shape_id)
            return layer;
    throw std::runtime_error(Error(602, error_string("Gate %s not found: ", shape_id.c_str())).message());
}

const std::vector<OverscanBundleDefinition>& gate_definitions()
{
    // A static local is initialised once even when several threads make the first call together.
    // The exposure offset is 0 for the 8mm and 16mm formats and 1 for the 35mm and 65mm ones.
    static const std::vector<OverscanBundleDefinition> definitions{
        format("film_gates_super_8mm_133", "Super 8mm 1.33:1", 1.33f, geometry(4096, 2254, 780, 3640, 50, 2204),
               VELGRANE_FORMAT_SETS(super_8mm_133),
               {"Film Perforations Super 8mm", "film_perforations_super_8mm_133", true, false}, 0.0f),
        format("film_gates_standard_16mm_137", "Standard 16mm 1.37:1", 1.37f,
               geometry(4096, 2254, 620, 3490, 50, 2204), VELGRANE_FORMAT_SETS(standard_16mm_137),
               {"Film Perforation Standard 16mm", "film_perforations_standard_16mm_137", true, true}, 0.0f),
        // This format's Neat Sharp id is spelt with a capital S, so "film_gate_neat_sharp" finds
        // no shape here.
        format("film_gates_super_16mm_166", "Super 16mm 1.66:1", 1.66f, geometry(4420, 2254, 580, 4260, 50, 2204),
               VELGRANE_FORMAT_SETS(super_16mm_166),
               {"Film Perforation Ultra 16mm", "film_perforations_standard_16mm_166", true, false}, 0.0f,
               "film_gate_neat_Sharp"),
        format("film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", 1.85f, geometry(4096, 2254, 380, 3740, 200, 2050),
               VELGRANE_FORMAT_SETS(ultra_16mm_185),
               {"Film Perforation Ultra 16mm", "film_perforations_ultra_16mm_185", false, true}, 0.0f),
        format("film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", 1.37f,
               geometry(4096, 2254, 620, 3490, 50, 2204), VELGRANE_FORMAT_SETS(academy_super_35mm_137),
               {"Film Perforations Academy Super 35mm", "film_perforations_academy_super_35mm_137", true, true},
               1.0f),
        format("film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", 1.85f,
               geometry(4096, 1654, 624, 3490, 36, 1616), VELGRANE_FORMAT_SETS(widescreen_35mm_185),
               {"Film Perforations Widescreen 35mm", "film_perforations_widescreen_35mm_185", true, true}, 1.0f),
        format("film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", 2.76f,
               geometry(8400, 2808, 590, 7800, 50, 2750), VELGRANE_FORMAT_SETS(ultra_panavision_65mm_276),
               {"Film Perforations Ultra Panavision 65mm", "film_perforations_ultra_panavision_65mm_276", true,
                true},
               1.0f),
    };
    return definitions;
}

// gate_repo uses this value as its map key, so respelling a format id changes the key it is found
// under.
std::uint64_t hash_id(const std::string& id) { return hash::fnv1a(id); }

} // namespace velgrane
