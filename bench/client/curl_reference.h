#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// The reference a sync pass is measured against: one libcurl GET of the
// same address with the same token, the body collected in memory with room
// for it reserved up front (the announced length, or `room` when that is
// larger: a compressed answer announces only what travels), then the same
// file work as the client's cache: a temporary file next to `file`, written,
// flushed, renamed over `file`, and the folder flushed. Only the reading of
// the JSON is left out. With accept_gzip it asks as the client does
// (Accept-Encoding, the body decoded by libcurl); without, for plain bytes.
// The body's size, or nothing when any step fails.
std::optional<std::size_t> curl_fetch_and_store(const std::string& url, const std::string& token,
                                                const std::filesystem::path& file, bool accept_gzip, std::size_t room);

// The page faults this process has taken so far (minor ones: first touches
// of fresh memory).
long page_faults();
