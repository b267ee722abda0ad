// The ScaleMyView text the host sends: any bytes parse to the decimal value of
// the optional sign and leading digits (after leading white space), clamped to
// the int range, and the callback sets ScalePixels to that value plus one.
#include <climits>
#include <cmath>
#include <string>

#include "app/globals.h"
#include "app/host_bridge.h"
#include "fuzz_support.h"

namespace {
// The rule written out plainly, over a wide integer.
long long expectedValue(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 1LL << 40) v = 1LL << 40;  // far past the int range; clamped below
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  // The host hands a C string: it ends at the first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  const int n = parseScaleText(text.c_str());
  if (n != expectedValue(text)) fuzz::fail("\"" + text + "\" parsed as " + std::to_string(n));

  IsScaleWithAnimation = false;
  hostScaleMyView(text.c_str());
  if (!IsScaleWithAnimation) fuzz::fail("the callback did not ask for the animation");
  if (!std::isfinite(ScalePixels) || ScalePixels != static_cast<float>(static_cast<double>(n) + 1.0))
    fuzz::fail("ScalePixels is not the parsed value plus one");
  return 0;
}
