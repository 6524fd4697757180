/*
 * Writes a State as JSON after looking up the LUT files its profile ids refer to. save_json works
 * on a copy: resolve_profiles fills in the film, print and camera references, the archive turns
 * the copy into text, and non-finite numbers become null before the text reaches the stream. The
 * resolvers also change settings outside the references, so calling them on a live state alters
 * more than paths.
 */
#include "state/json_writer.h"

#include "platform/storage/container_path.h"
#include "platform/user.h"
#include "src/film/builtin_print_profiles.h"
#include "state/serialize/state.h"

#include <cereal/archives/json.hpp>

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>

namespace velgrane {
namespace {

// A profile's LUT file counts only when it lies below the container and can be read.
bool is_readable(const states::CLutFile& lut)
{
    // The join yields no path when the result would leave the container. check_file_access returns
    // an error-like value, so false means readable.
    const auto path = platform::join_container_path(lut.storage_dir_path, lut.local_path);
    return path && !check_file_access(*path, 4);
}

// The archive writes NaN and infinities as bare words that no JSON parser accepts, the result
// file's own among them; outside strings they can only be such numbers.
std::string with_null_for_non_finite(const std::string& text)
{
    // The signed word needs its own entry: with "Infinity" alone, -Infinity would come out as
    // -null.
    static constexpr std::array<std::string_view, 3> words{"-Infinity", "Infinity", "NaN"};
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            out += c;
            // An escaped character is copied together with its backslash, so the quote in \" does
            // not end the string. Thus {"a":NaN,"b":"NaN"} becomes {"a":null,"b":"NaN"}.
            if (c == '\\' && i + 1 < text.size()) {
                out += text[++i];
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
            out += c;
            continue;
        }
        const auto word = std::find_if(words.begin(), words.end(),
                                       [&](std::string_view w) { return std::string_view(text).substr(i).starts_with(w); });
        if (word == words.end()) {
            out += c;
        } else {
            out += "null";
            // One less than the word's length, because the loop adds the last step: NaN found at
            // 10 sets i to 12, and reading goes on at 13.
            i += word->size() - 1;
        }
    }
    return out;
}

// The flags belong to the print medium, yet two of them land in the film section, so resolving the
// print also changes how the film is set up.
void apply_print_flags(State& state, const print::BuiltinProfileEntry& entry)
{
    state.film.compensate_paper = entry.compensate_paper;
    state.film.profile.normalize = entry.normalize;
    state.print_options.cineon_print_space = entry.cineon_print_space;
}

} // namespace

Error save_json(const State& state, Error& error, std::ostream& os, const platform::User& user)
{
    try {
        State copy = state;
        // A reference that cannot be resolved does not stop the writing.
        (void)resolve_profiles(copy, user);
        // The text is completed in memory first, so if the archive throws, nothing has been
        // written to os.
        std::ostringstream text;
        {
            // The archive closes the root object in its destructor; without this inner scope the
            // text would be read before its final brace.
            cereal::JSONOutputArchive archive(text, cereal::JSONOutputArchive::Options::Default());
            archive(cereal::make_nvp("state", copy));
        }
        os << with_null_for_non_finite(text.str());
        os.flush();
        // Tested after the flush, so a failure to write out buffered text is noticed too. Success
        // clears whatever error the caller passed in.
        error = os ? Error() : Error(400, "the state could not be written to the stream");
    } catch (const std::exception& e) {
        error = Error(400, e.what());
    }
    return error;
}

// Stops at the first error: when the film record is not found, the print and camera references
// stay as they were.
Error resolve_profiles(State& state, const platform::User& user)
{
    try {
        if (Error error = resolve_film_profile(state, state.film.profile.id, user)) {
            return error;
        }
        if (Error error = resolve_print_profile(state, state.print_options.print_media.profile.id, user)) {
            return error;
        }
        return resolve_camera_profile(state, state.input.camera.profile.id, user);
    } catch (const std::exception& e) {
        return {400, e.what()};
    }
}

Error resolve_film_profile(State& state, const std::string& id, const platform::User& user)
{
    states::CLutFile& lut = state.film.profile;
    lut.id = id;
    lut.cache_dir_path = user.get_film_lut_cache_folder();
    lut.storage_dir_path = user.get_container_path();
    const auto record = user.get_film_storage()->get(id, -1);
    if (!record) {
        return record.error();
    }
    lut.set_profile(*record);
    // Has to follow set_profile, since the check joins the container folder with the record's new
    // path.
    lut.is_exist = is_readable(lut);
    return {};
}

// An id that is not in the list is no error: the reference is marked as not existing and the flags
// stay unchanged. The built-in list must hold at least one entry, as its front is used when print
// is off.
Error resolve_print_profile(State& state, const std::string& id, const platform::User& user)
{
    states::CLutFile& lut = state.print_options.print_media.profile;
    lut.id = id;
    const std::vector<print::BuiltinProfileEntry> list = print::builtin_profile_list::instance();
    if (!state.print_options.enabled) {
        // With print off the first medium's flags apply, whatever the id.
        apply_print_flags(state, list.front());
        return {};
    }
    const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
    if (entry == list.end()) {
        lut.is_exist = false;
        return {};
    }
    if (entry->is_builtin || entry->path.empty()) {
        // A medium without a file: a fresh reference that carries only the id.
        lut = states::CLutFile();
        // Taken from the entry, not from the parameter: resolve_profiles passes this reference's
        // own id, which the assignment above has just emptied.
        lut.id = entry->id;
        lut.is_exist = false;
    } else {
        lut.cache_dir_path = user.get_print_lut_cache_folder();
        // For a medium outside the container the folder is empty, so get_path() gives the entry's
        // path alone. That is why the next check does not use is_readable, which accepts container
        // files only.
        lut.storage_dir_path = entry->stored_in_container ? user.get_container_path() : std::string();
        lut.set(entry->id, entry->path);
        lut.is_exist = !check_file_access(lut.get_path(), 4);
    }
    apply_print_flags(state, *entry);
    return {};
}

Error resolve_camera_profile(State& state, const std::string& id, const platform::User& user)
{
    states::CLutFile& lut = state.input.camera.profile;
    lut.id = id;
    // Outside camera space only the id is recorded and the call succeeds, without a lookup in the
    // camera storage.
    if (state.input.space.type != StreamSpaceType::Camera) {
        return {};
    }
    lut.cache_dir_path = user.get_camera_lut_cache_folder();
    lut.storage_dir_path = user.get_container_path();
    const auto record = user.get_camera_storage()->get(id, -1);
    if (!record) {
        return record.error();
    }
    lut.set_profile(*record);
    // Finding the record is enough to switch the stage on; whether its file can be read is
    // reported separately through is_exist.
    state.input.camera.enabled = true;
    lut.is_exist = is_readable(lut);
    // save_json resolves a copy: the state that ran keeps its compression setting.
    state.film.compression_enabled = false;
    return {};
}

} // namespace velgrane
