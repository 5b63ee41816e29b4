#include "amplifier_front/PotSim.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "amplifier_front/PotDevice.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPInit.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoTypes.h"

namespace {

bool initialized = false;
constexpr int32_t kStateVersion = 900;

// Read by the interface's callbacks under the simulation's lock, written
// by the main thread.
std::atomic<bool> dead{false};
std::atomic<bool> manualStandby{false};
std::atomic<int32_t> range{8};
std::atomic<uint8_t> cellMode{0};
std::atomic<uint16_t> status{0};
std::atomic<double> fullScale{10.24};
// The holding potential the head applies under the stimulus, in V.
std::atomic<double> holding{0.0};
// The stimulus input's range divides what the DA gives: a finer range lets
// the DA's whole span cover a smaller potential.
std::atomic<double> stimDivider{1.0};
// The potential monitor's output amplifier: a finer stimulus range is read
// back through a gain that brings the monitor to the DA's span again.
std::atomic<double> monitorGain{1.0};

double Gain(int32_t r) { return RealCurrentGain_StPPanel(r); }

bool CellOn() { return !dead && !manualStandby && cellMode == 0; }

void SetStatusBit(uint16_t bit, bool on) {
  uint16_t w = status.load();
  status = on ? uint16_t(w | bit) : uint16_t(w & ~bit);
}

double Clip(double volts, uint16_t bit) {
  const double limit = fullScale;
  const bool over = std::fabs(volts) >= limit;
  SetStatusBit(bit, over);
  return over ? std::copysign(limit, volts) : volts;
}

bool Analog(int32_t input, const double* daVolts, double& volts) {
  if (dead || (input != ImonAdc_PotSim && input != VmonAdc_PotSim)) return false;
  // The head applies holding plus stimulus across the cell; its potential
  // monitor shows the cell potential less the holding, which the read
  // scale adds back. Standby and open circuit leave the cell without current.
  // The current is the model cell's (series resistor, membrane with its
  // capacitor, the couple when switched on) as the monitor's averaging
  // input sees it over the sample interval.
  const double stimulus = CellOn() ? daVolts[StimDac_PotSim] / stimDivider : 0.0;
  if (input == VmonAdc_PotSim) {
    volts = Clip(stimulus * monitorGain, VoltageOverload_PotSim);
  } else {
    const double current = CellCurrent_TanqSim(CellOn() ? holding + stimulus : NAN);
    volts = Clip(current * Gain(range), CurrentOverload_PotSim);
  }
  return true;
}

// The status word answers on the amplifier port and on the status channel
// that a Tanq-A/B reads as its digital input (port 0).
uint16_t Digital(int32_t port, uint16_t loopback) {
  if (port > 1 || dead) return loopback;
  return status;
}

// The head's state record is the Stato P layer's: its form, the version
// every record of this program carries and the byte order of this host.
void Name(StatoState& s) {
  std::memset(s.Magic, 0, sizeof s.Magic);
  std::memcpy(s.Magic, "SPSTATE", 7);
  std::memset(s.ModelName, 0, sizeof s.ModelName);
  std::memcpy(s.ModelName, "StatoP1_USB", 11);
  s.ModelCode = StatoP_StatoModelCode;
  s.Version = kStateVersion;
  s.LittleEndian = HostByteOrder_StPScale();
}

void InitState() {
  InitModule_StatoTypes();
  StatoState& s = State_StatoTypes;
  Name(s);
  s.StimDac = StimDac_PotSim;
  s.ImonAdc = ImonAdc_PotSim;
  s.VmonAdc = VmonAdc_PotSim;
  s.MuxAdc = MuxAdc_PotSim;
  s.CommandOut = 9;  // the amplifier port's DA code
  s.CommandIn = 17;  // the status channel
  s.CurrentGain = Gain(range);
  s.CellMode = cellMode;
  s.AmplMode = 0;
  s.CurrentBandwidth = FilterToBandwidth_StPPanel(4);
  s.VoltageBandwidth = FilterToBandwidth_StPPanel(4);
  s.StimulusFilter = FilterToBandwidth_StPPanel(4);
  // Both channel copies start from the head's default state, as the device
  // layers' own defaults give them: a copy left empty would store an
  // electrode area of 0 with the series and in the settings.
  States_StatoTypes[0] = s;
  States_StatoTypes[1] = s;
  SyncState_StatoTypes(0, 0);
}

void Nothing() {}

// Holding applies in potentiostatic mode only.
void TakeHolding(const StatoState& s) { holding = s.AmplMode == 0 && std::isfinite(s.EInitial) ? s.EInitial : 0.0; }

// The Stato P layer's register words reach the head on the amplifier port
// of the main thread's digital output; the head takes the range and cell
// mode they carry from the record the layer builds them from.
void Observe(int32_t port, uint16_t) {
  if (port != 1) return;
  const StatoState& s = State_StatoTypes;
  if (s.P.CurrentRange >= 2 && s.P.CurrentRange <= 11) range = s.P.CurrentRange;
  stimDivider = StimInScaleToFactor_StPPanel(s.P.StimInScale);
  monitorGain = 1.0 / VoltOutAmplGainToFactor_StPPanel(s.P.VoltageOutputGain);
  cellMode = s.CellMode > 2 ? 1 : s.CellMode;
  TakeHolding(s);
}

void Connect() {
  TakeHolding(State_StatoTypes);
  SetAnalogSource_TanqSim(Analog);
  SetDigitalObserver_TanqSim(Observe);
  InputSource_TanqSim in;
  in.digital = Digital;
  SetInputSource_TanqSim(in);
  SendToHardware_StPSet = true;  // the Stato P layer's words reach this head
}

int32_t CheckForLife(StrOut message, uint8_t board, bool, ScaleLoader_PotDevice) {
  // The check stands in for the Stato P layer's, whose module start lets
  // an interface failure (error code 1) read as the interface's own text.
  InitModule_StPInit();
  // As the Stato P layer's open does: an amplifier rack's remapping of the
  // AD inputs, left from an interface used before in this process (the
  // Configuration window's hardware restart), would read the monitors
  // from other inputs.
  SetRemap_Tanq(false, false);
  if (!InitInterface_Tanq(board) || Status_Tanq() == 0) {
    Assign_Strings(message, "The interface did not open.");
    Error_StatoTypes = 1;
    return 1;
  }
  Connect();
  if (dead) {
    Assign_Strings(message, NoHead_PotDevice);
    Error_StatoTypes = 5;
    return 5;
  }
  // The head carries no calibration record: the Stato P layer's stimulus
  // and read scales come from its defaults, as after a check that finds
  // none. Without them every scale is 0 and no stimulus reaches the cell;
  // kept from a head that was checked before (a restart in the running
  // program), another head's calibration would scale this one's currents.
  InitModule_StPScale();
  StatoState& s = State_StatoTypes;
  Name(s);
  s.BoardVersion = 'A';
  // Without it the multiplexer would be AD 0, the current monitor, whose
  // scale the channel settings would then set to 1 V/V.
  s.MuxAdc = MuxAdc_PotSim;
  s.InterfaceKind = board;
  s.DualChannel = false;
  std::memset(s.SerialNumber, 0, sizeof s.SerialNumber);
  std::memcpy(s.SerialNumber, Serial_PotSim, sizeof Serial_PotSim - 1);
  s.CommandOut = 9;
  s.CommandIn = 17;
  s.CurrentGain = Gain(range);
  s.ManualStandby = manualStandby;
  s.StatusWord = 0;  // the status answers on the digital input word
  SyncState_StatoTypes(0, 0);
  Assign_Strings(message, "StatoP1_USB answers, serial number ");
  Concat_Strings(message, Serial_PotSim);
  Error_StatoTypes = 0;
  return 0;
}

void Finish(bool assign, char version) {
  if (assign) State_StatoTypes.BoardVersion = version;
  // The module starts of the start-up switched the layer's sending off;
  // the head's first board takes its words.
  SendToHardware_StPSet = true;
  SetActiveBoard_StPPanel(1);
}

bool Open(uint8_t board, bool, bool) {
  SetRemap_Tanq(false, false);
  const bool ok = InitInterface_Tanq(board);
  if (ok) Connect();
  return ok;
}

void Shutdown() {
  SetAnalogSource_TanqSim(nullptr);
  SetDigitalObserver_TanqSim(nullptr);
  SendToHardware_StPSet = false;
  SetInputSource_TanqSim(InputSource_TanqSim{});
}

}  // namespace

