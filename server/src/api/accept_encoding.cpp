/*
 * Decides from an Accept-Encoding header whether gzip may be used for the answer. The header is
 * cut at commas into codings, and each coding's parameters are cut at semicolons to find its q
 * value, which is reduced to zero or above zero. The verdicts on gzip and on the wildcard are kept
 * apart until the end, because a named gzip outranks the wildcard wherever it stands in the list.
 */
#include "api/accept_encoding.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace satzwerk::server
{

namespace
{

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool same_word(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        // The casts matter: std::tolower is undefined for negative char values other than EOF.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The weight of one "coding;q=0.5" part: 1 without q; nothing when the
// q value is malformed. Only whether it is above zero matters here.
std::optional<bool> weight_above_zero(std::string_view parameters)
{
    bool above_zero = true;
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        const std::string_view parameter = trimmed(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
        if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q' ||
            parameter[1] != '=') {
            continue;
        }
        // The longest valid value is five characters, such as "0.125". For "0.5" the decimals are
        // "5" and the weight is above zero; "0.000" and a bare "0." count as zero.
        const std::string_view value = trimmed(parameter.substr(2));
        // qvalue: "0" ["." up to three digits] or "1" ["." up to three zeros]
        if (value.empty() || value.size() > 5 || (value[0] != '0' && value[0] != '1') ||
            (value.size() > 1 && value[1] != '.')) {
            return std::nullopt;
        }
        const std::string_view decimals = value.size() > 2 ? value.substr(2) : std::string_view();
        if (!std::ranges::all_of(decimals, [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        if (value[0] == '1') {
            if (!std::ranges::all_of(decimals, [](char c) { return c == '0'; })) {
                return std::nullopt;
            }
            above_zero = true;
        } else {
            above_zero = std::ranges::any_of(decimals, [](char c) { return c != '0'; });
        }
    }
    return above_zero;
}

} // namespace

bool accepts_gzip(std::string_view accept_encoding)
{
    // Empty means not named, which differs from named with weight zero.
    std::optional<bool> gzip;
    std::optional<bool> any;
    while (!accept_encoding.empty()) {
        const auto comma = accept_encoding.find(',');
        const std::string_view part = accept_encoding.substr(0, comma);
        accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
        const auto semicolon = part.find(';');
        const std::string_view coding = trimmed(part.substr(0, semicolon));
        const auto weight =
            weight_above_zero(semicolon == std::string_view::npos ? std::string_view() : part.substr(semicolon + 1));
        // A malformed part counts as not named: "gzip;q=2, *" still gives true through the
        // wildcard.
        if (!weight) {
            continue;
        }
        if (same_word(coding, "gzip") || same_word(coding, "x-gzip")) {
            // One usable spelling is enough: "gzip;q=0, x-gzip" gives true.
            gzip = gzip.value_or(false) || *weight;
        } else if (coding == "*") {
            any = *weight;
        }
    }
    // For "gzip;q=0, *" gzip is false and any is true, and the refusal of gzip wins. An empty
    // header gives false.
    return gzip ? *gzip : any.value_or(false);
}

} // namespace satzwerk::server
