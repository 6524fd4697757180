#include "platform/user_holder.h"

#include "gpu/core/string_hash.h"
#include "platform/identity.h"
#include "platform/preferences.h"
#include "platform/private_files.h"
#include "platform/secret_protection.h"
#include "platform/storage/container_path.h"

#include <stdexcept>

namespace velgrane::platform::winos {
namespace {

using nlohmann::json;

json decode(const std::vector<std::uint8_t>& bytes) { return json::from_msgpack(bytes, true, true); }

Expected<std::string> open_secret(const json& value, const std::string& key)
{
    if (!value.is_string()) {
        return unexpected_error(604, "preference " + key + " is not a text");
    }
    const std::string& text = value.get_ref<const std::string&>();
    return is_protected_secret(text) ? unprotect_secret(text, key) : text;
}

} // namespace

UserHolder::UserHolder(std::string container_name, bool read_only)
    : container_name_(std::move(container_name))
    , read_only_(read_only)
{
    if (!is_valid_container_name(container_name_)) {
        throw std::invalid_argument("User container name \"" + container_name_ + "\" is not valid");
    }
    const std::string login = get_login_name();
    user_id_ = std::to_string(hash::fnv1a(login.empty() ? "unnamed person" : login));
    user_name_ = get_display_name();
    const std::string root = get_user_root_folder();
    if (root.empty()) {
        // Never fall back to the file-system root.
        throw std::runtime_error("there is no folder for user containers: set VELGRANE_USER_LOCAL or HOME");
    }
    container_path_ = root + "/velgrane/" + container_name_;
    preferences_path_ = container_path_ + "/preferences.json";
    std::lock_guard lock(preferences_mutex());
    // A folder that cannot be made is reported by the first preference access.
    (void)make_private_directories(container_path_);
}

UserHolder::~UserHolder() = default;

const std::string& UserHolder::get_container_name() const { return container_name_; }
const std::string& UserHolder::get_user_id() const { return user_id_; }
const std::string& UserHolder::get_user_name() const { return user_name_; }
const std::string& UserHolder::get_container_path() const { return container_path_; }
const std::string& UserHolder::get_preferences_path() const { return preferences_path_; }

Error UserHolder::ensure_folder() const
{
    if (!check_file_access(container_path_, 4)) {
        return {};
    }
    if (read_only_) {
        return {605, error_string("dir %s could not be created", container_path_.c_str())};
    }
    if (Error error = make_private_directories(container_path_)) {
        return {605, error_string("dir %s could not be created: %s", container_path_.c_str(),
                                  error.message().c_str())};
    }
    return {};
}

Expected<nlohmann::json> UserHolder::read_preferences() const
{
    const auto stored = read_file(preferences_path_);
    if (!stored) {
        return unexpected_error(602, error_string("file %s could not be opened or found", preferences_path_.c_str()));
    }
    if (!*stored || (*stored)->empty()) {
        return json();
    }
    const std::vector<std::uint8_t>& bytes = **stored;
    try {
        return decode(bytes);
    } catch (const json::parse_error&) {
        // An old writer turned "\r\n" into "\r\r\n". Undo that only for a file that does not
        // decode as it is, and only when the undone form decodes: MessagePack holds those bytes
        // legitimately too.
        std::vector<std::uint8_t> repaired = bytes;
        if (replace_all(repaired, "\r\r\n", "\r\n")) {
            try {
                json document = decode(repaired);
                if (!read_only_) {
                    (void)replace_file(preferences_path_, repaired);
                }
                return document;
            } catch (const json::parse_error&) {
            }
        }
        throw;
    }
}

Error UserHolder::write_preferences(const nlohmann::json& document) const
{
    if (read_only_) {
        return {604, "Preference db is read only"};
    }
    const std::vector<std::uint8_t> bytes = json::to_msgpack(document);
    if (replace_file(preferences_path_, bytes)) {
        return {602, error_string("file %s could not be opened or found", preferences_path_.c_str())};
    }
    return {};
}

Error UserHolder::access(const std::function<Error(nlohmann::json&)>& work)
{
    std::lock_guard lock(preferences_mutex());
    if (Error error = ensure_folder()) {
        return error;
    }
    const FileLock file_lock(preferences_path_ + ".lock", !read_only_);
    try {
        Expected<json> document = read_preferences();
        if (!document) {
            return document.error();
        }
        return work(*document);
    } catch (const std::exception& e) {
        return {604, e.what()};
    }
}

Expected<nlohmann::json> UserHolder::get_value(const std::string& key)
{
    json value;
    if (Error error = access([&](json& document) {
            if (document.is_object() && document.contains(key)) {
                value = document[key];
            }
            return Error();
        })) {
        return std::unexpected(error);
    }
    return value;
}

Error UserHolder::set_value(const nlohmann::json& value, const std::string& key)
{
    return access([&](json& document) {
        document[key] = value;
        return write_preferences(document);
    });
}

Error UserHolder::reload()
{
    return access([](json&) { return Error(); });
}

Expected<std::optional<std::string>> UserHolder::get_protected(const std::string& key)
{
    const Expected<json> value = get_value(key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (value->is_null()) {
        return std::optional<std::string>();
    }
    return open_secret(*value, key);
}

Error UserHolder::set_protected(const std::string& secret, const std::string& key)
{
    if (read_only_) {
        return {604, "Preference db is read only"};
    }
    const Expected<std::string> text = protect_secret(secret, key);
    if (!text) {
        return text.error();
    }
    return set_value(*text, key);
}

Expected<std::string> UserHolder::get_or_create_protected(const std::string& key,
                                                          const std::function<Expected<std::string>()>& make)
{
    Expected<std::string> secret = unexpected_error(400, "unknown");
    const Error error = access([&](json& document) {
        if (document.is_object() && document.contains(key) && !document[key].is_null()) {
            secret = open_secret(document[key], key);
            return Error();
        }
        if (read_only_) {
            return Error(604, "Preference db is read only");
        }
        secret = make();
        if (!secret) {
            return Error();
        }
        const Expected<std::string> text = protect_secret(*secret, key);
        if (!text) {
            return text.error();
        }
        document[key] = *text;
        return write_preferences(document);
    });
    if (error) {
        return std::unexpected(error);
    }
    return secret;
}

} // namespace velgrane::platform::winos
