/*
 * Tells the microscope's scan traces from other traces, and keeps the deconvolution factor that
 * InitModule_SECMBase resets.
 */
#include "records/SECMBase.h"

float DeconvFactor_SECMBase = 0.9f;

bool IsSecmKind_SECMBase(uint16_t dataKind, int32_t computedKind) {
  constexpr uint16_t kComputed = 1u << 2;
  return (dataKind & kComputed) != 0 && computedKind >= 81 && computedKind <= 90;
}

void InitModule_SECMBase() { DeconvFactor_SECMBase = 0.9f; }
