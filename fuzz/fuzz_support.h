// Shared set-up of the fuzz targets: a scratch directory of this process,
// quiet diagnostics, and a fresh event log for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data/value.h"

namespace fuzz {

/// This process's scratch directory (created on first use, ends with '/').
const std::string& scratchDir();
/// Writes bytes to a file in the scratch directory; returns its full path.
std::string writeScratch(const std::string& name, const uint8_t* data, size_t size);
/// Lives for one input: on entry mutes messages and empties the event log; on
/// exit releases what the input autoreleased (objects left in the pool at the
/// end of the process would read as leaks once the pool itself is destroyed).
struct InputScope {
  InputScope();
  ~InputScope();
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;
};
/// Aborts with a message (the fuzzer reports the input as a crash).
[[noreturn]] void fail(const std::string& why);
/// Deep equality of two property-list values; NaN equals NaN.
bool sameValue(const reef::Value& a, const reef::Value& b);

}  // namespace fuzz
