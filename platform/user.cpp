/*
 * Puts a thin front over the container's file work and adds the profile databases on top.
 * UserHolder passes its calls to one shared impl object, and User uses the container path from
 * that object for its storages and LUT folders. The flag bits are shared out here: the preferences
 * bit goes to the impl, while the film and camera bits go to the storages. The base must therefore
 * be complete before create_storages runs.
 */
#include "platform/user.h"

#include "src/film/mlut_attribute_reader.h"

namespace velgrane::platform {

UserHolder::UserHolder(const std::string& container_name, int flags)
    : flags_(flags)
    , impl_(std::make_shared<impl::UserHolder>(container_name, (flags & preferences_read_only) != 0))
{
}

UserHolder::~UserHolder() = default;

const std::string& UserHolder::get_container_name() const { return impl_->get_container_name(); }
const std::string& UserHolder::get_user_id() const { return impl_->get_user_id(); }
const std::string& UserHolder::get_user_name() const { return impl_->get_user_name(); }
const std::string& UserHolder::get_container_path() const { return impl_->get_container_path(); }
const std::string& UserHolder::get_preferences_path() const { return impl_->get_preferences_path(); }

Expected<nlohmann::json> UserHolder::get(const std::string& key) const { return impl_->get_value(key); }

Error UserHolder::set_value(const nlohmann::json& value, const std::string& key)
{
    // Answers before the impl takes its locks or reads the file. The impl would refuse the write
    // too, but only after the read, so a damaged file would give its own error instead of this
    // one.
    if (flags_ & preferences_read_only) {
        return {604, "Preference db is read only"};
    }
    return impl_->set_value(value, key);
}

Error UserHolder::reload() { return impl_->reload(); }

Expected<std::optional<std::string>> UserHolder::get_protected(const std::string& key) const
{
    return impl_->get_protected(key);
}

Error UserHolder::set_protected(const std::string& secret, const std::string& key)
{
    return impl_->set_protected(secret, key);
}

Expected<std::string> UserHolder::get_or_create_protected(const std::string& key,
                                                          const std::function<Expected<std::string>()>& make)
{
    return impl_->get_or_create_protected(key, make);
}

Expected<std::string> UserHolder::get_or_replace_protected(const std::string& key,
                                                           const std::function<Expected<std::string>()>& make,
                                                           std::string& replaced_because)
{
    return impl_->get_or_replace_protected(key, make, replaced_because);
}

User::User(const std::string& container_name, int flags)
    : User(container_name, flags, film::mlut_attribute_reader())
{
}

User::User(const std::string& container_name, int flags, std::shared_ptr<const film::LutAttributeReader> lut_reader)
    : UserHolder(container_name, flags)
{
    // The base is built by now, so the path and flags are ready. A virtual call made from here
    // does not reach an override in a class derived from User.
    create_storages(lut_reader);
}

User::~User() = default;

void User::create_storages(const std::shared_ptr<const film::LutAttributeReader>& lut_reader)
{
    const std::string& folder = get_container_path();
    // One bit covers both film and print. With flags 6 (2 + 4), preferences, film and print are
    // read-only and the camera database stays writable.
    const bool film_read_only = (get_flags() & film_databases_read_only) != 0;
    camera_ = std::make_shared<camera::ProfileStorage>(folder, (get_flags() & camera_database_read_only) != 0);
    film_ = std::make_shared<film::ProfileStorage>(folder, film_read_only, lut_reader);
    print_ = std::make_shared<print::ProfileStorage>(folder, film_read_only, lut_reader);
}

std::string User::get_camera_lut_folder(bool relative) const
{
    // Both branches become a std::string value, so the append works on a temporary and never
    // changes the stored container path.
    return (relative ? "" : get_container_path()) + "/LUTs/camera";
}
std::string User::get_camera_lut_cache_folder() const { return get_container_path() + "/LUTs/camera/cache"; }
std::string User::get_film_lut_folder(bool relative) const
{
    return (relative ? "" : get_container_path()) + "/LUTs/film";
}
std::string User::get_film_lut_cache_folder() const { return get_container_path() + "/LUTs/film/cache"; }
std::string User::get_print_lut_folder(bool relative) const
{
    return (relative ? "" : get_container_path()) + "/LUTs/print";
}
std::string User::get_print_lut_cache_folder() const { return get_container_path() + "/LUTs/print/cache"; }

} // namespace velgrane::platform
