/*
 * Wraps the C library's number parsers so that a token gives either a number or nullopt. Each
 * function clears errno first, because the library sets it on a range error but does not reset it
 * on success, then checks that parsing stopped at the token's end.
 */
#include "platform/desktop/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace player {

std::optional<double> parseFinite(const std::string& token) {
  if (token.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<long long> parseInteger(const std::string& token, long long lo, long long hi) {
  if (token.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(token.c_str(), &end, 10);
  // A number too large for long long comes back as the largest one, which the test against hi
  // alone could let through.
  if (end != token.c_str() + token.size() || errno == ERANGE || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<uint64_t> parseUnsigned(const std::string& token) {
  // strtoull accepts a leading minus sign and wraps it; refuse it up front.
  if (token.empty() || token[0] < '0' || token[0] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(token.c_str(), &end, 10);
  if (end != token.c_str() + token.size() || errno == ERANGE) return std::nullopt;
  return static_cast<uint64_t>(v);
}

}  // namespace player
