#include "network/signing/error_category.h"

#include <map>
#include <memory>
#include <mutex>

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

namespace {

// A handler may keep the code, and codes compare their categories by address, so each text's
// category is made once and never destroyed. The texts are the few fixed details of the
// decoders, so the set stays small.
const error_category& category_for(std::string text)
{
    static std::mutex mutex;
    static auto* const categories = new std::map<std::string, std::unique_ptr<error_category>>;
    std::lock_guard lock(mutex);
    auto& entry = (*categories)[text];
    if (!entry) {
        entry = std::make_unique<error_category>(std::move(text));
    }
    return *entry;
}

} // namespace

void report_error(const ErrorHandler& on_error, int value, std::string text)
{
    if (on_error) {
        on_error(std::error_code(value, category_for(std::move(text))));
    }
}

} // namespace ed25519
