/*
 * Lists every embedded set by name and entries, from the same macro list that declares their
 * symbols.
 */
#include "assets/embedded_sets.h"

#include "assets/embedded_symbols.h"

#include <vector>

namespace velgrane::assets {

// The compiler cannot check the assembler tables, so a changed struct would misread them.
static_assert(sizeof(embedded_image) == 16, "the generated tables hold two 8-byte pointers per entry");

std::span<const embedded_set> embedded_sets()
{
#define VELGRANE_LIST_SET(name) embedded_set{#name, VELGRANE_EMBEDDED_ENTRIES(name)},
    static const std::vector<embedded_set> sets{VELGRANE_EMBEDDED_SETS(VELGRANE_LIST_SET)};
#undef VELGRANE_LIST_SET
    return sets;
}

} // namespace velgrane::assets
