/*
 * Runs the base stage and then the post stage as one filter chain. A state update goes to both
 * stages, while a new source goes to the chain itself and to the post stage, whose output blend
 * needs the frame as it was before the base stage.
 */
#include "engine/film_filter.h"

#include "engine/base_filter.h"
#include "engine/post_filter.h"

namespace velgrane::processor {

Film::Film(const void* command_queue, const State& state, bool flag,
    std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<TextureHolder> mask, bool wait_until_completed, std::string library_path)
    : Filter(command_queue, source, destination, wait_until_completed, library_path),
      base_(std::make_shared<Base>(command_queue, state, flag, source, destination,
          wait_until_completed, library_path)),
      post_(std::make_shared<Post>(command_queue, state, source, source, destination,
          wait_until_completed, library_path))
{
    name = "Film Filter";
    add(base_, true, true);
    add(post_, true, true);
    base_->set_mask(mask);
    // The post stage's constructor does not apply the state's enabled switches, so this call sets
    // them before the first run.
    update(state);
}

Film::~Film()
{
    post_.reset();
    base_.reset();
}

void Film::update(const State& state)
{
    base_->update(state);
    post_->update(state);
}

void Film::set_source(const std::shared_ptr<TextureHolder>& source)
{
    Filter::set_source(source);
    post_->set_unprocessed_source(source);
}

} // namespace velgrane::processor
