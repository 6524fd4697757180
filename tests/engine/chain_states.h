#pragma once

#include "state/state.h"

namespace engine_test {

// A state in which no part is included and no effect enabled: an empty film chain, from which
// each case includes what it looks at. The grain canvas is small, as in every test state.
inline velgrane::State nothing_included()
{
    velgrane::State s;
    s.grain_options.canvas_size = {128.0f, 72.0f};
    s.input.include = false;
    s.input.camera.include = false;
    s.input.ca_reduction.include = false;
    s.input.developer.include = false;
    s.film.include = false;
    s.film_compression.include = false;
    s.expand.include = false;
    s.expand.enabled = false;
    s.film.enabled = false;
    s.print_options.include = false;
    s.print_options.enabled = false;
    s.print_options.print_media.include = false;
    s.print_options.color_head.include = false;
    s.grain_options.include = false;
    s.grain_options.enabled = false;
    s.halation_options.include = false;
    s.bloom_options.include = false;
    s.vignette_options.include = false;
    s.film_damage.include = false;
    s.film_breath.include = false;
    s.overscan.include = false;
    s.gate_weave.include = false;
    s.output.include = false;
    s.output.false_colors.include = false;
    s.output.clipping_colors.include = false;
    return s;
}

} // namespace engine_test
