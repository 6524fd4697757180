/*
 * Keeps a user's preferences as one MessagePack document in a file, with no copy held between
 * calls. Each operation goes through access, which locks, reads and decodes the file, then hands
 * the document to a callback. A writer changes that document and calls write_preferences inside
 * the callback, so the read and the write fall under the same locks. Secrets travel the same way,
 * sealed before they are stored and opened after they are read.
 */
#include "platform/user_holder.h"

#include "gpu/core/string_hash.h"
#include "platform/identity.h"
#include "platform/preferences.h"
#include "platform/private_files.h"
#include "platform/secret_protection.h"
#include "platform/stale_temporaries.h"
#include "platform/storage/container_path.h"
#include "platform/warning.h"

#include <stdexcept>
#include <string_view>

namespace velgrane::platform::winos {
namespace {

using nlohmann::json;

// The first true makes bytes left over after the value an error. The second makes failures throw
// parse_error, which read_preferences relies on to start its repair.
json decode(const std::vector<std::uint8_t>& bytes) { return json::from_msgpack(bytes, true, true); }

// The decoder's reason without the library's "[json.exception.parse_error.N] " tag.
std::string parse_reason(const json::parse_error& error)
{
    // For example "[json.exception.parse_error.110] parse error at byte 5" becomes "parse error at
    // byte 5". The view points into the exception, so the result is copied out on return.
    std::string_view text = error.what();
    if (text.starts_with("[json.exception.")) {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    return std::string(text);
}

// The system's reason of a private-file failure, whose message is "path: reason".
std::string file_reason(const Error& error, const std::string& path)
{
    // Callers name the path in their own message, so it would otherwise appear twice: "/a/p.json:
    // No space left" gives "No space left". A message without that lead is returned whole.
    const std::string message = error.message();
    const std::string lead = path + ": ";
    return message.starts_with(lead) ? message.substr(lead.size()) : message;
}

Expected<std::string> open_secret(const json& value, const std::string& key, const std::string& file)
{
    if (!value.is_string()) {
        return unexpected_error(604, "preference " + key + " in " + file + " is not a text");
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (!is_protected_secret(text)) {
        return text;
    }
    // The key takes part in opening as it did in sealing, so both must be given the same one.
    auto plain = unprotect_secret(text, key);
    // Only the text gains the key and file name; the code stays 604, because get_or_make_protected
    // decides by it whether a secret may be replaced. Other errors pass through unchanged.
    if (!plain && plain.error().value() == 604) {
        return unexpected_error(604, "preference " + key + " in " + file + ": " + plain.error().message());
    }
    return plain;
}

// Keeps the bytes under a new name beside the file, never over an earlier kept copy.
Expected<std::string> keep_copy(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Tries ".before-repair", then "-2" up to "-100" behind it. With the first two names taken, n
    // = 3 yields ".before-repair-3". A real failure to create ends the search at once instead of
    // trying further names.
    for (int n = 1; n <= 100; ++n) {
        const std::string kept = path + ".before-repair" + (n == 1 ? "" : "-" + std::to_string(n));
        const Expected<bool> created = create_file_once(kept, bytes);
        if (!created) {
            return std::unexpected(created.error());
        }
        if (*created) {
            return kept;
        }
    }
    return unexpected_error(400, path + ".before-repair: every name is taken");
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
    // Accounts without a login name all get the same id, as they hash the same fallback text.
    user_id_ = std::to_string(hash::fnv1a(login.empty() ? "unnamed person" : login));
    user_name_ = get_display_name();
    const std::string root = get_user_root_folder();
    if (root.empty()) {
        // Never fall back to the file-system root.
        throw std::runtime_error("there is no folder for user containers: set VELGRANE_USER_LOCAL or HOME");
    }
    container_path_ = root + "/velgrane/" + container_name_;
    preferences_path_ = container_path_ + "/preferences.json";
    // access holds this mutex while it writes, so the cleanup below cannot run in the middle of
    // another holder's write in this process.
    std::lock_guard lock(preferences_mutex());
    // A folder that cannot be made is reported by the first preference access.
    (void)make_private_directories(container_path_);
    if (!read_only_) {
        remove_stale_temporaries(container_path_);
    }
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
    // The constructor ignored a failed attempt to make the folder. A writable holder tries again
    // at each access and so recovers once the folder can be made; a read-only one reports 605
    // without a retry.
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
        return unexpected_error(602, error_string("preference file %s could not be read: %s", preferences_path_.c_str(),
                                                  file_reason(stored.error(), preferences_path_).c_str()));
    }
    if (!*stored || (*stored)->empty()) {
        return json();
    }
    const std::vector<std::uint8_t>& bytes = **stored;
    try {
        return decode(bytes);
    } catch (const json::parse_error& strict) {
        // An old writer turned "\r\n" into "\r\r\n". Undo that only for a file that does not
        // decode as it is, and only when the undone form decodes: MessagePack holds those bytes
        // legitimately too, so the repair may also misread a file damaged otherwise, and the
        // original is kept before the repaired file replaces it.
        std::vector<std::uint8_t> repaired = bytes;
        // Each 0D 0D 0A shrinks to 0D 0A. This works on a copy, as the original bytes are still
        // needed for the kept file.
        if (replace_all(repaired, "\r\r\n", "\r\n")) {
            try {
                json document = decode(repaired);
                // A read-only holder gets the repaired document from memory and leaves the file
                // alone, so it repairs again at the next access. A failed rewrite only warns; the
                // document is returned all the same.
                if (!read_only_) {
                    rewrite_repaired(bytes, repaired);
                }
                return document;
            } catch (const json::parse_error&) {
            }
        }
        // Gives the reason of the first decode, whose byte positions fit the file on disk rather
        // than the repaired copy.
        return unexpected_error(604, "preference file " + preferences_path_ + " is damaged: " + parse_reason(strict));
    }
}

void UserHolder::rewrite_repaired(const std::vector<std::uint8_t>& original, const std::vector<std::uint8_t>& repaired) const
{
    const std::string& path = preferences_path_;
    // The copy must exist before the file is replaced. If it cannot be made, the function stops
    // here and the file keeps its only original.
    const Expected<std::string> kept = keep_copy(path, original);
    if (!kept) {
        warn("preference file " + path + " did not decode and was read repaired; it is left as it was, as its "
             + "original could not be kept: " + kept.error().message());
        return;
    }
    if (const Error error = replace_file(path, repaired)) {
        warn("preference file " + path + " did not decode and was read repaired; the repaired file could not be "
             + "written (" + file_reason(error, path) + "), the original is also kept as " + *kept);
        return;
    }
    warn("preference file " + path + " did not decode and was repaired; the original is kept as " + *kept);
}

Error UserHolder::write_preferences(const nlohmann::json& document) const
{
    // set_value has no check of its own and relies on this one.
    if (read_only_) {
        return {604, "Preference db is read only"};
    }
    // The whole document is encoded before the file is touched, so an exception here leaves the
    // stored preferences as they were.
    const std::vector<std::uint8_t> bytes = json::to_msgpack(document);
    if (const Error error = replace_file(preferences_path_, bytes)) {
        return {602, error_string("preference file %s could not be written: %s", preferences_path_.c_str(),
                                  file_reason(error, preferences_path_).c_str())};
    }
    return {};
}

Error UserHolder::access(const std::function<Error(nlohmann::json&)>& work)
{
    std::lock_guard lock(preferences_mutex());
    // The folder comes before the file lock because the lock file lies inside it.
    if (Error error = ensure_folder()) {
        return error;
    }
    const FileLock file_lock(preferences_path_ + ".lock", !read_only_);
    // Also catches what the callback throws. If the document is an array, for instance,
    // document[key] with a text key throws a type_error, which the caller receives as 604.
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
            // A missing key and a document that is not a map both leave value null, so the caller
            // cannot tell them from a stored null.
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
        // On a null document, as read from a missing or empty file, this turns it into a map
        // first. Other keys are kept, since the whole document is written back.
        document[key] = value;
        return write_preferences(document);
    });
}

Error UserHolder::reload()
{
    // With nothing cached there is nothing to refresh: the result tells whether the file can be
    // read and decoded now.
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
    return open_secret(*value, key, preferences_path_);
}

Error UserHolder::set_protected(const std::string& secret, const std::string& key)
{
    // Refused before sealing, so a read-only holder never gets as far as protect_secret.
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
    // The null pointer means that a stored secret which cannot be opened is returned as an error
    // and never replaced.
    return get_or_make_protected(key, make, nullptr);
}

Expected<std::string> UserHolder::get_or_replace_protected(const std::string& key,
                                                           const std::function<Expected<std::string>()>& make,
                                                           std::string& replaced_because)
{
    return get_or_make_protected(key, make, &replaced_because);
}

Expected<std::string> UserHolder::get_or_make_protected(const std::string& key,
                                                        const std::function<Expected<std::string>()>& make,
                                                        std::string* replaced_because)
{
    // Failures take two ways out: storage errors come back from access, while those of opening or
    // making the secret stay in this variable. Each callback path that returns no error has
    // assigned it first, so the placeholder does not reach the caller.
    Expected<std::string> secret = unexpected_error(400, "unknown");
    const Error error = access([&](json& document) {
        if (document.is_object() && document.contains(key) && !document[key].is_null()) {
            secret = open_secret(document[key], key, preferences_path_);
            // 604: the value can no longer be opened (another per-user key, or altered). Failures
            // to reach the key itself are other codes and keep the stored value.
            if (secret || secret.error().value() != 604 || replaced_because == nullptr || read_only_) {
                return Error();
            }
            *replaced_because = secret.error().message();
        }
        // Reached by a read-only holder only when nothing is stored under the key; an existing
        // secret was already answered above.
        if (read_only_) {
            return Error(604, "Preference db is read only");
        }
        // Runs with the locks held, so a slow make delays other preference accesses in this
        // process. If it fails, nothing is written and a stored value stays in place.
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
    // If sealing or writing failed, the new secret is withheld, so no caller goes on with one that
    // was not stored.
    if (error) {
        return std::unexpected(error);
    }
    return secret;
}

} // namespace velgrane::platform::winos
