// Copies between consecutive samples and one slot of successive frames.
#pragma once
#include <cstdint>

// Stores value into count samples from target on, every target_increment-th.
void LoxarDUtility_InterleavedFill(int32_t count, int16_t value, int16_t* target, int32_t target_increment);
// Copies count consecutive samples of source into every target_increment-th
// sample from target on.
void LoxarDUtility_InterleavedWrite(int32_t count, const int16_t* source, int16_t* target, int32_t target_increment);
// Copies every source_increment-th sample from source on into count
// consecutive samples at target.
void LoxarDUtility_InterleavedRead(int32_t count, const int16_t* source, int16_t* target, int32_t source_increment);
