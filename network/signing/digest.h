#pragma once

#include "network/signing/data.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ed25519 {

// A SHA3-256 value, made only by running a fill function on a calculator.
class Digest : public Data<32> {
public:
    class Calculator {
    public:
        // Integers of 16 and 32 bits follow the byte-order setting; the rest are fed as they are.
        using Value = std::variant<std::int8_t, std::uint8_t, std::int16_t, std::int32_t, std::string,
            std::vector<unsigned char>, Data<32>, Data<64>>;

        virtual void append(const Value& value) = 0;
        // 0 feeds integers least significant byte first, anything else most significant first.
        virtual void set_byte_order(int order) = 0;
        virtual int get_byte_order() const = 0;

    protected:
        // Never deleted through the interface.
        ~Calculator() = default;
    };

    using Fill = std::function<void(Calculator&)>;

    // Runs fill once; an exception it throws ends the construction and propagates.
    explicit Digest(const Fill& fill);
};

// Hashes the appended bytes; finish writes the result into its digest.
class CalculatorImpl final : public Digest::Calculator {
public:
    explicit CalculatorImpl(Digest& digest);
    ~CalculatorImpl();
    CalculatorImpl(const CalculatorImpl&) = delete;
    CalculatorImpl& operator=(const CalculatorImpl&) = delete;

    void append(const Value& value) override;
    void set_byte_order(int order) override { byte_order_ = order; }
    int get_byte_order() const override { return byte_order_; }

    void finish();

private:
    void feed(const unsigned char* bytes, std::size_t length);
    template <typename Integer>
    void feed_integer(Integer value);

    struct HashState;
    std::unique_ptr<HashState> state_;
    Digest& digest_;
    int byte_order_;
};

} // namespace ed25519
