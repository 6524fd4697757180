/*
 * Computes SHA3-256 by streaming typed values into an OpenSSL context. The Digest constructor
 * binds a calculator to itself, lets the caller's function append values, then finishes the hash
 * into its own bytes. Values are fed without type tags or lengths, so their order, integer width
 * and byte order determine the result.
 */
#include "network/signing/digest.h"

#include <openssl/evp.h>

#include <bit>
#include <stdexcept>
#include <type_traits>

namespace ed25519 {

struct CalculatorImpl::HashState {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~HashState() { EVP_MD_CTX_free(context); }
};

Digest::Digest(const Fill& fill)
{
    // The calculator lives only for this constructor, so fill must not keep the reference it
    // receives.
    CalculatorImpl calculator(*this);
    fill(calculator);
    calculator.finish();
}

// Integers start in the machine's own byte order; a fill function that needs the same digest on
// every platform must set the order itself.
CalculatorImpl::CalculatorImpl(Digest& digest)
    : state_(std::make_unique<HashState>())
    , digest_(digest)
    , byte_order_(std::endian::native == std::endian::little ? 0 : 1)
{
    digest_.fill(0);
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha3_256(), nullptr) != 1) {
        throw std::runtime_error("the SHA3-256 engine could not be started");
    }
}

// Defined here because unique_ptr needs the complete HashState to delete it.
CalculatorImpl::~CalculatorImpl() = default;

void CalculatorImpl::finish()
{
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest_.data(), &length) != 1 || length != digest_.size()) {
        digest_.fill(0);
        throw std::runtime_error("the SHA3-256 engine failed");
    }
}

void CalculatorImpl::feed(const unsigned char* bytes, std::size_t length)
{
    if (length != 0 && EVP_DigestUpdate(state_->context, bytes, length) != 1) {
        throw std::runtime_error("the SHA3-256 engine failed");
    }
}

template <typename Integer>
void CalculatorImpl::feed_integer(Integer value)
{
    using Unsigned = std::make_unsigned_t<Integer>;
    // Shifting unsigned bits gives defined bytes for negatives: the 16-bit value -2 is 0xFFFE, fed
    // as FE FF in order 0 and FF FE otherwise.
    const auto bits = static_cast<Unsigned>(value);
    unsigned char bytes[sizeof(Integer)];
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        const std::size_t shift = byte_order_ == 0 ? i : sizeof(Integer) - 1 - i;
        bytes[i] = static_cast<unsigned char>(bits >> (8 * shift));
    }
    feed(bytes, sizeof bytes);
}

void CalculatorImpl::append(const Value& value)
{
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::uint8_t>) {
                const auto byte = static_cast<unsigned char>(v);
                feed(&byte, 1);
            } else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t>) {
                feed_integer(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // No length or terminator is fed, so "ab" followed by "c" hashes like "abc".
                feed(reinterpret_cast<const unsigned char*>(v.data()), v.size());
            } else {
                feed(v.data(), v.size());
            }
        },
        value);
}

} // namespace ed25519
