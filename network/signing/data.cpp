/*
 * Backs the text form of fixed-size byte blocks with checked Base58. Decoding writes to the
 * caller's bytes only after both the check and the size have passed.
 */
#include "network/signing/data.h"

#include "network/signing/base58.h"

#include <algorithm>

namespace ed25519::detail {

std::string encode_data(std::span<const unsigned char> bytes) { return base58::encode_check(bytes); }

bool decode_data(std::string_view text, std::span<unsigned char> bytes, const ErrorHandler& on_error)
{
    const auto decoded = base58::decode_check(text);
    if (!decoded) {
        report_error(on_error, check_decode_error);
        return false;
    }
    // The CRC does not fix a length: a valid 32-byte text meant for a 64-byte block is refused
    // here.
    if (decoded->size() != bytes.size()) {
        report_error(on_error, unexpected_data_size,
            "size of decoded vector is not equal to expected size: " + std::to_string(decoded->size()) + " <> "
                + std::to_string(bytes.size()));
        return false;
    }
    std::copy(decoded->begin(), decoded->end(), bytes.begin());
    return true;
}

bool validate_data(std::span<const unsigned char> bytes)
{
    // Tests only that the bytes survive the text form, not what they mean; a zero-filled block
    // passes.
    const std::string text = encode_data(bytes);
    return !text.empty() && base58::decode_check(text).has_value();
}

} // namespace ed25519::detail
