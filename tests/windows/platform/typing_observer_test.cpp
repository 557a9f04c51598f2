// The low-level keyboard hook with keys sent through SendInput: what it makes
// of them, that the matcher recognises an abbreviation in them, and how long
// the hook holds each key up.

#include "core/platform/windows/win32_typed_keys.h"
#include "core/platform/windows/win32_typing_observer.h"
#include "core/typing/abbreviation_matcher.h"
#include "tests/windows/platform/window_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;

// Sends synthetic keystrokes with SendInput to a window that the test has brought to the front,
// and checks what the keyboard observer hands to its callback. The callback stores its results
// under a mutex, while the test thread pumps window messages until the expected result appears or
// the time is up. The observer has to be started and the window in front before the first key goes
// out. The timing part puts a second hook before the one being measured and collects one duration
// per key event in a vector that outlives that hook's thread.
INPUT key(WORD virtual_key, DWORD flags = 0)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.dwFlags = flags;
    return input;
}

INPUT character(wchar_t c, DWORD flags = 0)
{
    // With KEYEVENTF_UNICODE the virtual key must stay 0 and the scan code field carries one
    // UTF-16 unit, so no keyboard layout is involved.
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = c;
    input.ki.dwFlags = KEYEVENTF_UNICODE | flags;
    return input;
}

