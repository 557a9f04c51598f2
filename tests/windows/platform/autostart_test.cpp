// Start at login through the current user's Run key, as Task Manager shows it.

#include "core/platform/windows/registry_autostart.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace satzwerk
{
namespace
{

const wchar_t* const run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const approved_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::optional<std::wstring> run_entry()
{
    wchar_t value[512] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, L"Satzwerk", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// What Task Manager writes when the user switches the entry off (first byte
// odd) or on again (even), followed by a time stamp.
void set_task_manager_state(BYTE first)
{
    std::vector<BYTE> data(12, 0);
    data[0] = first;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, approved_key, L"Satzwerk", REG_BINARY, data.data(),
                              static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

TEST(RegistryAutostart, EnableReadAndDisableTheRunEntry)
{
    RegistryAutostart autostart(L"C:\\Program Files\\Satzwerk\\satzwerk.exe");
    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_EQ(autostart.is_enabled(), false);

    ASSERT_TRUE(autostart.enable().ok());
    EXPECT_EQ(autostart.is_enabled(), true);
    EXPECT_EQ(run_entry(), L"\"C:\\Program Files\\Satzwerk\\satzwerk.exe\"");
    EXPECT_TRUE(autostart.enable().ok()); // already on

    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_EQ(run_entry(), std::nullopt);
    EXPECT_TRUE(autostart.disable().ok()); // already off
}

TEST(RegistryAutostart, AnEntrySwitchedOffInTaskManagerIsNotEnabledUntilSwitchedOnAgain)
{
    RegistryAutostart autostart(L"C:\\Satzwerk\\satzwerk.exe");
    ASSERT_TRUE(autostart.enable().ok());

    set_task_manager_state(0x03);
    EXPECT_EQ(autostart.is_enabled(), false);
    set_task_manager_state(0x02);
    EXPECT_EQ(autostart.is_enabled(), true);

    set_task_manager_state(0x03);
    ASSERT_TRUE(autostart.enable().ok()); // switching on here overrides the switch there
    EXPECT_EQ(autostart.is_enabled(), true);

    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_EQ(autostart.is_enabled(), false);
}

} // namespace
} // namespace satzwerk
