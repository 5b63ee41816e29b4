// The simulated microscope's side of the library calls (MaxApi.cpp passes
// each call here when the simulation is on). Names and arguments as in
// MaxApi.h; see SECMSim.h for what the microscope does.
#pragma once
#include <cstdint>

#include "platform/secm/MaxApi.h"

namespace secm_sim {
// Catches up with the clock and gives the forced status of the operation.
MaxStatus Enter(const char* operation);
MaxStatus WritePar(uint16_t task, uint16_t par, const void* bytes, int32_t count);
MaxStatus ReadPar(uint16_t task, uint16_t par, void* bytes, int32_t count);
MaxStatus SetData(uint16_t task, int32_t offset, int32_t bytes, const void* data);
MaxStatus GetData(uint16_t task, int32_t offset, int32_t bytes, void* data);
MaxStatus CallProc(uint16_t task, uint16_t procedure);
MaxStatus CallFunc(uint16_t function, int32_t a, int32_t& r1, int32_t& r2, void* p);
void Led(bool on);
MaxStatus ReadChannel(int32_t& count, uint16_t* words);
MaxStatus BufferStatus(int32_t& waiting, int32_t& second);
MaxStatus BufferGet(int32_t& bytes, void* data);
MaxStatus BufferClear();
uint16_t Version(uint16_t task);
}  // namespace secm_sim
