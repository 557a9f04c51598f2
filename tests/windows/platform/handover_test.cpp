// A second start lets the running instance take the foreground: the process
// at the other end of the hand-over connection is found and allowed.

#include "core/platform/foreground_handover.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace satzwerk
{
namespace
{

TEST(ForegroundHandover, AllowsTheProcessServingTheConnection)
{
    const wchar_t* name = L"\\\\.\\pipe\\satzwerk-handover-test";
    const HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const HANDLE client = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);

    EXPECT_EQ(platform::allow_foreground_for_peer(reinterpret_cast<std::intptr_t>(client)), GetCurrentProcessId());
    EXPECT_EQ(platform::allow_foreground_for_peer(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)), std::nullopt);

    CloseHandle(client);
    CloseHandle(server);
}

} // namespace
} // namespace satzwerk
