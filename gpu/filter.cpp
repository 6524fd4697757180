/*
 * Runs an ordered chain of kernels and nested filters over an image. Calls to add append items to
 * the shared impl state, and the process overloads end in process(bool), which hands each enabled
 * item the previous one's output and a target it picks. Without emplace the targets alternate
 * between two intermediate textures; with it they are the destination, or the source when there is
 * no destination. A source has to be set first, else a run does nothing.
 */
#include "gpu/filter.h"

#include "gpu/kernel.h"
#include "gpu/pass_probe.h"
#include "gpu/texture_holder.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace velgrane {

namespace {

std::string class_name_of_filter()
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(Filter).name(), nullptr, nullptr, &status);
    // The demangler returns a malloc'd buffer, so the text is copied out before the free below. If
    // demangling fails the mangled name is used.
    std::string name = status == 0 && demangled ? demangled : typeid(Filter).name();
    std::free(demangled);
    return name;
}

} // namespace

Filter::Filter(const void* command_queue, std::shared_ptr<TextureHolder> source,
    std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
    std::string library_path)
    : impl_(std::make_shared<impl::FilterImlp>())
{
    impl_->command_queue = command_queue;
    impl_->source = std::move(source);
    impl_->destination = std::move(destination);
    impl_->wait_until_completed = wait_until_completed;
    impl_->library_path = std::move(library_path);
}

Filter::~Filter() = default;

Filter& Filter::process() { return process(false); }

Filter& Filter::process(const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination, bool emplace)
{
    // Both textures stay set after the run, so a later process() works on them again.
    set_source(source);
    set_destination(destination);
    return process(emplace);
}

const std::shared_ptr<TextureHolder>& Filter::get_source() const { return impl_->source; }

const std::shared_ptr<TextureHolder>& Filter::get_destination() const
{
    return impl_->destination;
}

void Filter::set_source(const std::shared_ptr<TextureHolder>& source) { impl_->source = source; }

void Filter::set_destination(const std::shared_ptr<TextureHolder>& destination)
{
    impl_->destination = destination;
}

// The emplace flag is stored here too, but process(bool) passes it on only for sub-filter items.
Filter& Filter::add(const std::shared_ptr<Kernel>& kernel, bool enabled, bool emplace)
{
    impl_->items.push_back(std::make_shared<impl::Item>(impl::Item{kernel, {}, enabled, emplace}));
    return *this;
}

Filter& Filter::add(const std::shared_ptr<Filter>& filter, bool enabled, bool emplace)
{
    impl_->items.push_back(std::make_shared<impl::Item>(impl::Item{{}, filter, enabled, emplace}));
    return *this;
}

bool Filter::set_enabled(int index, bool enabled)
{
    if (index < 0 || static_cast<std::size_t>(index) >= impl_->items.size()) {
        return false;
    }
    impl_->items[static_cast<std::size_t>(index)]->enabled = enabled;
    return true;
}

bool Filter::set_enabled(const std::shared_ptr<Kernel>& kernel, bool enabled)
{
    // For a kernel not in the chain index_of gives -1, which the range check turns into false.
    return set_enabled(index_of(kernel), enabled);
}

int Filter::index_of(const std::shared_ptr<Kernel>& kernel) const
{
    // Sub-filter items hold an empty kernel pointer, so a null argument would otherwise match the
    // first of them.
    if (!kernel) {
        return -1;
    }
    for (std::size_t i = 0; i < impl_->items.size(); ++i) {
        if (impl_->items[i]->kernel == kernel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const void* Filter::get_command_queue() const { return impl_->command_queue; }

std::string Filter::get_name() const
{
    if (!name.empty()) {
        return name;
    }
    // Worked out once and kept. The typeid names Filter itself, so an unnamed derived filter gets
    // this name as well.
    static const std::string class_name = class_name_of_filter();
    return class_name;
}

std::shared_ptr<TextureHolder> Filter::make_intermediate(const TextureDesc& desc, const char* which)
{
    TextureDesc intermediate = desc;
    intermediate.label = "Filter[" + get_name() + "] " + which + " texture";
    return TextureHolder::Make(impl_->command_queue, intermediate);
}

void Filter::copy(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to)
{
    PassKernel(impl_->command_queue, from, to, impl_->wait_until_completed, impl_->library_path)
        .process();
}

const std::vector<std::shared_ptr<impl::Item>>& Filter::items() const { return impl_->items; }

Filter& Filter::process(bool emplace)
{
    auto& p = *impl_;
    const auto source = p.source;
    const auto destination = p.destination;
    if (!source) {
        return *this;
    }
    if (p.items.empty()) {
        if (destination && destination != source) {
            copy(source, destination);
        }
        return *this;
    }

    // The chain runs at the smaller of the two sizes; the final copy rescales. Intermediates are
    // never touched by the host, hence no access bits.
    TextureDesc desc = destination ? destination->get_desc() : source->get_desc();
    // At equal lengths the destination's descriptor is kept.
    if (!emplace && destination && source->get_length() < destination->get_length()) {
        desc = source->get_desc();
    }
    desc.mem_flags = 8;

    auto& intermediates = p.intermediates;
    if (emplace) {
        // Both slots hold one texture, so from the second pass on a kernel reads and writes the
        // same image and has to support that.
        intermediates[0] = intermediates[1] = destination ? destination : source;
    } else if (!intermediates[0] || intermediates[0]->get_desc() != desc) {
        intermediates[0] = make_intermediate(desc, "ping");
    }

    const bool same_shape = destination && source->get_desc() == destination->get_desc();
    auto current = source;
    std::size_t ran = 0;
    bool result_pending = true;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const auto item = p.items[i];
        if (!item->enabled) {
            continue;
        }
        // Counts the passes that ran, not the items, so a disabled item does not upset the
        // alternation: passes 0, 1 and 2 take ping, pong and ping.
        auto target = intermediates[ran % 2];
        // The last pass writes straight to the destination only if no item was skipped and the
        // descriptors match. Three enabled items go source to ping, ping to pong, pong to
        // destination; with one disabled, the second pass's result is copied over after the loop.
        if (i + 1 == p.items.size() && p.items.size() == ran + 1 && same_shape) {
            target = destination;
            result_pending = false;
        } else if (!target || (!emplace && target->get_desc() != desc)) {
            target = make_intermediate(desc, "pong");
            intermediates[1] = target;
        }
        if (item->kernel) {
            // Only kernels are reported here; a sub-filter reports its own in its own run.
            PassProbe* const probe = pass_probe();
            if (probe) {
                probe->pass_begins(*this, *item->kernel);
            }
            item->kernel->process(current, target);
            if (probe) {
                probe->pass_ends(*this, *item->kernel);
            }
        } else if (item->filter) {
            item->filter->process(current, target, item->emplace);
        }
        current = target;
        ++ran;
    }

    // In place, the result is already in the destination once a pass has run. With every item
    // disabled, current is still the source, so the copy is made even in place.
    if (!(emplace && ran > 0) && destination && result_pending) {
        copy(current, destination);
    }
    // Lets go of the intermediates or, in place, of the extra references to the destination or
    // source.
    intermediates[0].reset();
    intermediates[1].reset();
    return *this;
}

} // namespace velgrane
