#pragma once

#include "gpu/command.h"

#include <memory>
#include <string>
#include <vector>

namespace velgrane {

class Kernel;
class TextureHolder;
class Filter;

namespace impl {

struct Item {
    std::shared_ptr<Kernel> kernel;  // empty for a sub-filter entry
    std::shared_ptr<Filter> filter;  // empty for a kernel entry
    bool enabled = true;
    bool emplace = false;  // a sub-filter's own run mode
};

struct FilterImlp {
    const void* command_queue = nullptr;
    std::shared_ptr<TextureHolder> source;
    std::shared_ptr<TextureHolder> destination;
    bool wait_until_completed = false;
    std::string library_path;
    std::vector<std::shared_ptr<Item>> items;
    // Ping (0) and pong (1); they exist only while a run is in progress.
    std::shared_ptr<TextureHolder> intermediates[2];
};

} // namespace impl

// An ordered chain of kernels and sub-filters from a source into a destination. Between the
// passes the image goes through two intermediates, or, in place, through the destination.
class Filter : public std::enable_shared_from_this<Filter> {
public:
    Filter(const void* command_queue, std::shared_ptr<TextureHolder> source = {},
        std::shared_ptr<TextureHolder> destination = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    virtual ~Filter();

    virtual Filter& process();
    virtual Filter& process(const std::shared_ptr<TextureHolder>& source,
        const std::shared_ptr<TextureHolder>& destination, bool emplace);
    // Runs the enabled items in order. Exceptions of the passes leave unchanged.
    virtual Filter& process(bool emplace);
    virtual const std::shared_ptr<TextureHolder>& get_source() const;
    virtual const std::shared_ptr<TextureHolder>& get_destination() const;
    virtual void set_source(const std::shared_ptr<TextureHolder>& source);
    virtual void set_destination(const std::shared_ptr<TextureHolder>& destination);

    Filter& add(const std::shared_ptr<Kernel>& kernel, bool enabled = true, bool emplace = false);
    Filter& add(const std::shared_ptr<Filter>& filter, bool enabled = true, bool emplace = false);
    // False, changing nothing, for an index outside the items or a kernel not in the chain.
    bool set_enabled(int index, bool enabled);
    bool set_enabled(const std::shared_ptr<Kernel>& kernel, bool enabled);
    // Index of the first kernel item holding this very kernel, -1 when none.
    int index_of(const std::shared_ptr<Kernel>& kernel) const;

    const void* get_command_queue() const;
    // The name, or the class name when it is empty; it appears in the intermediates' labels.
    std::string get_name() const;

protected:
    // The chain in run order, for derived filters and their inspection.
    const std::vector<std::shared_ptr<impl::Item>>& items() const;

    std::string name;

private:
    std::shared_ptr<TextureHolder> make_intermediate(const TextureDesc& desc, const char* which);
    void copy(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to);

    std::shared_ptr<impl::FilterImlp> impl_;
};

} // namespace velgrane
