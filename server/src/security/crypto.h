#pragma once

#include <string>
#include <string_view>

namespace satzwerk::server
{

// Must run once before any other function here; false when libsodium cannot start.
bool init_crypto();

// Argon2id hash in libsodium's self-describing string form.
std::string hash_password(std::string_view password);
bool verify_password(std::string_view password, const std::string& stored_hash);
// Spends the same time as a real verification, so an unknown user name
// cannot be told apart from a wrong password by timing.
void verify_against_dummy(std::string_view password);

// 256 random bits, URL-safe base64 without padding.
std::string new_session_token();
// What the database keeps of a token: BLAKE2b-256, hex.
std::string token_digest(std::string_view token);

// 128 random bits as hex; used for user and department ids.
std::string new_id();

// A readable random password (no I, O, l, o, 0, 1).
std::string generate_password(std::size_t length = 16);

// Short content fingerprint (BLAKE2b-128, hex) for library versions.
std::string content_fingerprint(std::string_view data);

} // namespace satzwerk::server
