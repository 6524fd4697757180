#pragma once

#include "rx/subscription.h"

#include <vector>

namespace velgrane::benchmark {

// The store subscriptions of one widget. Cutting them first thing in the widget's destructor
// means no handler runs once the widget has begun to go.
class Subscriptions {
public:
    Subscriptions() = default;
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;
    ~Subscriptions() { cut(); }

    void add(rx::subscription s) { list_.push_back(std::move(s)); }
    void cut()
    {
        for (const auto& s : list_) {
            s.unsubscribe();
        }
        list_.clear();
    }

private:
    std::vector<rx::subscription> list_;
};

} // namespace velgrane::benchmark
