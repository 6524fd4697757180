/*
 * Implements the error value that operations return instead of throwing, its category and the
 * helpers that build its text. A plain number becomes a code of the single category object, and
 * the category supplies the wording when an error has no text of its own. The two file helpers at
 * the end report through the same type, an empty Error meaning success.
 */
#include "gpu/core/error.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace velgrane {

const char* ErrorCategory::name() const noexcept { return "Velgrane"; }

std::string ErrorCategory::message(int value) const
{
    switch (value) {
    case 0:
        return "OK";
    case 300:
        return "Not supported format";
    default:
        return "Unknown error";
    }
}

bool ErrorCategory::equivalent(int value, const std::error_condition& condition) const noexcept
{
    return value == condition.value();
}

bool ErrorCategory::equivalent(const std::error_code& code, int value) const noexcept
{
    return code.value() == value;
}

const ErrorCategory& ErrorCategory::instance()
{
    // Standard error codes compare categories by address, so all codes made here must share this
    // one object.
    static const ErrorCategory category;
    return category;
}

std::error_code make_error_code(int value) { return {value, ErrorCategory::instance()}; }

Error::Error() : code_(make_error_code(0)) {}

Error::Error(std::error_code code, std::string message) : code_(code), message_(std::move(message)) {}

Error::Error(int code, std::string message) : code_(make_error_code(code)), message_(std::move(message)) {}

std::string Error::message() const { return message_.empty() ? code_.message() : message_; }

Error make_error(std::error_code code, std::string message) { return {code, std::move(message)}; }

Error make_error(int code, std::string message) { return {code, std::move(message)}; }

namespace {

std::string format_cut(const char* format, va_list args)
{
    // Zero-filled, so a failed format still leaves a terminated string. The prefix is added after
    // the cut and does not use up this space.
    char buffer[1024] = {};
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

} // namespace

std::string error_string(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format_cut(format, args);
    va_end(args);
    return "Velgrane error: " + text;
}

std::string plain_error_string(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format_cut(format, args);
    va_end(args);
    return text;
}

Error check_file_access(const std::string& path, int mode)
{
    if (::access(path.c_str(), mode) == 0) {
        return {};
    }
    return {605, error_string("File %s could not be found or has no certain permissions", path.c_str())};
}

Error create_directories(const std::string& path)
{
    // The outcome is read from ec because the call's bool is also false for a folder that already
    // exists. Only the system's text is kept; its number is replaced by 400.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!ec) {
        return {};
    }
    return {400, ec.message()};
}

} // namespace velgrane
