/*
 * Turns the payloads of an mlut record into LUT objects of one target type on the queue given at
 * construction. load fills the slots and get_transform reads them, so load has to come first.
 */
#include "src/film/film_profile.h"

#include "src/film/profile_lut.h"

namespace velgrane {

FilmProfile::FilmProfile(const void* command_queue, CLut::Type target_type, const StreamSpace& space,
                         std::int32_t profile_mode)
    : Command(command_queue), space_(space), profile_mode_(profile_mode), target_type_(target_type)
{
}

const std::shared_ptr<CLutTransform>& FilmProfile::get_transform(std::size_t index) const
{
    return transforms_.at(index);
}

Error FilmProfile::load(const MLutXmp& record)
{
    const auto& payloads = record.get_payloads();
    // Both limits matter: two payloads leave slots 2 and 3 empty, and a fifth payload is ignored.
    for (std::size_t i = 0; i < payloads.size() && i < slot_count; ++i) {
        Expected<std::shared_ptr<CLutTransform>> lut =
            make_profile_lut(get_command_queue(), payloads[i], target_type_, space_, profile_mode_);
        if (!lut) {
            return lut.error();
        }
        transforms_[i] = std::move(*lut);
    }
    return {};
}

} // namespace velgrane
