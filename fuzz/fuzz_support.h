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
/// Called at the start of every input: mutes messages, empties the event log,
/// releases what the previous input autoreleased.
void beginInput();
/// Aborts with a message (the fuzzer reports the input as a crash).
[[noreturn]] void fail(const std::string& why);
/// Deep equality of two property-list values; NaN equals NaN.
bool sameValue(const reef::Value& a, const reef::Value& b);

}  // namespace fuzz