void Install_PotSim() {
  InitModule_PotSim();
  if (StatoP_PotDevice.filled) return;
  StatoP_PotDevice = PotDeviceProcs{true, InitState, Nothing, Nothing, CheckForLife, Finish, Open, Shutdown};
}

void SetDead_PotSim(bool on) { dead = on; }

void SetManualStandby_PotSim(bool on) {
  manualStandby = on;
  SetStatusBit(ManualStandby_PotSim, on);
  State_StatoTypes.ManualStandby = on;
}

void SetRange_PotSim(int32_t r) {
  range = r < 2 ? 2 : (r > 11 ? 11 : r);
  State_StatoTypes.CurrentGain = Gain(range);
}

int32_t Range_PotSim() { return range; }

void RangeText_PotSim(int32_t r, StrOut text) { DecodeCurrentGain_StPPanel(r, text); }

void SetCellMode_PotSim(uint8_t mode) {
  cellMode = mode > 2 ? 2 : mode;
  State_StatoTypes.CellMode = cellMode;
}

uint16_t StatusWord_PotSim() { return status; }

void Reset_PotSim() {
  dead = false;
  manualStandby = false;
  range = 8;
  cellMode = 0;
  status = 0;
  fullScale = 10.24;
  holding = 0.0;
  stimDivider = 1.0;
  monitorGain = 1.0;
}

void InitModule_PotSim() {
  if (initialized) return;
  initialized = true;
  InitModule_PotDevice();
}
