/*
 * Wraps libsodium for password hashing, session tokens, ids and content fingerprints. A password
 * hash carries its own salt and cost settings, so verifying needs nothing but the stored string.
 * Tokens leave as base64, while ids and digests share one hex helper. init_crypto has to succeed
 * first, since it also prepares the hash that verify_against_dummy compares with.
 */
#include "security/crypto.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace satzwerk::server
{

namespace
{

std::string to_hex(const unsigned char* data, std::size_t size)
{
    // sodium_bin2hex also writes a closing NUL, so the buffer is one longer than the digits: 16
    // bytes need 33 chars, and pop_back leaves 32.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

const std::string& dummy_hash()
{
    static const std::string hash = hash_password("satzwerk-dummy-password");
    return hash;
}

} // namespace

bool init_crypto()
{
    if (sodium_init() < 0) {
        return false;
    }
    // Builds the static hash at startup; otherwise the first call of verify_against_dummy would
    // pay for a hash on top of the verification.
    dummy_hash();
    return true;
}

std::string hash_password(std::string_view password)
{
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    // Copies up to the first NUL, which drops the zero padding of the fixed-size array.
    return std::string(out.data());
}

bool verify_password(std::string_view password, const std::string& stored_hash)
{
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void verify_against_dummy(std::string_view password)
{
    (void)verify_password(password, dummy_hash());
}

std::string new_session_token()
{
    std::array<unsigned char, 32> raw{};
    randombytes_buf(raw.data(), raw.size());
    const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // 32 bytes encode to 43 characters plus a NUL, 44 in all; the resize below cuts the NUL off.
    std::string out(sodium_base64_ENCODED_LEN(raw.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), variant);
    out.resize(out.find('\0'));
    return out;
}

std::string token_digest(std::string_view token)
{
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return to_hex(digest.data(), digest.size());
}

std::string new_id()
{
    std::array<unsigned char, 16> raw{};
    randombytes_buf(raw.data(), raw.size());
    return to_hex(raw.data(), raw.size());
}

std::string generate_password(std::size_t length)
{
    static constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // randombytes_uniform draws evenly from 0 to 55 for the 56 characters, where a plain
        // remainder would favour some.
        out.push_back(alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))]);
    }
    return out;
}

std::string content_fingerprint(std::string_view data)
{
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    return to_hex(digest.data(), digest.size());
}

} // namespace satzwerk::server
