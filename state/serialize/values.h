#pragma once

// Writers of the small value types. MappedRange, RangeValue and CLutFile write no class version;
// CLutFile's version is registered all the same, and its writer ignores it.

#include "gpu/core/string_hash.h"
#include "state/clut_file.h"
#include "state/value_types.h"

#include <cereal/cereal.hpp>
#include <cereal/types/string.hpp>

#include <cstdint>

CEREAL_CLASS_VERSION(velgrane::states::Cut, 1)
CEREAL_CLASS_VERSION(velgrane::states::CLutFile, 3)

namespace velgrane::states {

// Two values written as an object of unnamed members ("value0", "value1").
template <typename T>
struct UnnamedPair {
    T first;
    T second;

    template <class Archive>
    void save(Archive& ar) const
    {
        ar(first, second);
    }
};

// Only what the user sees is written; the output range belongs to the consumer.
template <class Archive>
void save(Archive& ar, const MappedRange& range)
{
    ar(cereal::make_nvp("value", range.value), cereal::make_nvp("min", range.min),
        cereal::make_nvp("max", range.max));
}

template <class Archive>
void save(Archive& ar, const RangeValue& range)
{
    ar(cereal::make_nvp("value", range.value), cereal::make_nvp("min", range.min),
        cereal::make_nvp("max", range.max));
}

template <class Archive>
void save(Archive& ar, const Cut& cut, std::uint32_t /*version*/)
{
    ar(cereal::make_nvp("value", cut.value), cereal::make_nvp("min", cut.min),
        cereal::make_nvp("max", cut.max));
}

template <class Archive>
void save(Archive& ar, const CLutFile& lut)
{
    ar(cereal::make_nvp("id", lut.id), cereal::make_nvp("is_exist", lut.is_exist),
        cereal::make_nvp("normalize", lut.normalize), cereal::make_nvp("id_hash", lut.id_hash),
        cereal::make_nvp("local_path", lut.local_path),
        cereal::make_nvp("cache_dir_path", lut.cache_dir_path),
        cereal::make_nvp("storage_dir_path", lut.storage_dir_path),
        cereal::make_nvp("path_hash", hash::fnv1a(lut.local_path)),
        cereal::make_nvp("cache_dir_hash", hash::fnv1a(lut.cache_dir_path)),
        cereal::make_nvp("storage_dir_hash", hash::fnv1a(lut.storage_dir_path)));
}

} // namespace velgrane::states
