/*
 * Three strided copy helpers that move int16 samples between a packed array and one channel slot
 * of interleaved frames, with the increment set to the frame width in samples. Each requires a
 * positive count and increment and touches (count - 1) * increment + 1 samples on the strided
 * side.
 */
#include "loxard/LoxarDUtility.h"

#include "loxard/LoxarDTypes.h"

void LoxarDUtility_InterleavedFill(int32_t count, int16_t value, int16_t* target, int32_t target_increment) {
  LOXARD_REQUIRE(count > 0);
  LOXARD_REQUIRE(target != nullptr);
  LOXARD_REQUIRE(target_increment > 0);
  for (int32_t i = 0; i < count; ++i, target += target_increment) *target = value;
}

void LoxarDUtility_InterleavedWrite(int32_t count, const int16_t* source, int16_t* target, int32_t target_increment) {
  LOXARD_REQUIRE(count > 0);
  LOXARD_REQUIRE(source != nullptr && target != nullptr);
  LOXARD_REQUIRE(target_increment > 0);
  for (int32_t i = 0; i < count; ++i, target += target_increment) *target = source[i];
}

void LoxarDUtility_InterleavedRead(int32_t count, const int16_t* source, int16_t* target, int32_t source_increment) {
  LOXARD_REQUIRE(count > 0);
  LOXARD_REQUIRE(source != nullptr && target != nullptr);
  LOXARD_REQUIRE(source_increment > 0);
  for (int32_t i = 0; i < count; ++i, source += source_increment) target[i] = *source;
}
