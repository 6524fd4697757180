// TextureHolder::Crop, Flip and Rotate90: one copy kernel each into a new image.

#include "gpu/command.h"
#include "gpu/function.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_pool.h"

#include <cmath>
#include <cstdint>

namespace velgrane {

namespace {

using ArgumentBinder = std::function<void(CommandEncoder&)>;

// Shared tail of the three operations. It takes the destination from the pool, binds source and
// destination to slots 0 and 1, and leaves slots from 2 upwards to bind_rest. The size the
// callback returns is the destination's, so the launch follows the new image and not the source,
// which matters once cropping or turning has changed the dimensions.
std::shared_ptr<TextureHolder> copy_with(const char* kernel_name,
    const std::shared_ptr<TextureHolder>& source, const TextureDesc& desc,
    const ArgumentBinder& bind_rest)
{
    Function function(source->get_command_queue(), kernel_name, default_wait_until_completed);
    auto destination = TexturePool::instance().acquire(source->get_command_queue(), desc);
    function.execute([&](CommandEncoder& encoder) {
        encoder.set(source, 0);
        encoder.set(destination, 1);
        bind_rest(encoder);
        return size_of(destination);
    });
    return destination;
}

// Everything but the format carries over from the source, including type, access flags and label.
// The source must not be null.
TextureDesc desc_in(const std::shared_ptr<TextureHolder>& source, TextureDesc::PixelFormat format)
{
    TextureDesc desc = source->get_desc();
    desc.pixel_format = format;
    return desc;
}

// Pixels cut off one side: floor(size x fraction) in single precision, as a float so that
// oversized fractions cannot overflow an integer before they are rejected.
float cut_pixels(std::uint64_t size, float fraction)
{
    return std::floor(static_cast<float>(size) * fraction);
}

} // namespace

// With a width of 100, left and right at 0.25 cut 25 pixels each, giving origin 25 and width 50.
// At 0.5 each, 50 + 50 is not below 100 and the result is null. As the cuts are floored, a left of
// 0.001 cuts nothing, while -0.001 becomes -1 and is refused. A refused crop takes no texture and
// launches nothing.
std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source,
    float left, float right, float top, float bottom, TextureDesc::PixelFormat pixel_format)
{
    TextureDesc desc = desc_in(source, pixel_format);
    const float l = cut_pixels(desc.width, left);
    const float r = cut_pixels(desc.width, right);
    const float t = cut_pixels(desc.height, top);
    const float b = cut_pixels(desc.height, bottom);
    // Cuts that meet or cross leave no pixel; a negative cut would make the window larger than
    // the image. Both would otherwise turn into a wrapped, huge size. NaN fails every test.
    const bool valid = l >= 0.0f && r >= 0.0f && t >= 0.0f && b >= 0.0f
        && l + r < static_cast<float>(desc.width) && t + b < static_cast<float>(desc.height);
    if (!valid) {
        return nullptr;
    }
    // These casts have to follow the check, since converting NaN or an out-of-range float to an
    // integer is undefined.
    const auto origin_left = static_cast<std::int32_t>(l);
    const auto origin_top = static_cast<std::int32_t>(t);
    // Subtracts the same whole pixels that were tested, so the size cannot reach zero or wrap.
    desc.width -= static_cast<std::uint64_t>(origin_left) + static_cast<std::uint64_t>(r);
    desc.height -= static_cast<std::uint64_t>(origin_top) + static_cast<std::uint64_t>(b);
    return copy_with("kernel_crop", source, desc, [&](CommandEncoder& encoder) {
        encoder.set(origin_left, 2);
        encoder.set(origin_top, 3);
    });
}

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& source,
    float left, float right, float top, float bottom)
{
    return Crop(source, left, right, top, bottom, source->get_pixel_format());
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& source,
    FlipMode mode, TextureDesc::PixelFormat pixel_format)
{
    // The mode is split into one switch per axis: flip_vertical, 2, sends 0 to slot 2 and 1 to
    // slot 3, and flip_both sends 1 to both. flip_none still launches and yields a plain copy.
    const auto bits = static_cast<std::uint32_t>(mode);
    return copy_with("kernel_flip", source, desc_in(source, pixel_format), [&](CommandEncoder& encoder) {
        encoder.set(static_cast<std::uint32_t>(bits & 1u), 2);
        encoder.set(static_cast<std::uint32_t>((bits >> 1) & 1u), 3);
    });
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(
    const std::shared_ptr<TextureHolder>& source, FlipMode mode)
{
    return Flip(source, mode, source->get_pixel_format());
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& source,
    Rotate90Mode mode, TextureDesc::PixelFormat pixel_format)
{
    TextureDesc desc = desc_in(source, pixel_format);
    // A quarter turn in either direction exchanges the sides, so 1920 x 1080 becomes 1080 x 1920.
    // The destination is sized from this descriptor, so the swap has to come before copy_with.
    if (mode != rotate_none) {
        std::swap(desc.width, desc.height);
    }
    return copy_with("kernel_rotate90", source, desc, [&](CommandEncoder& encoder) {
        encoder.set(static_cast<std::int32_t>(mode), 2);
    });
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(
    const std::shared_ptr<TextureHolder>& source, Rotate90Mode mode)
{
    return Rotate90(source, mode, source->get_pixel_format());
}

} // namespace velgrane
