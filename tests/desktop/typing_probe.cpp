// Runs the X11 typing observer and writes one line for each key it reports,
// for the desktop tests: "text<TAB>é<TAB>window<TAB>own", "backspace…",
// "reset…". Each "r" on its standard input stops the observer and starts it
// again ("restarted"); runs until the input closes.

#include "core/platform/linux/x11_typing_observer.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

int main()
{
    satzwerk::X11TypingObserver observer(static_cast<std::uint64_t>(getpid()));
    if (!observer.available()) {
        const satzwerk::Outcome refused = observer.start([](const satzwerk::TypedInput&) {});
        std::printf("unavailable\t%s\n", refused.error().c_str());
        return 1;
    }
    std::mutex out;
    const auto report = [&](const satzwerk::TypedInput& input) {
        static constexpr const char* kinds[] = {"text", "backspace", "reset"};
        std::lock_guard lock(out);
        std::printf("%s\t%s\t%llu\t%d\n", kinds[static_cast<int>(input.kind)], input.text.c_str(),
                    static_cast<unsigned long long>(input.window), input.own_window ? 1 : 0);
        std::fflush(stdout);
    };
    if (const satzwerk::Outcome started = observer.start(report); !started.ok()) {
        std::printf("unavailable\t%s\n", started.error().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char input[64];
    for (ssize_t n; (n = read(STDIN_FILENO, input, sizeof input)) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            if (input[i] == 'r') {
                observer.stop();
                const satzwerk::Outcome started = observer.start(report);
                std::lock_guard lock(out);
                std::printf("%s\n", started.ok() ? "restarted" : started.error().c_str());
                std::fflush(stdout);
            }
    observer.stop();
    return 0;
}
