/*
 * Wraps an Exiv2 value so that cloning, reading and freeing it happen under one process-wide lock.
 * Copies are deep clones, while moves only hand over the pointer. An object may be empty, for
 * instance after a move, and the conversions then return a default without taking the lock. Copy
 * assignment, move assignment and the destructor release the old value through reset().
 */
#include "src/film/xmp_value.h"

#include <exiv2/exiv2.hpp>

namespace velgrane {

std::recursive_mutex& exiv2_mutex()
{
    // Built on the first call, so static initialisers elsewhere can use it as well.
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

std::unique_ptr<Exiv2::Value> clone(const std::unique_ptr<Exiv2::Value>& value)
{
    if (!value) {
        return {};
    }
    std::lock_guard lock(exiv2_mutex());
    // release() passes the clone from Exiv2's own smart pointer to the unique_ptr.
    return std::unique_ptr<Exiv2::Value>(value->clone().release());
}

} // namespace

XmpValue::XmpValue(std::unique_ptr<Exiv2::Value> value) : value_(std::move(value)) {}

XmpValue XmpValue::text(const std::string& text)
{
    std::lock_guard lock(exiv2_mutex());
    return XmpValue(std::make_unique<Exiv2::XmpTextValue>(text));
}

XmpValue::XmpValue(const XmpValue& other) : value_(clone(other.value_)) {}

XmpValue& XmpValue::operator=(const XmpValue& other)
{
    if (this != &other) {
        // Cloning comes first: if it throws, the old value is still in place.
        auto copy = clone(other.value_);
        reset();
        value_ = std::move(copy);
    }
    return *this;
}

XmpValue::XmpValue(XmpValue&& other) noexcept = default;

XmpValue& XmpValue::operator=(XmpValue&& other) noexcept
{
    if (this != &other) {
        // Assigning over a live value_ would free it outside the lock, so it is emptied first.
        reset();
        value_ = std::move(other.value_);
    }
    return *this;
}

XmpValue::~XmpValue() { reset(); }

void XmpValue::reset() noexcept
{
    if (value_) {
        std::lock_guard lock(exiv2_mutex());
        value_.reset();
    }
}

int XmpValue::type_id() const
{
    if (!value_) {
        return Exiv2::invalidTypeId;
    }
    std::lock_guard lock(exiv2_mutex());
    return static_cast<int>(value_->typeId());
}

std::string XmpValue::to_string() const
{
    if (!value_) {
        return {};
    }
    std::lock_guard lock(exiv2_mutex());
    return value_->toString();
}

long XmpValue::to_long(long n) const
{
    if (!value_) {
        return 0;
    }
    std::lock_guard lock(exiv2_mutex());
    return value_->toLong(n);
}

float XmpValue::to_float(long n) const
{
    if (!value_) {
        return 0.0f;
    }
    std::lock_guard lock(exiv2_mutex());
    return value_->toFloat(n);
}

} // namespace velgrane
