// How many times slower this build runs than a plain one (a sanitized
// build sets GALVORA_SLOWDOWN): a timing test multiplies its limit by it,
// so that it still catches a slow path (a walk per sweep, a quadratic
// insert) without failing on the sanitizer's own cost.
#pragma once

#ifndef GALVORA_SLOWDOWN
#define GALVORA_SLOWDOWN 1
#endif

constexpr int Slowdown_Tests = GALVORA_SLOWDOWN;
