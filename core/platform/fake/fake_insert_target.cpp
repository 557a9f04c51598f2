/*
 * Stands in for the foreground watcher and the paste threads, so that a test decides which window
 * is the target and when a paste ends. paste_into only records its arguments and keeps the
 * callback; finish_pastes later runs the kept callbacks on the caller's thread.
 */
#include "core/platform/fake/fake_insert_target.h"

namespace satzwerk::fake
{

Outcome FakeForegroundWatcher::start()
{
    std::lock_guard lock(mutex_);
    // A failing start also clears the mark of an earlier successful one.
    started_ = !fails_;
    if (fails_)
        return Outcome::failure("Beobachter gestört");
    return Outcome::success();
}

std::optional<WindowId> FakeForegroundWatcher::target() const
{
    std::lock_guard lock(mutex_);
    return target_;
}

void FakeForegroundWatcher::set_target(std::optional<WindowId> target)
{
    std::lock_guard lock(mutex_);
    target_ = target;
}

bool FakeForegroundWatcher::started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

void FakeForegroundWatcher::set_fails(bool fails)
{
    std::lock_guard lock(mutex_);
    fails_ = fails;
}

bool FakePasteKeystroke::available() const
{
    std::lock_guard lock(mutex_);
    return available_;
}

bool FakePasteKeystroke::paste_into(std::optional<WindowId> target, const PasteKeys& keys, PasteCancel cancel,
                                    std::function<void(PasteResult)> done)
{
    std::lock_guard lock(mutex_);
    // A refused paste is not recorded, and its callback is never called.
    if (thread_fails_)
        return false;
    // Targets, cancel flags and keys grow together, so one index means the same paste in all
    // three; only the callbacks are taken out again.
    targets_.push_back(target);
    cancels_.push_back(std::move(cancel));
    keys_.push_back(keys);
    under_way_.push_back(std::move(done));
    return true;
}

int FakePasteKeystroke::pastes() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(targets_.size());
}

bool FakePasteKeystroke::given_up(std::size_t paste) const
{
    std::lock_guard lock(mutex_);
    // An index past the end or a null flag counts as not given up.
    return paste < cancels_.size() && cancels_[paste] && cancels_[paste]->load();
}

std::vector<std::optional<WindowId>> FakePasteKeystroke::targets() const
{
    std::lock_guard lock(mutex_);
    return targets_;
}

std::vector<std::size_t> FakePasteKeystroke::caret_moves() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> moves;
    for (const PasteKeys& keys : keys_)
        moves.push_back(keys.caret_back);
    return moves;
}

std::vector<PasteKeys> FakePasteKeystroke::keys() const
{
    std::lock_guard lock(mutex_);
    return keys_;
}

int FakePasteKeystroke::finish_pastes(PasteResult result)
{
    std::vector<std::function<void(PasteResult)>> finishing;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so the callbacks run without the lock, since one may start the next paste.
        // That paste stays under way: with two pending and a third started by a callback, this
        // returns 2 and the third waits for another call.
        finishing.swap(under_way_);
    }
    for (const std::function<void(PasteResult)>& done : finishing)
        if (done)
            done(result);
    return static_cast<int>(finishing.size());
}

void FakePasteKeystroke::set_available(bool available)
{
    std::lock_guard lock(mutex_);
    available_ = available;
}

void FakePasteKeystroke::set_thread_fails(bool fails)
{
    std::lock_guard lock(mutex_);
    thread_fails_ = fails;
}

} // namespace satzwerk::fake
