/*
 * Erodes a texture and blends the result over a base, in a single tiled launch where the tile fits
 * the group's shared array. The softening of the working copy tries that launch first, into a
 * pooled texture, and turns to the in-place erode_and_blend when it is refused. A refusal comes
 * before anything is launched, so the second route starts from unchanged input.
 */
#include "kernels/halation_erosion.h"

#include "gpu/function.h"
#include "gpu/kernels/line_tile.h"
#include "gpu/morph_kernel.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

namespace velgrane {

namespace {

// Items of a block along a row, each a run of VLGR_CONVOLVE2_RUN texels.
constexpr std::uint64_t runs_across = 16;

// Float4 texels of kernel_erode_blend_tile's shared array: the source under the block and the
// size around it, and the row pass over the same rows.
std::uint64_t erode_tile_texels(std::uint64_t block_rows, std::uint64_t size)
{
    const std::uint64_t width = runs_across * VLGR_CONVOLVE2_RUN;
    // The margin is size rows on both sides plus one: 16 block rows at size 3 need 16 + 6 + 1 =
    // 23.
    const std::uint64_t rows = block_rows + 2 * size + 1;
    return rows * (width + 2 * size + 1) + rows * width;
}

// Rows of a block: 16, fewer where a wide erosion's tile would not fit; 0 where none fits.
std::uint64_t erode_block_rows(std::uint64_t size)
{
    for (const std::uint64_t rows : {16u, 8u, 4u}) {
        // The margin stays whole as the block shrinks, so fewer rows save less than their share:
        // at size 3 the tile goes from 23 rows to 15, then 11.
        if (erode_tile_texels(rows, size) <= VLGR_BLUR_TILE_TEXELS) {
            return rows;
        }
    }
    return 0;
}

} // namespace

bool erode_and_blend_in_one_launch(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& base, const std::shared_ptr<TextureHolder>& destination,
    std::uint64_t size, float opacity, int blend_mode, int interpolation_mode, bool wait_until_completed,
    const std::string& library_path)
{
    const std::uint64_t block_rows = erode_block_rows(size);
    if (!source || !base || !destination || source == destination || block_rows == 0
        || source->get_width() != destination->get_width() || source->get_height() != destination->get_height()) {
        return false;
    }
    const std::uint64_t width = runs_across * VLGR_CONVOLVE2_RUN;
    // Rounded up to cover a partial last strip: if a block were 64 texels wide, 100 columns would
    // take 2 strips, or 32 items across.
    const std::uint64_t strips = (destination->get_width() + width - 1) / width;
    Function tile(command_queue, "kernel_erode_blend_tile", wait_until_completed, library_path);
    tile.execute({strips * runs_across, destination->get_height(), 1}, {runs_across, block_rows, 1},
        [&](CommandEncoder& encoder) {
            encoder.set_from(0, source, destination, static_cast<std::int32_t>(size), base, opacity,
                static_cast<std::int32_t>(blend_mode), static_cast<std::int32_t>(interpolation_mode));
        });
    return true;
}

std::shared_ptr<TextureHolder> soften_working_copy(const void* command_queue,
    const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& base, std::uint64_t size,
    float opacity, int blend_mode, int interpolation_mode, bool wait_until_completed, const std::string& library_path)
{
    if (from) {
        const auto softened = TexturePool::instance().acquire(command_queue, from->get_desc());
        if (erode_and_blend_in_one_launch(command_queue, from, base, softened, size, opacity, blend_mode,
                interpolation_mode, wait_until_completed, library_path)) {
            return softened;
        }
    }
    // Here `from` is source and destination at once, so the caller has to go on with the returned
    // texture, whichever route was taken.
    erode_and_blend(command_queue, from, base, from, size, opacity, blend_mode, interpolation_mode,
        wait_until_completed, library_path);
    return from;
}

} // namespace velgrane
