// Step counters with names. Each activity numbers its steps (the bath's
// 1 tap ... 9 done, the coconut's cycle 1..7, the popups); the enums keep
// those numbers, so tables indexed by a step and the event logs read the same,
// and the code says `BathStep::Shampoo` where it used to say 4.
#pragma once

/// The number a step keeps (a table's row, a picture's number).
template <class Step>
constexpr int number(Step step) {
  return static_cast<int>(step);
}

/// The step numbered `n` (for tables and loops that count through steps).
template <class Step>
constexpr Step stepNumbered(int n) {
  return static_cast<Step>(n);
}

/// The step `by` places after `step`.
template <class Step>
constexpr Step after(Step step, int by = 1) {
  return static_cast<Step>(static_cast<int>(step) + by);
}
