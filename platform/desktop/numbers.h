// Strict number parsing for options and script lines: the whole token must be
// the number, and non-finite values are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace player {

std::optional<double> parseFinite(const std::string& token);
/// Decimal integer in [lo, hi].
std::optional<long long> parseInteger(const std::string& token, long long lo, long long hi);
std::optional<uint64_t> parseUnsigned(const std::string& token);

}  // namespace player
