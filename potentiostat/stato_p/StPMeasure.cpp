#include "potentiostat/stato_p/StPMeasure.h"

#include "measure/ADMeasure.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"

namespace {

constexpr int32_t kTenVoltReference = 8;
constexpr int32_t kGround = 9;
constexpr int32_t kPoints = 512;
constexpr double kInterval = 0.2e-3;

void MuxZeroV(double& mean, double& rms) {
  MuxChannel_StPSet(kGround);
  MeanAndRms_ADMeasure(State_StatoTypes.MuxAdc, kInterval, kPoints, mean, rms);
}

}  // namespace

void MuxZeroAnd10V_StPMeasure(double& mean10V, double& mean0V, double& rms) {
  MuxZeroV(mean0V, rms);
  MuxChannel_StPSet(kTenVoltReference);
  MeanAndRms_ADMeasure(State_StatoTypes.MuxAdc, kInterval, kPoints, mean10V, rms);
}
