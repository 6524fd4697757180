/*
 * Assigns and sets LUT references, rehashing the id each time so that id_hash matches it.
 */
#include "state/clut_file.h"

#include "gpu/core/string_hash.h"

namespace velgrane::states {

CLutFile& CLutFile::operator=(const CLutFile& other)
{
    if (this != &other) {
        id = other.id;
        is_exist = other.is_exist;
        normalize = other.normalize;
        local_path = other.local_path;
        cache_dir_path = other.cache_dir_path;
        storage_dir_path = other.storage_dir_path;
    }
    // Outside the check above, so even self-assignment replaces an unresolved marker with the id's
    // hash.
    id_hash = hash::fnv1a(id);
    return *this;
}

void CLutFile::set(const std::string& new_id, const std::string& new_local_path)
{
    id = new_id;
    id_hash = hash::fnv1a(id);
    local_path = new_local_path;
}

} // namespace velgrane::states
