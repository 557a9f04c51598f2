#include "core/platform/paste_thread.h"

#include <system_error>
#include <thread>

namespace satzwerk
{

bool start_paste_thread(std::function<void()> activate, std::function<void()> send_keystroke,
                        std::function<void()> done)
{
    try {
        std::thread([activate = std::move(activate), send_keystroke = std::move(send_keystroke),
                     done = std::move(done)] {
            if (activate)
                activate();
            std::this_thread::sleep_for(wait_before_keystroke);
            send_keystroke();
            std::this_thread::sleep_for(wait_after_keystroke);
            if (done)
                done();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace satzwerk
