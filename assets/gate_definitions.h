#pragma once

#include "assets/gate_geometry.h"
#include "assets/image_set.h"
#include "state/patch_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velgrane {

// One gate edge shape or perforation set of a format. Of the state, the gate machinery reads
// `id` (shapes are found by it) and `reference_size`.
struct OverscanLayerDefinition {
    states::PatchState state;
    const assets::image_set* images; // not owned; the sets live until exit
    bool left;                       // perforation strip on the left of the frame
    bool right;                      // and on the right
};

// One film gate format.
struct OverscanBundleDefinition {
    std::string id;
    std::string caption;
    std::vector<int> tags;
    float aspect;
    GateGeometry geometry;
    std::vector<OverscanLayerDefinition> shapes; // Neat Normal, Neat Sharp, Neat Rounded, OFF
    OverscanLayerDefinition perforation_a;
    OverscanLayerDefinition perforation_b;
    float exposure_offset; // added to the overscan exposure before the gate is drawn

    // The first shape whose id is exactly shape_id; perforation sets are not searched. Throws
    // std::runtime_error with the text of error 602 "Gate <id> not found: " when none matches.
    const OverscanLayerDefinition& find_layer(const std::string& shape_id) const;
};

// The seven built-in formats in catalogue order, made on first use.
const std::vector<OverscanBundleDefinition>& gate_definitions();

// The repository key of a format id: the system's string hash.
std::uint64_t hash_id(const std::string& id);

} // namespace velgrane
