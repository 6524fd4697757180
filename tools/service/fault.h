#pragma once

#include "gpu/core/error.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velgrane::service {

// What the stand-in does instead of answering a method normally.
struct Fault {
    enum class Kind {
        error_object,    // {"error":{"code":code,"message":message}}, without "code" when it has none
        malformed_json,  // a reply cut off in the middle of its JSON
        html_body,       // an HTML error page
        http_500,        // status 500 with an error object as body
        delay,           // waits, then answers normally
        drop_connection, // closes the connection without a byte of reply
        reply,           // the given body, as it is, with status 200
    };

    Kind kind = Kind::error_object;
    std::optional<int> code;
    std::string message;
    std::chrono::milliseconds delay{0};
    std::string body;

    static Fault error(int code, std::string message);
    static Fault error_without_code(std::string message);
    static Fault malformed_json();
    static Fault html_body();
    static Fault http_500(int code, std::string message);
    static Fault delay_for(std::chrono::milliseconds delay);
    static Fault drop_connection();
    static Fault reply(std::string body);
};

// Reads "METHOD:KIND[:ARGUMENTS]" as the program's --fault option takes it:
//   error:CODE:MESSAGE   error-no-code:MESSAGE   malformed-json   html   http-500:CODE:MESSAGE
//   delay:MILLISECONDS   drop   reply:BODY
// A message or body is the rest of the text and may hold ':'. The method must be one the
// stand-in answers.
Expected<std::pair<std::string, Fault>> parse_fault(std::string_view text);

} // namespace velgrane::service
