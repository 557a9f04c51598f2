#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// One run of the curl_reference program: its time from the request to the
// file in place, the page faults it took and the body's size; nothing when
// it failed.
struct ReferenceRun {
    double ms;
    long faults;
    std::size_t bytes;
};

std::optional<ReferenceRun> run_reference(const std::filesystem::path& program, const std::string& url,
                                          const std::string& warm_up_url, const std::string& token,
                                          const std::filesystem::path& file, bool accept_gzip, std::size_t room);
