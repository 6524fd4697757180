#pragma once

#include "platform/preferences.h"
#include "platform/user_holder.h"
#include "src/camera/profile_storage.h"
#include "src/film/profile_storage.h"

#include <memory>

namespace velgrane::platform {

// The front of a user container: the folder root + "/velgrane/" + container name with its
// preference store. Flag bits: 2 preferences read-only, 4 film and print databases read-only,
// 8 camera database read-only; other bits are ignored.
class UserHolder : public std::enable_shared_from_this<UserHolder> {
public:
    static constexpr int preferences_read_only = 2;
    static constexpr int film_databases_read_only = 4;
    static constexpr int camera_database_read_only = 8;

    // Throws std::invalid_argument for a container name that is not one folder name (empty,
    // "." or "..", holding "/"), std::runtime_error when the user has no home folder.
    UserHolder(const std::string& container_name, int flags);
    virtual ~UserHolder();

    virtual const std::string& get_container_name() const;
    virtual const std::string& get_user_id() const;
    virtual const std::string& get_user_name() const;
    // Without a trailing "/".
    virtual const std::string& get_container_path() const;
    virtual const std::string& get_preferences_path() const;
    virtual Expected<nlohmann::json> get(const std::string& key) const;
    // 604 "Preference db is read only" with flag 2, the file untouched.
    virtual Error set_value(const nlohmann::json& value, const std::string& key);
    virtual Error reload();

    // Secrets (the access token, the client identity) in the per-user protected form; see
    // winos::UserHolder.
    Expected<std::optional<std::string>> get_protected(const std::string& key) const;
    Error set_protected(const std::string& secret, const std::string& key);
    Expected<std::string> get_or_create_protected(const std::string& key,
                                                  const std::function<Expected<std::string>()>& make);
    Expected<std::string> get_or_replace_protected(const std::string& key,
                                                   const std::function<Expected<std::string>()>& make,
                                                   std::string& replaced_because);

    int get_flags() const noexcept { return flags_; }

private:
    int flags_;
    std::shared_ptr<impl::UserHolder> impl_;
};

// A user container with its profile databases.
class User : public UserHolder {
public:
    // A writable film or print database refreshes itself against the LUT files while it is
    // built; the reader fills missing expand values then (by default from the mlut files).
    User(const std::string& container_name, int flags);
    User(const std::string& container_name, int flags, std::shared_ptr<const film::LutAttributeReader> lut_reader);
    ~User() override;

    // relative: only the folder's own part ("/LUTs/camera"); else below the container folder.
    virtual std::string get_camera_lut_folder(bool relative) const;
    virtual std::string get_camera_lut_cache_folder() const;
    virtual std::string get_film_lut_folder(bool relative) const;
    virtual std::string get_film_lut_cache_folder() const;
    virtual std::string get_print_lut_folder(bool relative) const;
    virtual std::string get_print_lut_cache_folder() const;

    const std::shared_ptr<camera::ProfileStorage>& get_camera_storage() const noexcept { return camera_; }
    const std::shared_ptr<film::ProfileStorage>& get_film_storage() const noexcept { return film_; }

private:
    void create_storages(const std::shared_ptr<const film::LutAttributeReader>& lut_reader);

    // Declared so that they are released camera first, then print, then film.
    std::shared_ptr<film::ProfileStorage> film_;
    std::shared_ptr<print::ProfileStorage> print_;
    std::shared_ptr<camera::ProfileStorage> camera_;
};

} // namespace velgrane::platform
