/*
 * Reads a fault description into a method name and a Fault, built by factories that fill only the
 * fields their kind uses. The parser takes colon-separated fields from the left, and what remains
 * after the fixed ones becomes the message or body with its own colons intact. Method names are
 * checked against the list from method_names, so a misspelt one is refused here rather than never
 * matching a request.
 */
#include "tools/service/fault.h"

#include "tools/service/service_state.h"

#include <algorithm>
#include <charconv>

namespace velgrane::service {
namespace {

// Accepts the text only if the whole of it is one number that fits the type. Empty text, "12x", "
// 5" and values out of range give nullopt; a minus sign is accepted for signed types.
template <typename Integer>
std::optional<Integer> whole_number(std::string_view text)
{
    Integer value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Splits off the text before the first ':'; the rest stays in text.
std::string_view take_field(std::string_view& text)
{
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    // "a:b:c" yields "a" and leaves "b:c". Without a colon the whole text is the field and the
    // rest becomes empty, so a further call yields an empty field.
    text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    return field;
}

} // namespace

Fault Fault::error(int code, std::string message)
{
    Fault f;
    f.kind = Kind::error_object;
    f.code = code;
    f.message = std::move(message);
    return f;
}

// Leaves code unset, which is what tells this fault from one made by error().
Fault Fault::error_without_code(std::string message)
{
    Fault f;
    f.kind = Kind::error_object;
    f.message = std::move(message);
    return f;
}

Fault Fault::malformed_json()
{
    Fault f;
    f.kind = Kind::malformed_json;
    return f;
}

Fault Fault::html_body()
{
    Fault f;
    f.kind = Kind::html_body;
    return f;
}

Fault Fault::http_500(int code, std::string message)
{
    Fault f = error(code, std::move(message));
    // error() has set the code and message; only the kind differs.
    f.kind = Kind::http_500;
    return f;
}

Fault Fault::delay_for(std::chrono::milliseconds delay)
{
    Fault f;
    f.kind = Kind::delay;
    f.delay = delay;
    return f;
}

Fault Fault::drop_connection()
{
    Fault f;
    f.kind = Kind::drop_connection;
    return f;
}

Fault Fault::reply(std::string body)
{
    Fault f;
    f.kind = Kind::reply;
    f.body = std::move(body);
    return f;
}

Expected<std::pair<std::string, Fault>> parse_fault(std::string_view text)
{
    const std::string usage = "A fault is METHOD:KIND[:ARGUMENTS]";
    std::string_view rest = text;
    const std::string method(take_field(rest));
    const auto& names = method_names();
    if (std::find(names.begin(), names.end(), method) == names.end()) {
        return unexpected_error(400, "Unknown method in fault: " + method);
    }
    const std::string_view kind = take_field(rest);
    // An empty rest cannot tell "drop" from "drop:", so the lengths are compared. With a
    // one-letter method, "m:drop" has 6 characters, equal to 1 + 1 + 4, so there are no arguments;
    // "m:drop:" has 7, so there are.
    const bool has_arguments = text.size() > method.size() + 1 + kind.size();

    auto with_method = [&](Fault fault) { return std::pair(method, std::move(fault)); };
    if (kind == "error" || kind == "http-500") {
        // For "error:-5:a:b" the code is -5 and the message "a:b". The message may be empty, as in
        // "error:5", but the code must be there.
        const auto code = whole_number<int>(take_field(rest));
        if (!code) {
            return unexpected_error(400, usage + ": " + std::string(kind) + " needs CODE:MESSAGE");
        }
        const std::string message(rest);
        return with_method(kind == "error" ? Fault::error(*code, message) : Fault::http_500(*code, message));
    }
    if (kind == "error-no-code") {
        return with_method(Fault::error_without_code(std::string(rest)));
    }
    if (kind == "reply") {
        return with_method(Fault::reply(std::string(rest)));
    }
    if (kind == "delay") {
        // The whole rest must be the number, so "delay:5:6" is refused. Zero is allowed, and the
        // sign is checked separately because the type is signed.
        const auto ms = whole_number<long long>(rest);
        if (!ms || *ms < 0) {
            return unexpected_error(400, usage + ": delay needs MILLISECONDS");
        }
        return with_method(Fault::delay_for(std::chrono::milliseconds(*ms)));
    }
    // The kinds that take arguments have all returned by this point.
    if (has_arguments) {
        return unexpected_error(400, usage + ": " + std::string(kind) + " takes no arguments");
    }
    if (kind == "malformed-json") {
        return with_method(Fault::malformed_json());
    }
    if (kind == "html") {
        return with_method(Fault::html_body());
    }
    if (kind == "drop") {
        return with_method(Fault::drop_connection());
    }
    return unexpected_error(400, usage + ": unknown kind " + std::string(kind));
}

} // namespace velgrane::service
