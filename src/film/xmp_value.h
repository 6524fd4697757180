#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace Exiv2 {
class Value;
}

namespace velgrane {

// Exiv2's XMP parser keeps process-wide state (its toolkit and namespace registry), so every
// call into Exiv2 in this program, from any reader or test, is made while holding this lock.
// It is recursive so that a value can be copied or released inside a locked section.
std::recursive_mutex& exiv2_mutex();

// An owned Exiv2 value. Copying, converting and releasing it take the Exiv2 lock.
class XmpValue {
public:
    // Takes ownership of the value.
    explicit XmpValue(std::unique_ptr<Exiv2::Value> value);
    // A plain XMP text value.
    static XmpValue text(const std::string& text);

    XmpValue(const XmpValue& other);
    XmpValue& operator=(const XmpValue& other);
    XmpValue(XmpValue&& other) noexcept;
    XmpValue& operator=(XmpValue&& other) noexcept;
    ~XmpValue();

    // Exiv2's type id of the value.
    int type_id() const;
    std::string to_string() const;
    // The value's own conversions of component n; 0 for text that is not a number.
    long to_long(long n = 0) const;
    float to_float(long n = 0) const;

    // For callers that need more of Exiv2's interface; they take exiv2_mutex() themselves.
    const Exiv2::Value& get() const { return *value_; }

private:
    void reset() noexcept;

    std::unique_ptr<Exiv2::Value> value_;
};

} // namespace velgrane
