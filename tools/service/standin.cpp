/*
 * Runs an HTTP or HTTPS server on a thread of its own and passes each POST body to Impl::serve.
 * That records the request, then applies a fault armed for its method or lets ServiceState answer.
 * start sets up certificate, server, route and port in that order before it launches the thread;
 * stop wakes delayed requests, stops the server and joins. Impl's mutex guards the faults, the
 * received requests and the stopping flag, while ServiceState locks for itself.
 */
#include "tools/service/standin.h"

#include "tools/service/certificate.h"
#include "tools/service/connection_drop.h"
#include "tools/service/service_state.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace velgrane::service {
namespace {

using nlohmann::json;

// 16 * 1,048,576 = 16,777,216 bytes, used both as the library's limit and while the body is read.
constexpr std::size_t max_body_bytes = 16u << 20;

// A positive count falls with each use and a negative one never runs out; zero is never stored,
// since inject treats it as removal.
struct ArmedFault {
    Fault fault;
    int remaining;
};

std::string error_body(const Fault& fault)
{
    json error = {{"message", fault.message}};
    // A fault without a code gives an error object that lacks the member, not one holding null.
    if (fault.code) {
        error["code"] = *fault.code;
    }
    return json{{"error", std::move(error)}, {"jsonrpc", "2.0"}, {"id", nullptr}}.dump();
}

const char* fault_name(Fault::Kind kind)
{
    switch (kind) {
    case Fault::Kind::error_object:
        return "fault error";
    case Fault::Kind::malformed_json:
        return "fault malformed-json";
    case Fault::Kind::html_body:
        return "fault html";
    case Fault::Kind::http_500:
        return "fault http-500";
    case Fault::Kind::delay:
        return "fault delay";
    case Fault::Kind::drop_connection:
        return "fault drop";
    case Fault::Kind::reply:
        return "fault reply";
    }
    // Reached only by a value outside the enumerators.
    return "fault";
}

} // namespace

// Member order matters: options must exist before state is built from it, and server is destroyed
// before the certificate it was made with.
struct StandIn::Impl {
    StandInOptions options;
    ServiceState state;
    SelfSignedCertificate certificate;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    // Written by the listener thread and polled by start without the mutex, hence atomic.
    std::atomic<bool> listening_ended = false;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping_changed;
    bool stopping = false;
    std::map<std::string, ArmedFault> faults;
    std::vector<ReceivedRequest> received;

    // o has been moved from when state is initialised, so state reads options instead.
    explicit Impl(StandInOptions o)
        : options(std::move(o))
        , state(options.api_public_key, options.resolutions)
    {
    }

    // Runs on the server's worker threads with the mutex free, so the callback may be entered by
    // several requests at once.
    void log(const std::string& method, const std::string& outcome) const
    {
        if (options.log) {
            options.log((method.empty() ? std::string("(no method)") : method) + ": " + outcome);
        }
    }

    // Lookup and countdown share one lock, so parallel requests can't use a fault too often. Armed
    // for 2, it goes to 1, then to 0 and is erased; the third request finds none.
    std::optional<Fault> take_fault(const std::string& method)
    {
        const std::lock_guard lock(mutex);
        const auto it = faults.find(method);
        if (it == faults.end()) {
            return std::nullopt;
        }
        // Copied before the entry may be erased.
        Fault fault = it->second.fault;
        if (it->second.remaining > 0 && --it->second.remaining == 0) {
            faults.erase(it);
        }
        return fault;
    }

    // True when the wait ran to its end, false when the stand-in is stopping.
    bool wait(std::chrono::milliseconds delay)
    {
        std::unique_lock lock(mutex);
        // The predicate covers early wake-ups and a stop that came before the wait. wait_for
        // returns the value of stopping, hence the negation.
        return !stopping_changed.wait_for(lock, delay, [this] { return stopping; });
    }

