/*
 * Gives tests a real window and a message loop bounded in time. The constructor hands its own
 * pointer to the window, and the static procedure reads it back to record key messages in that
 * object. Messages arrive only while the creating thread pumps, so tests must call
 * pump_messages_until for keys to be recorded.
 */
#include "tests/windows/platform/window_fixture.h"

#include <thread>

namespace satzwerk::test
{

TestWindow::TestWindow(const std::wstring& class_name) : class_name_(class_name)
{
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name_.c_str();
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassW(&window_class);
    handle_ = CreateWindowExW(0, class_name_.c_str(), L"Satzwerk test window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                              320, 200, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    // The condition never holds, so this handles the messages of creation and showing for about 50
    // ms.
    pump_messages_until([] { return false; }, std::chrono::milliseconds(50));
}

TestWindow::~TestWindow()
{
    if (handle_)
        DestroyWindow(handle_);
    // A class can't be unregistered while a window of it exists, so the window is destroyed first.
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
}

bool TestWindow::bring_to_front()
{
    ShowWindow(handle_, SW_SHOW);
    SetForegroundWindow(handle_);
    SetFocus(handle_);
    return pump_messages_until([this] { return GetForegroundWindow() == handle_; }, std::chrono::seconds(3));
}

LRESULT CALLBACK TestWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    // Null for messages sent before WM_NCCREATE, which then get only the default handling.
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && (message == WM_KEYDOWN || message == WM_KEYUP))
        self->keys_.push_back({message, w, (GetKeyState(VK_CONTROL) & 0x8000) != 0});
    return DefWindowProcW(window, message, w, l);
}

bool pump_messages_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Checked after the queue is drained and before the deadline, so even a zero limit gets
        // one full round.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace satzwerk::test
