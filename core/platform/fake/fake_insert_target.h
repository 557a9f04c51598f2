#pragma once

#include "core/platform/foreground_watcher.h"
#include "core/platform/paste_keystroke.h"

#include <mutex>
#include <vector>

namespace satzwerk::fake
{

// A watcher that has seen one foreign window, kFakeTarget, unless the test
// sets another or none.
inline constexpr WindowId kFakeTarget = 0x2a;

class FakeForegroundWatcher : public ForegroundWatcher
{
public:
    bool available() const override { return true; }
    Outcome start() override;
    std::optional<WindowId> target() const override;

    bool started() const;
    void set_fails(bool fails); // start() then fails
    void set_target(std::optional<WindowId> target);

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    bool fails_ = false;
    std::optional<WindowId> target_ = kFakeTarget;
};

// Records the windows pasted into. A paste stays under way until the test
// calls finish_pastes(), which plays the end of the paste threads.
class FakePasteKeystroke : public PasteKeystroke
{
public:
    bool available() const override;
    bool paste_into(std::optional<WindowId> target, const PasteKeys& keys, PasteCancel cancel,
                    std::function<void(PasteResult)> done) override;

    int pastes() const;
    bool given_up(std::size_t paste) const;       // whether the n-th paste's starter gave it up
    std::vector<std::size_t> caret_moves() const; // the caret_back of each paste
    std::vector<PasteKeys> keys() const;          // what each paste typed around its combination
    std::vector<std::optional<WindowId>> targets() const;
    // Returns how many were under way; each ends with `result`.
    int finish_pastes(PasteResult result = PasteResult::pasted);
    void set_available(bool available);
    void set_thread_fails(bool fails); // paste_into then starts nothing

private:
    mutable std::mutex mutex_;
    std::vector<std::optional<WindowId>> targets_;
    std::vector<PasteCancel> cancels_;
    std::vector<PasteKeys> keys_;
    std::vector<std::function<void(PasteResult)>> under_way_;
    bool available_ = true;
    bool thread_fails_ = false;
};

} // namespace satzwerk::fake
