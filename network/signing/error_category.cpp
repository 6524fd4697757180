#include "network/signing/error_category.h"

namespace ed25519 {

const char* error_category::name() const noexcept { return "base58 error"; }

std::string error_category::message(int value) const
{
    const char* fixed = nullptr;
    switch (value) {
    case check_decode_error:
        fixed = "base58 check string decode error";
        break;
    case unexpected_data_size:
        fixed = "unexpected data size ";
        break;
    case data_is_empty:
        fixed = "data is empty";
        break;
    default:
        return std::generic_category().message(value);
    }
    return text_.empty() ? std::string(fixed) : text_;
}

void report_error(const ErrorHandler& on_error, int value, std::string text)
{
    const error_category category(std::move(text));
    if (on_error) {
        on_error(std::error_code(value, category));
    }
}

} // namespace ed25519
