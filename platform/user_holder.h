#pragma once

#include "gpu/core/error.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velgrane::platform::winos {

// The operating system's side of a user container: its identity, its folder and its preference
// store "preferences.json", a MessagePack map read afresh at every access.
class UserHolder {
public:
    // Throws std::invalid_argument for a container name that is not one folder name, and
    // std::runtime_error when the user has no folder for containers at all.
    UserHolder(std::string container_name, bool read_only);
    virtual ~UserHolder();

    virtual const std::string& get_container_name() const;
    // The FNV-1a 64 of the login name ("unnamed person" without one), in decimal.
    virtual const std::string& get_user_id() const;
    virtual const std::string& get_user_name() const;
    virtual const std::string& get_container_path() const;
    virtual const std::string& get_preferences_path() const;
    // The value under the key, null when there is none or the document is not a map.
    virtual Expected<nlohmann::json> get_value(const std::string& key);
    virtual Error set_value(const nlohmann::json& value, const std::string& key);
    virtual Error reload();

    // A secret under the key, stored in the per-user protected form. A plain text stored by an
    // earlier version is returned as it is; no value when the key holds nothing.
    Expected<std::optional<std::string>> get_protected(const std::string& key);
    Error set_protected(const std::string& secret, const std::string& key);
    // The secret under the key, made and stored first when there is none; one access, so two
    // processes never both make one.
    Expected<std::string> get_or_create_protected(const std::string& key,
                                                  const std::function<Expected<std::string>()>& make);
    // As get_or_create_protected; a stored secret that can no longer be opened (sealed under
    // another per-user key, or altered) is replaced by a new one as well, in the same access,
    // and replaced_because then holds why the old one could not be opened.
    Expected<std::string> get_or_replace_protected(const std::string& key,
                                                   const std::function<Expected<std::string>()>& make,
                                                   std::string& replaced_because);

    bool is_read_only() const noexcept { return read_only_; }

private:
    Error ensure_folder() const;
    // A missing or empty file is a null document; one that does not decode is 604 naming the
    // file and the decoder's reason.
    Expected<nlohmann::json> read_preferences() const;
    // Keeps the original beside the file, then writes the repaired bytes over it; says so.
    void rewrite_repaired(const std::vector<std::uint8_t>& original, const std::vector<std::uint8_t>& repaired) const;
    Expected<std::string> get_or_make_protected(const std::string& key,
                                                const std::function<Expected<std::string>()>& make,
                                                std::string* replaced_because);
    Error write_preferences(const nlohmann::json& document) const;
    // Runs work on the current document under the process mutex and the file lock.
    Error access(const std::function<Error(nlohmann::json&)>& work);

    std::string container_name_;
    std::string user_id_;
    std::string user_name_;
    std::string container_path_;
    std::string preferences_path_;
    bool read_only_;
};

} // namespace velgrane::platform::winos

namespace velgrane::platform::impl {

class UserHolder : public winos::UserHolder {
public:
    using winos::UserHolder::UserHolder;
};

} // namespace velgrane::platform::impl
