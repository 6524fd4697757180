#pragma once

#include <functional>
#include <string>
#include <system_error>

namespace ed25519 {

// Receives a failure of a text operation. The code may be kept: its category lives as long as
// the process.
using ErrorHandler = std::function<void(const std::error_code&)>;

inline void ignore_error(const std::error_code&) {}

enum error_value : int {
    check_decode_error = 1000,
    unexpected_data_size = 1001,
    data_is_empty = 1002,
};

// Category "base58 error". A report's category carries the detail text of that failure; one
// instance per distinct text.
class error_category final : public std::error_category {
public:
    explicit error_category(std::string text = {}) : text_(std::move(text)) {}

    const char* name() const noexcept override;
    std::string message(int value) const override;

private:
    std::string text_;
};

// Calls the handler once with the code and its text.
void report_error(const ErrorHandler& on_error, int value, std::string text = {});

} // namespace ed25519
