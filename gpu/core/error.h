#pragma once

#include <expected>
#include <string>
#include <system_error>

namespace velgrane {

// The system's own error category: every Error carries a code of it.
class ErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
    // A code equals a plain condition value when the numbers match, whatever the category.
    bool equivalent(int value, const std::error_condition& condition) const noexcept override;
    bool equivalent(const std::error_code& code, int value) const noexcept override;

    static const ErrorCategory& instance();
};

std::error_code make_error_code(int value);

// Result value of every operation that can fail without throwing. Success is code 0 with an
// empty message; the object tests true when it holds an error.
class Error {
public:
    Error();
    Error(std::error_code code, std::string message);
    Error(int code, std::string message = {});

    const std::error_code& code() const noexcept { return code_; }
    int value() const noexcept { return code_.value(); }
    // The stored text, or the category's text for the code when none was stored.
    std::string message() const;

    explicit operator bool() const noexcept { return code_.value() != 0; }

    friend bool operator==(const Error& a, const Error& b) noexcept
    {
        return a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    std::error_code code_;
    std::string message_;
};

Error make_error(std::error_code code, std::string message);
Error make_error(int code, std::string message);

template <typename T>
using Expected = std::expected<T, Error>;

inline std::unexpected<Error> unexpected_error(int code, std::string message)
{
    return std::unexpected<Error>(Error(code, std::move(message)));
}

// printf-style message builders: at most 1023 characters of formatted text are kept.
// error_string prefixes "Velgrane error: ", plain_error_string does not.
std::string error_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string plain_error_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

// access(2) on the UTF-8 path with mode 0 (exists), 4 (read) or 6 (read and write);
// 605 naming the path when access is refused.
Error check_file_access(const std::string& path, int mode);

// Creates the folder and its parents; an existing folder is success. Failure is 400 with the
// system's text.
Error create_directories(const std::string& path);

} // namespace velgrane
