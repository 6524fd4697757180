/*
 * Reads the channel count from the texture that the subclass supplies.
 */
#include "gpu/clut.h"

#include "gpu/texture_holder.h"

namespace velgrane {

CLut::~CLut() = default;

std::size_t CLut::get_channels() const
{
    const auto& texture = get_texture();
    return texture ? texture->get_channels() : 0;
}

} // namespace velgrane
