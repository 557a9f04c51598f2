#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace satzwerk::test
{

// A visible top-level window of the test's own, of a class named as asked,
// that records the keys it receives.
class TestWindow
{
public:
    struct Key {
        UINT message; // WM_KEYDOWN or WM_KEYUP
        WPARAM key;
        bool control_down; // Ctrl held when the key arrived
        bool operator==(const Key&) const = default;
    };

    explicit TestWindow(const std::wstring& class_name);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return handle_; }
    const std::vector<Key>& keys() const { return keys_; }

    // Brings the window to the front and waits until Windows reports it as
    // the foreground window.
    bool bring_to_front();

private:
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);

    std::wstring class_name_;
    HWND handle_ = nullptr;
    std::vector<Key> keys_;
};

// Handles this thread's window messages until `done` holds or the time is up.
bool pump_messages_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

} // namespace satzwerk::test
