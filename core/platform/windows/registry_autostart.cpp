/*
 * Switches start at login on and off for the current user and reports its state. Two registry
 * values decide: the command in the Run key and Task Manager's separate switch for it. Enabling
 * writes the first and then deletes the second, disabling deletes only the first, and the state
 * query reads the first and, if it exists, the second. Registry errors other than a missing entry
 * become failure texts with the system's message, or an unknown state in the query.
 */
#include "core/platform/windows/registry_autostart.h"

#include <windows.h>

namespace satzwerk
{
namespace
{

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* value_name = L"Satzwerk";
// Task Manager's switch for each Run entry: a binary value whose first byte
// is odd while the user has switched the entry off. No value: on.
constexpr const wchar_t* approved_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::optional<bool> approved_in_task_manager()
{
    // A value longer than this buffer makes the read fail, which gives an unknown state.
    BYTE data[64] = {};
    DWORD size = sizeof data;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, approved_key, value_name, RRF_RT_REG_BINARY, nullptr, data, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // A first byte of 2 reads as on, 3 as off; an empty value counts as on.
    return size == 0 || (data[0] & 1) == 0;
}

// Drops Task Manager's switch, so that the entry counts as on again.
LSTATUS forget_task_manager_state()
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, approved_key, value_name);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

std::string system_message(LSTATUS code)
{
    wchar_t* buffer = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0) {
        // The first call only measures, the second fills the string. The length is passed
        // explicitly, so no terminating zero is counted.
        int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
    }
    LocalFree(buffer);
    return text.empty() ? "Fehler " + std::to_string(code) : text;
}

} // namespace

// The quotes keep a path with blanks together as one argument when Windows runs the command.
RegistryAutostart::RegistryAutostart(std::wstring executable) : command_(L"\"" + executable + L"\"") {}

Outcome RegistryAutostart::enable()
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, run_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return Outcome::failure("Autostart konnte nicht eingeschaltet werden: " + system_message(status));
    // The size is in bytes and includes the terminating zero: a command of 10 characters gives 11
    // * 2 = 22.
    const DWORD bytes = static_cast<DWORD>((command_.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command_.c_str()), bytes);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS)
        status = forget_task_manager_state(); // switched off there: switching on here wins
    if (status != ERROR_SUCCESS)
        return Outcome::failure("Autostart konnte nicht eingeschaltet werden: " + system_message(status));
    return Outcome::success();
}

Outcome RegistryAutostart::disable()
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, run_key, 0, KEY_SET_VALUE, &key);
    // No Run key means there is no entry to remove, so the wish is already met.
    if (status == ERROR_FILE_NOT_FOUND)
        return Outcome::success();
    if (status != ERROR_SUCCESS)
        return Outcome::failure("Autostart konnte nicht ausgeschaltet werden: " + system_message(status));
    status = RegDeleteValueW(key, value_name);
    RegCloseKey(key);
    // A missing value is likewise no failure, so disabling twice succeeds.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return Outcome::failure("Autostart konnte nicht ausgeschaltet werden: " + system_message(status));
    return Outcome::success();
}

std::optional<bool> RegistryAutostart::is_enabled()
{
    // RRF_RT_REG_EXPAND_SZ is refused as an invalid parameter without RRF_NOEXPAND.
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, run_key, value_name,
                                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, nullptr);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // The entry exists, so Task Manager's switch has the last word.
    return approved_in_task_manager();
}

} // namespace satzwerk
