/*
 * Runs a paste callback on a detached thread and passes its result to the optional completion
 * callback on that same thread.
 */
#include "core/platform/paste_thread.h"

#include <system_error>
#include <thread>

namespace satzwerk
{

bool start_paste_thread(std::function<PasteResult()> paste, std::function<void(PasteResult)> done)
{
    try {
        std::thread([paste = std::move(paste), done = std::move(done)] {
            const PasteResult result = paste();
            if (done)
                done(result);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // The thread constructor threw, so neither callback has run.
        return false;
    }
}

} // namespace satzwerk
