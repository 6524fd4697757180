#pragma once

#include "network/signing/error_category.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ed25519 {

// The text form shared by keys, seeds, digests and signatures.
class Base58 {
public:
    virtual std::string encode() const = 0;
    virtual bool decode(std::string_view text, const ErrorHandler& on_error = ignore_error) = 0;
    virtual bool validate() const = 0;
    virtual ~Base58() = default;

protected:
    Base58() = default;
    Base58(const Base58&) = default;
    Base58& operator=(const Base58&) = default;
};

namespace detail {
std::string encode_data(std::span<const unsigned char> bytes);
bool decode_data(std::string_view text, std::span<unsigned char> bytes, const ErrorHandler& on_error);
bool validate_data(std::span<const unsigned char> bytes);
} // namespace detail

// N bytes, zero until filled.
template <std::size_t N>
class Data : public std::array<unsigned char, N>, public Base58 {
public:
    Data() : std::array<unsigned char, N>{} {}
    Data(const Data&) = default;
    Data& operator=(const Data&) = default;
    ~Data() override = default;

    std::string encode() const override { return detail::encode_data(bytes()); }

    // On failure the bytes stay as they were and the handler hears about it once.
    bool decode(std::string_view text, const ErrorHandler& on_error = ignore_error) override
    {
        return detail::decode_data(text, std::span<unsigned char, N>(this->data(), N), on_error);
    }

    bool validate() const override { return detail::validate_data(bytes()); }

    std::span<const unsigned char, N> bytes() const { return std::span<const unsigned char, N>(this->data(), N); }
};

template <std::size_t N>
class ProtectedData : public Data<N> {};

} // namespace ed25519
