#pragma once

#include <functional>
#include <list>
#include <memory>

namespace velgrane {

class TextureHolder;

namespace impl {

struct OverscanMaskImpl {
    std::shared_ptr<TextureHolder> mask;
    // A list: a reference to a stored listener stays valid while others are added.
    std::list<std::function<void()>> listeners;
};

} // namespace impl

// The film-gate mask that the overscan kernel makes and the other film kernels use, with the
// listeners to tell when a new one is ready. Setting the mask calls no one; the owner of the
// new mask calls the listeners in the order they were added.
class OverscanMask {
public:
    using Listener = std::function<void()>;

    OverscanMask();
    virtual ~OverscanMask();

    virtual void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask);
    // Empty until one is set.
    virtual const std::shared_ptr<TextureHolder>& get_overscan_mask() const;
    virtual Listener& add_overscan_mask_listener(Listener listener);
    virtual const std::list<Listener>& get_overscan_mask_listeners() const;

private:
    std::shared_ptr<impl::OverscanMaskImpl> impl_;
};

} // namespace velgrane
