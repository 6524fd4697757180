#pragma once

#include "assets/image_set.h"

namespace velgrane::assets {

// The gate frames and perforation strips of the seven film formats (8-bit RGBA PNG), six sets
// per format: the edge shapes Neat Normal, Neat Sharp and Neat Rounded (ten variants each), OFF
// (one fully transparent image) and perforation sets A (black holes) and B (white holes), ten
// strips each. Each set is a heap copy made on first use and kept until exit.

const image_set& gate_super_8mm_133_neat_normal();
const image_set& gate_super_8mm_133_neat_sharp();
const image_set& gate_super_8mm_133_neat_rounded();
const image_set& gate_super_8mm_133_empty();
const image_set& gate_super_8mm_133_perforations_a();
const image_set& gate_super_8mm_133_perforations_b();

const image_set& gate_standard_16mm_137_neat_normal();
const image_set& gate_standard_16mm_137_neat_sharp();
const image_set& gate_standard_16mm_137_neat_rounded();
const image_set& gate_standard_16mm_137_empty();
const image_set& gate_standard_16mm_137_perforations_a();
const image_set& gate_standard_16mm_137_perforations_b();

const image_set& gate_super_16mm_166_neat_normal();
const image_set& gate_super_16mm_166_neat_sharp();
const image_set& gate_super_16mm_166_neat_rounded();
const image_set& gate_super_16mm_166_empty();
const image_set& gate_super_16mm_166_perforations_a();
const image_set& gate_super_16mm_166_perforations_b();

const image_set& gate_ultra_16mm_185_neat_normal();
const image_set& gate_ultra_16mm_185_neat_sharp();
const image_set& gate_ultra_16mm_185_neat_rounded();
const image_set& gate_ultra_16mm_185_empty();
const image_set& gate_ultra_16mm_185_perforations_a();
const image_set& gate_ultra_16mm_185_perforations_b();

const image_set& gate_academy_super_35mm_137_neat_normal();
const image_set& gate_academy_super_35mm_137_neat_sharp();
const image_set& gate_academy_super_35mm_137_neat_rounded();
const image_set& gate_academy_super_35mm_137_empty();
const image_set& gate_academy_super_35mm_137_perforations_a();
const image_set& gate_academy_super_35mm_137_perforations_b();

const image_set& gate_widescreen_35mm_185_neat_normal();
const image_set& gate_widescreen_35mm_185_neat_sharp();
const image_set& gate_widescreen_35mm_185_neat_rounded();
const image_set& gate_widescreen_35mm_185_empty();
const image_set& gate_widescreen_35mm_185_perforations_a();
const image_set& gate_widescreen_35mm_185_perforations_b();

const image_set& gate_ultra_panavision_65mm_276_neat_normal();
const image_set& gate_ultra_panavision_65mm_276_neat_sharp();
const image_set& gate_ultra_panavision_65mm_276_neat_rounded();
const image_set& gate_ultra_panavision_65mm_276_empty();
const image_set& gate_ultra_panavision_65mm_276_perforations_a();
const image_set& gate_ultra_panavision_65mm_276_perforations_b();

} // namespace velgrane::assets