    void serve(const httplib::Request& request, httplib::Response& response, const std::string& body)
    {
        // A body that fails to parse gives a discarded value, which is not an object, so the
        // method stays empty.
        const json envelope = json::parse(body, nullptr, false, false);
        std::string method;
        if (envelope.is_object() && envelope.contains("method") && envelope.at("method").is_string()) {
            method = envelope.at("method").get<std::string>();
        }
        {
            // Recorded before any fault applies, so dropped and failed requests can be seen in
            // received() too.
            const std::lock_guard lock(mutex);
            received.push_back({request.path, request.get_header_value("Content-Type"), body, method});
        }

        if (const auto fault = take_fault(method)) {
            log(method, fault_name(fault->kind));
            switch (fault->kind) {
            case Fault::Kind::error_object:
                response.set_content(error_body(*fault), "application/json");
                return;
            case Fault::Kind::http_500:
                response.status = 500;
                response.set_content(error_body(*fault), "application/json");
                return;
            case Fault::Kind::malformed_json:
                // The text breaks off inside an object, so the client's parser has to fail on it.
                response.set_content(R"({"id":"0","jsonrpc":"2.0","result":{"token":)", "application/json");
                return;
            case Fault::Kind::html_body:
                response.status = 502;
                response.set_content(
                    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                    "<body><h1>Bad Gateway</h1></body></html>\n",
                    "text/html");
                return;
            case Fault::Kind::reply:
                response.set_content(fault->body, "application/json");
                return;
            case Fault::Kind::drop_connection:
                drop_connection(request.local_port, request.remote_port);
                return;
            case Fault::Kind::delay:
                // After a full wait the request goes on to its normal answer; when stopping, it
                // ends without one.
                if (!wait(fault->delay)) {
                    return;
                }
                break;
            }
        }

        json reply;
        // Handled here because handle takes a parsed value and would call this one an invalid
        // request rather than a parse error.
        if (envelope.is_discarded()) {
            reply = {{"id", nullptr}, {"jsonrpc", "2.0"}, {"error", {{"code", parse_error}, {"message", "parse error"}}}};
        } else {
            reply = state.handle(envelope);
        }
        log(method, reply.contains("error") ? "error " + reply["error"].value("message", std::string()) : "ok");
        response.set_content(reply.dump(), "application/json");
    }
};

StandIn::StandIn(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A std::thread destroyed while still joinable ends the program, so the listener has to be joined
// first.
StandIn::~StandIn() { stop(); }

// Each error return lies before the thread is launched, so a failed start leaves nothing to join.
Expected<std::unique_ptr<StandIn>> StandIn::start(StandInOptions options)
{
    auto impl = std::make_unique<Impl>(std::move(options));
    if (impl->options.tls) {
        auto certificate = make_self_signed_certificate();
        if (!certificate) {
            return std::unexpected(certificate.error());
        }
        impl->certificate = std::move(*certificate);
        impl->server = std::make_unique<httplib::SSLServer>(
            impl->certificate.certificate.get(), impl->certificate.key.get());
    } else {
        impl->server = std::make_unique<httplib::Server>();
    }
    if (!impl->server->is_valid()) {
        return unexpected_error(400, "The stand-in service could not set up its server");
    }

    // The handler and the thread keep this raw pointer. It stays valid when impl moves into the
    // StandIn, because the Impl itself doesn't move.
    Impl* self = impl.get();
    // Every call of the client opens its own connection; keeping it would only hold a worker.
    self->server->set_keep_alive_max_count(1);
    self->server->set_payload_max_length(max_body_bytes);
    // The body is read here rather than by the library, which would refuse a form-encoded body
    // (the client's content type) above 8 KiB.
    self->server->Post("/v1/api",
        [self](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
            std::string body;
            reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                // Returning false tells the library to read no further.
                return body.size() <= max_body_bytes;
            });
            self->serve(request, response, body);
        });

    // Binding before the thread starts makes the port known to the caller and lets early
    // connections queue.
    self->port = self->server->bind_to_any_port("127.0.0.1");
    if (self->port <= 0) {
        return unexpected_error(400, "The stand-in service could not listen on 127.0.0.1");
    }
    self->listener = std::thread([self] {
        self->server->listen_after_bind();
        // Also ends the wait below if listening fails at once.
        self->listening_ended = true;
    });
    // A stop before the accept loop runs would not reach it; connections that come meanwhile wait
    // in the listen queue.
    while (!self->server->is_running() && !self->listening_ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The constructor is private, so make_unique can't reach it.
    return std::unique_ptr<StandIn>(new StandIn(std::move(impl)));
}

int StandIn::port() const { return impl_->port; }

std::string StandIn::url() const
{
    return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port)
        + "/v1/api";
}

const std::string& StandIn::certificate_pem() const { return impl_->certificate.pem; }

void StandIn::inject(const std::string& method, Fault fault, int times)
{
    const std::lock_guard lock(impl_->mutex);
    if (times == 0) {
        impl_->faults.erase(method);
        return;
    }
    // Replacing an entry restarts its count.
    impl_->faults[method] = ArmedFault{std::move(fault), times < 0 ? every_time : times};
}

void StandIn::clear_faults()
{
    const std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<ReceivedRequest> StandIn::received() const
{
    // Workers may append meanwhile, so the caller gets a copy.
    const std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::vector<benchmark::Hardware> StandIn::uploads() const { return impl_->state.uploads(); }

void StandIn::stop()
{
    // Makes a second call do nothing, such as the destructor's after an explicit stop.
    if (!impl_ || !impl_->listener.joinable()) {
        return;
    }
    {
        // Set under the mutex, so that a wait can't test the flag, miss the notification and then
        // sleep its full delay.
        const std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    // Comes before the join, which would otherwise last until the longest running delay is over.
    impl_->stopping_changed.notify_all();
    impl_->server->stop();
    impl_->listener.join();
}

} // namespace velgrane::service
