/*
 * Runs a real store against a local service and records what it pushes, so that tests can wait for
 * results arriving from other threads. The fixture sets the environment before it creates the
 * store, then attaches the recorder, and takes recorder and store down in the reverse order.
 * Callbacks append to one sequence under a mutex; the fixture compares counts in that sequence
 * from before and after a push to tell a new result from an old one.
 */
#pragma once

// A store whose container handling reaches a stand-in service on loopback: the service URL and
// the client API key come through the environment as in the program.

#include "engine/benchmark_store.h"
#include "tests/network/service_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace engine_test {

using namespace std::chrono_literals;
using store_t = velgrane::benchmark::state;

// What the store pushed, in one sequence, as seen on the pushing threads: "action K/S",
// "error TITLE", "list N" (N entries) and "state".
class store_trace {
public:
    explicit store_trace(store_t& store)
    {
        subs_.push_back(store.action_subject.get_observable().subscribe([this](const store_t::action_t& a) {
            add("action " + std::to_string(a.kind) + "/" + std::to_string(a.status));
        }));
        subs_.push_back(store.error_subject.get_observable().subscribe([this](const store_t::error_t& e) {
            {
                // The payload is stored before its entry is added, so a thread woken by the entry
                // already finds the error in errors(). The inner scope releases the mutex first,
                // because add() locks it again and it is not recursive.
                std::lock_guard lock(mutex_);
                errors_.push_back(e);
            }
            add("error " + e.title);
        }));
        subs_.push_back(store.hardware_list_subject.get_observable().subscribe([this](const store_t::hardware_list_t& l) {
            {
                std::lock_guard lock(mutex_);
                lists_.push_back(l);
            }
            add("list " + std::to_string(l.size()));
        }));
        subs_.push_back(store.state_subject.get_observable().subscribe([this](const velgrane::State&) { add("state"); }));
    }
    ~store_trace()
    {
        // The callbacks hold a pointer to this object, so they are cut off before its members go.
        for (const auto& s : subs_) {
            s.unsubscribe();
        }
    }

    // Until the entry has been seen `times` times.
    bool wait_for(const std::string& entry, std::size_t times = 1, std::chrono::milliseconds timeout = 120s)
    {
        std::unique_lock lock(mutex_);
        // The count covers the whole sequence since the start or the last clear(), not just new
        // entries: if "state" was seen twice already, waiting for the next one takes times = 3.
        return changed_.wait_for(lock, timeout, [&] { return std::count(seq_.begin(), seq_.end(), entry) >= static_cast<std::ptrdiff_t>(times); });
    }
    std::vector<std::string> sequence() const
    {
        std::lock_guard lock(mutex_);
        return seq_;
    }
    std::vector<store_t::error_t> errors() const
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::vector<store_t::hardware_list_t> lists() const
    {
        std::lock_guard lock(mutex_);
        return lists_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        seq_.clear();
        errors_.clear();
        lists_.clear();
    }

private:
    void add(std::string entry)
    {
        {
            std::lock_guard lock(mutex_);
            seq_.push_back(std::move(entry));
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> seq_;
    std::vector<store_t::error_t> errors_;
    std::vector<store_t::hardware_list_t> lists_;
    std::vector<rx::subscription> subs_;
};

class ServiceStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is set before the store exists, so the values are there whenever the
        // store reads them.
        service_url.emplace("error_string", world.standin().url());
        api_key.emplace("VELGRANE_CLIENT_API_KEY", world.api_key_text());
        store = std::make_unique<store_t>();
        trace = std::make_unique<store_trace>(*store);
    }
    void TearDown() override
    {
        // The trace unsubscribes from subjects that belong to the store, so it has to go first.
        trace.reset();
        store.reset();
        rx::shutdown();
    }

    void start(std::int32_t device_index = -1) { store->run(device_index); }
    // Pushes the container and waits for the retrieval's end; true when it succeeded.
    bool open_container(const std::string& id = "bench")
    {
        // Taken before the push: a retrieval that ends quickly would otherwise be counted as old
        // and the loop would run into its deadline.
        const std::size_t done = count("action 3/2");
        const std::size_t failed = count("action 3/4");
        const std::size_t states = count("state");
        store->push_container({id, ""});
        using clock = std::chrono::steady_clock;
        // The 30 s bound only the wait for the action; the wait for the state that follows has its
        // own default timeout of 120 s.
        const auto until = clock::now() + 30s;
        while (clock::now() < until) {
            if (count("action 3/2") > done) {
                // The processing state follows the done action.
                return trace->wait_for("state", states + 1);
            }
            if (count("action 3/4") > failed) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the container handling did not end";
        return false;
    }
    std::size_t count(const std::string& entry) const
    {
        const auto seq = trace->sequence();
        return static_cast<std::size_t>(std::count(seq.begin(), seq.end(), entry));
    }

    velgrane::test::ServiceWorld world;
    std::optional<velgrane::test::ScopedEnv> service_url;
    std::optional<velgrane::test::ScopedEnv> api_key;
    std::unique_ptr<store_t> store;
    std::unique_ptr<store_trace> trace;
};

} // namespace engine_test
