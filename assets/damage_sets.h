#pragma once

#include "assets/image_set.h"

namespace velgrane::assets {

// The film-damage masks (8-bit RGB PNG, grey on black), each set a heap copy made on first use
// and kept until exit.
// Dust: 200 at 128x128, 200 at 16x16, 200 at 32x32, 200 at 64x64.
const image_set& dust();
// Hairs: 200 at 128x128, 200 at 256x256, 200 at 64x64.
const image_set& hairs();
// Scratches: 50 at 256x1024, 50 at 64x128, 50 at 128x256, 50 at 128x512.
const image_set& scratches();

} // namespace velgrane::assets
