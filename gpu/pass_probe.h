#pragma once

namespace velgrane {

class Filter;
class Kernel;

// Told by a filter when it starts and when it has enqueued one of its kernels, for profiling.
// None is installed by default; a filter then only reads one atomic pointer per pass.
class PassProbe {
public:
    virtual ~PassProbe();
    virtual void pass_begins(const Filter& filter, const Kernel& kernel) = 0;
    // Not called when the pass throws.
    virtual void pass_ends(const Filter& filter, const Kernel& kernel) = 0;
};

// Installs the probe (null removes it); the caller keeps it alive while it is installed.
void set_pass_probe(PassProbe* probe);
PassProbe* pass_probe();

} // namespace velgrane