void send(std::vector<INPUT> inputs)
{
    // ASSERT_EQ needs a function returning void and leaves only this one: after a failure the
    // calling test runs on.
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

class Recorder
{
public:
    std::function<void(const TypedInput&)> callback()
    {
        // The callback holds a bare pointer to the recorder, so the tests declare the recorder
        // before the observer, which is then destroyed first.
        return [this](const TypedInput& input) {
            std::lock_guard lock(mutex_);
            seen_.push_back(input);
        };
    }
    std::vector<TypedInput> seen()
    {
        // Returns a copy made under the lock, so callers can walk it while more keys arrive.
        // written() must not lock as well, since the mutex is not recursive.
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // The keys as one text: characters, <BS>, <R>.
    std::string written()
    {
        std::string out;
        for (const TypedInput& input : seen())
            out += input.kind == TypedInput::Kind::text        ? input.text
                   : input.kind == TypedInput::Kind::backspace ? "<BS>"
                                                               : "<R>";
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<TypedInput> seen_;
};

TEST(Win32TypingObserver, TurnsSentKeysIntoWhatTheyWroteInTheForegroundWindow)
{
    Recorder recorder;
    Win32TypingObserver observer(GetCurrentProcessId());
    ASSERT_TRUE(observer.available());
    ASSERT_TRUE(observer.start(recorder.callback()).ok());

    test::TestWindow editor(L"Satzwerk.Test-Tippen");
    ASSERT_TRUE(editor.bring_to_front());
    // These 18 events give seven entries: key releases and the presses of Shift and Ctrl alone add
    // nothing, while Left and Ctrl+C each count as <R>. Shift+1 writes "!" only on layouts that
    // place it there.
    send({key('A'), key('A', KEYEVENTF_KEYUP),                                                    // a
          key(VK_SHIFT), key('1'), key('1', KEYEVENTF_KEYUP), key(VK_SHIFT, KEYEVENTF_KEYUP),     // !
          key(VK_BACK), key(VK_BACK, KEYEVENTF_KEYUP),                                            // <BS>
          key(VK_LEFT), key(VK_LEFT, KEYEVENTF_KEYUP),                                            // <R>
          key(VK_CONTROL), key('C'), key('C', KEYEVENTF_KEYUP), key(VK_CONTROL, KEYEVENTF_KEYUP), // <R>
          character(L'é'), character(L'é', KEYEVENTF_KEYUP), key(VK_SPACE), key(VK_SPACE, KEYEVENTF_KEYUP)});
    const std::string expected = "a!<BS><R><R>é ";
    EXPECT_TRUE(test::pump_messages_until([&] { return recorder.written() == expected; }, 5000ms))
        << recorder.written();

    const std::vector<TypedInput> seen = recorder.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().window, reinterpret_cast<WindowId>(editor.handle()));
    EXPECT_TRUE(seen.front().own_window); // the test window is this process's

    observer.stop();
    const std::size_t before = recorder.seen().size();
    send({key('B'), key('B', KEYEVENTF_KEYUP)});
    // The condition never holds, so this waits the full 200 ms and gives a late key time to show
    // up.
    test::pump_messages_until([] { return false; }, 200ms);
    EXPECT_EQ(recorder.seen().size(), before) << "a key reached the listener after stop()";
}

TEST(Win32TypingObserver, FeedsTheMatcherAnAbbreviationAndItsWordEnd)
{
    std::mutex mutex;
    AbbreviationMatcher matcher;
    std::optional<AbbreviationMatch> match;
    // Process 0 owns no window: the test window counts as another program's.
    Win32TypingObserver observer(0);
    // The callback refers to the mutex, matcher and match declared above, so these must outlive
    // the observer. A key that completes nothing leaves an earlier match in place.
    ASSERT_TRUE(observer
                    .start([&](const TypedInput& input) {
                        std::lock_guard lock(mutex);
                        if (auto found = matcher.feed(input, [](std::string_view a) { return a == ";mfg"; }))
                            match = found;
                    })
                    .ok());
    test::TestWindow editor(L"Satzwerk.Test-Kuerzel");
    ASSERT_TRUE(editor.bring_to_front());
    std::vector<INPUT> keys;
    for (WORD k : {WORD(VK_OEM_1), WORD('M'), WORD('F'), WORD('G'), WORD(VK_SPACE)}) // ";" on the US layout
        for (DWORD flags : {DWORD(0), DWORD(KEYEVENTF_KEYUP)})
            keys.push_back(key(k, flags));
    send(keys);
    // Locks only for the length of one check: the callback needs the mutex between checks, and the
    // test takes it again below.
    const auto matched = [&] {
        std::lock_guard lock(mutex);
        return match.has_value();
    };
    ASSERT_TRUE(test::pump_messages_until(matched, 5000ms)) << "no abbreviation recognised";
    std::lock_guard lock(mutex);
    EXPECT_EQ(match->abbreviation, ";mfg");
    EXPECT_EQ(match->word_end, " ");
    // Four characters of the abbreviation plus the space that ended it.
    EXPECT_EQ(match->erase, 5u);
    EXPECT_EQ(match->window, reinterpret_cast<WindowId>(editor.handle()));
}

// Calls the composing function directly, without hook or window. An accent and a letter become one
// character where one exists, and otherwise both are kept. The last three inputs already contain
// the accent or its result and must come back unchanged, not with a second accent.
TEST(Win32TypingObserver, ComposesADeadKeyAsTheLayoutsWrite)
{
    EXPECT_EQ(win32::compose_dead_key(L'\u00b4', L"e"), L"\u00e9");  // ´ e → é
    EXPECT_EQ(win32::compose_dead_key(L'^', L"A"), L"\u00c2");       // ^ A → Â
    EXPECT_EQ(win32::compose_dead_key(L'\u00a8', L"u"), L"\u00fc");  // ¨ u → ü
    EXPECT_EQ(win32::compose_dead_key(L'`', L"a"), L"\u00e0");       // ` a → à
    EXPECT_EQ(win32::compose_dead_key(L'\u00b4', L" "), L"\u00b4");  // ´ space → ´
    EXPECT_EQ(win32::compose_dead_key(L'\u00b4', L"x"), L"\u00b4x"); // no such letter: both
    // The application translated the accent first and the key reports the result.
    EXPECT_EQ(win32::compose_dead_key(L'\u00b4', L"\u00e9"), L"\u00e9");
    EXPECT_EQ(win32::compose_dead_key(L'\u00b4', L"\u00b4x"), L"\u00b4x");
    EXPECT_EQ(win32::compose_dead_key(L'\u00b4', L"\u00b4"), L"\u00b4");
}

// A hook of the test's own, installed after the others and so called before
// them: the time around CallNextHookEx is theirs, including Windows' call
// over to their thread.
thread_local std::vector<double>* timed_microseconds = nullptr;

// Windows calls a low-level hook on the thread that installed it and passes no user data, so the
// thread-local pointer tells it where to store the time. Returning the result unchanged lets the
// key travel on.
LRESULT CALLBACK timing_hook(int code, WPARAM message, LPARAM data)
{
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    const LRESULT result = CallNextHookEx(nullptr, code, message, data);
    QueryPerformanceCounter(&after);
    // Stored after the second reading, so the push is not part of the time. At 10,000,000 ticks
    // per second, a difference of 250 ticks gives 25 µs.
    if (timed_microseconds)
        timed_microseconds->push_back(static_cast<double>(after.QuadPart - before.QuadPart) * 1e6 /
                                      static_cast<double>(frequency.QuadPart));
    return result;
}

// The least a hook on a thread of its own can cost: the reference.
LRESULT CALLBACK empty_hook(int code, WPARAM message, LPARAM data)
{
    // The key has to be passed on even here, because the reference run waits for the window to
    // receive it.
    return CallNextHookEx(nullptr, code, message, data);
}

// A keyboard hook on a thread with a message loop, for as long as it lives.
class HookThread
{
public:
    // Returns only once the thread has reported its id, or 0 if the hook could not be installed,
    // so ok() is settled from then on.
    HookThread(HOOKPROC procedure, std::vector<double>* times)
    {
        std::promise<DWORD> hooked;
        std::future<DWORD> answer = hooked.get_future();
        thread_ = std::thread([&hooked, procedure, times] {
            MSG message;
            // Makes Windows create this thread's message queue before the id is handed out.
            // Without a queue, the WM_QUIT posted by the destructor could be lost and join() would
            // wait forever.
            PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
            timed_microseconds = times;
            HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, procedure, GetModuleHandleW(nullptr), 0);
            hooked.set_value(hook ? GetCurrentThreadId() : 0);
            // The hook is called while the thread waits in GetMessageW, so the body stays empty.
            // WM_QUIT gives 0 and an error gives -1, and both end the loop.
            while (hook && GetMessageW(&message, nullptr, 0, 0) > 0) {
            }
            if (hook)
                UnhookWindowsHookEx(hook);
            timed_microseconds = nullptr;
        });
        id_ = answer.get();
    }
    ~HookThread()
    {
        PostThreadMessageW(id_, WM_QUIT, 0, 0);
        // After the join, the hook procedure no longer writes to the vector of times.
        thread_.join();
    }
    bool ok() const { return id_ != 0; }

private:
    std::thread thread_;
    DWORD id_ = 0;
};

// Both values are in microseconds.
struct Percentiles {
    double p50, p99;
};

// Sends `keys` presses of A and times every hook call before the hooks
// installed so far.
Percentiles time_keys(int keys, const std::function<bool()>& all_handled)
{
    std::vector<double> times;
    {
        // Installed last and therefore called first, so its time covers the hooks already there.
        // The inner block removes it before the times are sorted.
        HookThread timer(timing_hook, &times);
        EXPECT_TRUE(timer.ok());
        for (int i = 0; i < keys; ++i)
            send({key('A'), key('A', KEYEVENTF_KEYUP)});
        EXPECT_TRUE(test::pump_messages_until(all_handled, 10000ms));
        test::pump_messages_until([&] { return times.size() >= static_cast<std::size_t>(2 * keys); }, 5000ms);
    }
    // Each press yields a down and an up event, so 200 keys give at least 400 times.
    EXPECT_GE(times.size(), static_cast<std::size_t>(2 * keys));
    // Without this return, size() - 1 would wrap around and the index would lie outside the
    // vector.
    if (times.empty())
        return {0, 0};
    std::sort(times.begin(), times.end());
    // The index is rounded down: with 400 times, 0.5 picks index 199 and 0.99 picks index 395.
    const auto at = [&](double share) { return times[static_cast<std::size_t>(share * (times.size() - 1))]; };
    return {at(0.5), at(0.99)};
}

TEST(Win32TypingObserver, MeasuresHowLongTheHookHoldsEachKey)
{
    constexpr int keys = 200;
    test::TestWindow editor(L"Satzwerk.Test-Zeit");
    ASSERT_TRUE(editor.bring_to_front());

    // The reference is taken before the observer starts, and the empty hook is gone before the
    // second run, so neither figure contains the other hook.
    Percentiles reference{};
    {
        HookThread empty(empty_hook, nullptr);
        ASSERT_TRUE(empty.ok());
        const std::size_t before = editor.keys().size();
        // The window records downs and ups, hence 400 more entries. The recorder below gets one
        // entry per press, hence 200.
        reference = time_keys(keys, [&] { return editor.keys().size() >= before + 2 * keys; });
    }
    Recorder recorder;
    Win32TypingObserver observer(GetCurrentProcessId());
    ASSERT_TRUE(observer.start(recorder.callback()).ok());
    const Percentiles observed = time_keys(keys, [&] { return recorder.seen().size() >= keys; });

    // The figures are only printed; no limit is checked.
    std::printf("keyboard hook per key event, %d keys (down and up), including Windows' call over to the hook "
                "thread:\n  observer p50 %.1f µs, p99 %.1f µs; empty hook (reference) p50 %.1f µs, p99 %.1f µs; "
                "ratio p50 %.2f, p99 %.2f\n",
                keys, observed.p50, observed.p99, reference.p50, reference.p99, observed.p50 / reference.p50,
                observed.p99 / reference.p99);
}

} // namespace
} // namespace satzwerk
