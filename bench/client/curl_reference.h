#pragma once

#include <filesystem>
#include <string>

// The reference a sync pass is measured against: one libcurl GET of the
// same address with the same token, the body collected in memory, written
// to `file` and flushed to disk. With accept_gzip it asks as the client does
// (Accept-Encoding, the body decoded by libcurl); without, for plain bytes.
// False when any step fails.
bool curl_fetch_and_store(const std::string& url, const std::string& token, const std::filesystem::path& file,
                          bool accept_gzip);

// The page faults this process has taken so far (minor ones: first touches
// of fresh memory).
long page_faults();
