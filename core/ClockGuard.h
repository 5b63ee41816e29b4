// "Not before" guards on the program's clock. A guard keeps the time at
// which its check is next due, set an interval ahead of the clock. The
// clock can move back: the Control window's resync follows the calendar by
// 10 s or more at once, and the program then goes on in the same process.
// Compared plainly, such a guard would skip its check until the clock had
// caught up with the time it was set at (a blinking indicator frozen, a
// monitor pass or an event poll skipped for as long as the clock went back).
// A due time further ahead than the guard's interval can only come from a
// clock that moved back, and it counts as due now.
#pragma once

namespace clock_guard_detail {
// The rounding of "now + interval" must not read as a clock moved back.
constexpr double kSlack = 1e-3;
}  // namespace clock_guard_detail

// True when the check guarded by `due` is to run at `now`: the clock has
// reached `due`, or `due` lies more than `interval` (the longest interval the
// guard is ever set with) ahead of `now`. NaN due times are due.
inline bool Due_ClockGuard(double now, double due, double interval) {
  if (!(now < due)) return true;
  return due - now > interval + clock_guard_detail::kSlack;
}

// True when `interval` seconds have passed since `since` on the clock, or the
// clock stands before `since` (it moved back).
inline bool Passed_ClockGuard(double now, double since, double interval) {
  const double elapsed = now - since;
  return !(elapsed < interval) || elapsed < 0.0;
}
