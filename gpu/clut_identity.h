#pragma once

#include "gpu/clut.h"
#include "gpu/function.h"

#include <cstddef>
#include <memory>
#include <string>

namespace velgrane {

namespace impl {
struct CLut3DIdentityImpl;
struct CLut2DIdentityImpl;
} // namespace impl

// Identity LUTs: every grid point i holds i / (points - 1). Each is filled by one kernel launch
// from its constructor; later work on the queue sees the identity. Creation and launch
// failures leave the constructor as exceptions.

class CLut3DIdentity : public Function, public CLut {
public:
    CLut3DIdentity(const void* command_queue, const CLut::Options& options,
        bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});
    // In default_pixel_format_3d.
    CLut3DIdentity(const void* command_queue, std::size_t lut_size,
        bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});

    const std::shared_ptr<TextureHolder>& get_texture() override;
    const std::shared_ptr<TextureHolder>& get_texture() const override;
    std::size_t get_lut_size() const override;
    Type get_lut_type() const override { return lut_3d; }

private:
    std::shared_ptr<impl::CLut3DIdentityImpl> impl_;
};

// Level L = the truncated square root of lut_size: L x L x L texels square, L x L points per
// axis (a size that is not a square keeps its value in get_lut_size).
class CLut2DIdentity : public Function, public CLut {
public:
    CLut2DIdentity(const void* command_queue, const CLut::Options& options,
        bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});
    // In default_pixel_format_2d.
    CLut2DIdentity(const void* command_queue, std::size_t lut_size,
        bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});

    const std::shared_ptr<TextureHolder>& get_texture() override;
    const std::shared_ptr<TextureHolder>& get_texture() const override;
    std::size_t get_lut_size() const override;
    Type get_lut_type() const override { return lut_2d; }

private:
    std::shared_ptr<impl::CLut2DIdentityImpl> impl_;
};

class CLut1DIdentity : public Function, public CLut {
public:
    CLut1DIdentity(const void* command_queue, std::size_t lut_size,
        bool wait_until_completed = default_wait_until_completed, const std::string& library_path = {});

    const std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
    const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
    std::size_t get_lut_size() const override { return lut_size_; }
    Type get_lut_type() const override { return lut_1d; }

private:
    std::shared_ptr<TextureHolder> texture_;
    std::size_t lut_size_;
};

} // namespace velgrane
