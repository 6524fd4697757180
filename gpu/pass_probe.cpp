/*
 * Keeps one process-wide probe pointer; the release store pairs with the acquire load, so a thread
 * that sees a probe sees it constructed.
 */
#include "gpu/pass_probe.h"

#include <atomic>

namespace velgrane {

namespace {

std::atomic<PassProbe*> installed{nullptr};

} // namespace

PassProbe::~PassProbe() = default;

void set_pass_probe(PassProbe* probe) { installed.store(probe, std::memory_order_release); }

PassProbe* pass_probe() { return installed.load(std::memory_order_acquire); }

} // namespace velgrane
