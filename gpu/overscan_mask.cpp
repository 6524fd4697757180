/*
 * Stores a mask texture and a list of callbacks and hands both out, without calling a listener
 * itself.
 */
#include "gpu/overscan_mask.h"

#include "gpu/texture_holder.h"

namespace velgrane {

// The state sits behind a shared pointer, so copies of an OverscanMask see the same mask and
// listeners.
OverscanMask::OverscanMask() : impl_(std::make_shared<impl::OverscanMaskImpl>()) {}

OverscanMask::~OverscanMask() = default;

void OverscanMask::set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { impl_->mask = mask; }

const std::shared_ptr<TextureHolder>& OverscanMask::get_overscan_mask() const { return impl_->mask; }

OverscanMask::Listener& OverscanMask::add_overscan_mask_listener(Listener listener)
{
    return impl_->listeners.emplace_back(std::move(listener));
}

const std::list<OverscanMask::Listener>& OverscanMask::get_overscan_mask_listeners() const
{
    return impl_->listeners;
}

} // namespace velgrane
