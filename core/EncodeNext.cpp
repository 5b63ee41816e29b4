/*
 * Reads numbers one after another from a line: each call starts at the caller's pos and leaves it
 * behind the number, with no check of what follows. The integer kinds share two helpers that turn
 * the scanner's sign and overflow flags into a clamped value. Reals and sets go straight to
 * core/EncodeUt.h.
 */
#include "core/EncodeNext.h"

#include "core/EncodeUt.h"

namespace {
bool initialized = false;

// Signed reading with the given limit: -value after "-", the limit or its
// complement after an overflow.
bool NextSigned(StrIn text, int32_t& pos, int32_t& value, uint32_t limit) {
  uint32_t v = 0;
  bool positive = true, overflow = false;
  const bool ok = NextNumber_EncodeUt(text, v, positive, overflow, pos, limit, true);
  // With limit 32767, "-40000" overflows and gives -32768, the complement. A magnitude that does
  // not overflow, up to limit + 1 after a minus, is negated in 64 bits.
  const int64_t magnitude = overflow ? (positive ? int64_t{limit} : int64_t{limit} + 1) : v;
  value = static_cast<int32_t>(positive ? magnitude : -magnitude);
  return ok;
}

// Unsigned reading: 0 after a minus sign, the limit after an overflow.
bool NextUnsigned(StrIn text, int32_t& pos, uint32_t& value, uint32_t limit) {
  uint32_t v = 0;
  bool positive = true, overflow = false;
  const bool ok = NextNumber_EncodeUt(text, v, positive, overflow, pos, limit, false);
  // A minus sign gives 0 rather than the limit.
  value = !positive ? 0 : (overflow ? limit : v);
  return ok;
}
}  // namespace

void InitModule_EncodeNext() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_EncodeUt();
}

bool Integer_EncodeNext(StrIn text, int32_t& pos, int32_t& value) {
  return NextSigned(text, pos, value, 2147483647u);
}

bool Int32_EncodeNext(StrIn text, int32_t& pos, int32_t& value) {
  return NextSigned(text, pos, value, 2147483647u);
}

bool Int16_EncodeNext(StrIn text, int32_t& pos, int16_t& value) {
  int32_t v = 0;
  // The limit keeps the result in -32768..32767, so the cast below keeps its value; the same holds
  // for 65535 in Card16_EncodeNext.
  const bool ok = NextSigned(text, pos, v, 32767u);
  value = static_cast<int16_t>(v);
  return ok;
}

bool Cardinal_EncodeNext(StrIn text, int32_t& pos, uint32_t& value) {
  return NextUnsigned(text, pos, value, 4294967295u);
}

bool Card32_EncodeNext(StrIn text, int32_t& pos, uint32_t& value) {
  return NextUnsigned(text, pos, value, 4294967295u);
}

bool Card16_EncodeNext(StrIn text, int32_t& pos, uint16_t& value) {
  uint32_t v = 0;
  const bool ok = NextUnsigned(text, pos, v, 65535u);
  value = static_cast<uint16_t>(v);
  return ok;
}

bool Real_EncodeNext(StrIn text, int32_t& pos, double& value) {
  int32_t end = 0;
  // end is not used here: whatever follows the real is left for the next call.
  return NextReal_EncodeUt(text, pos, end, false, value);
}

bool Engineering_EncodeNext(StrIn text, int32_t& pos, double& value) {
  int32_t end = 0;
  return NextReal_EncodeUt(text, pos, end, true, value);
}

bool Set16_EncodeNext(StrIn text, int32_t& pos, uint16_t& set) {
  return NextSet16_EncodeUt(text, set, pos);
}

bool Set32_EncodeNext(StrIn text, int32_t& pos, uint32_t& set) {
  return NextSet32_EncodeUt(text, set, pos);
}
