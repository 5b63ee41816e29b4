#include "amplifier_front/PotDevice.h"

#include <cstring>

#include "daq/Tanq.h"
#include "records/StatoTypes.h"

PotDeviceProcs StatoP_PotDevice;
PotDeviceProcs StatoK_PotDevice;
PotDeviceProcs StatoL_PotDevice;


namespace {

bool initialized = false;

void Name(const char* magic, const char* model) {
  StatoState& s = State_StatoTypes;
  std::memset(s.Magic, 0, sizeof s.Magic);
  std::memcpy(s.Magic, magic, std::strlen(magic));
  std::memset(s.ModelName, 0, sizeof s.ModelName);
  std::strncpy(s.ModelName, model, sizeof s.ModelName - 1);
}

void InitStateP() {
  InitModule_StatoTypes();
  Name("SPSTATE", "StatoP");
  State_StatoTypes.ModelCode = StatoP_StatoModelCode;
}
void InitStateK() {
  InitModule_StatoTypes();
  Name("SKSTATE", "StatoK");
  State_StatoTypes.ModelCode = StatoK_StatoModelCode;
}
void InitStateL() {
  InitModule_StatoTypes();
  Name("SKSTATE", "StatoL");
  State_StatoTypes.ModelCode = StatoLRemote_StatoModelCode;
}
void Nothing() {}

// No head: the interface is opened so that the caller can tell a running
// interface from none, and the head stays silent.
int32_t NoHead(StrOut message, uint8_t board, bool, ScaleLoader_PotDevice) {
  InitInterface_Tanq(board);
  Assign_Strings(message, NoHead_PotDevice);
  Error_StatoTypes = 5;
  return 5;
}

void Finish(bool assign, char version) {
  if (assign) State_StatoTypes.BoardVersion = version;
}

bool Open(uint8_t board, bool, bool) { return InitInterface_Tanq(board); }

PotDeviceProcs Least(void (*initState)()) {
  return PotDeviceProcs{false, initState, Nothing, Nothing, NoHead, Finish, Open, Nothing};
}

}  // namespace

PotDeviceProcs* ForKind_PotDevice(uint8_t kind) {
  if (kind == 1) return &StatoP_PotDevice;
  if (kind == 3 || kind == 4) return &StatoK_PotDevice;
  if (kind == 5 || kind == 6) return &StatoL_PotDevice;
  return nullptr;
}

void Reset_PotDevice() {
  StatoP_PotDevice = Least(InitStateP);
  StatoK_PotDevice = Least(InitStateK);
  StatoL_PotDevice = Least(InitStateL);
}

// The tables hold their defaults from the program's first line on, so that
// what a start installs over them can be told from them.
namespace {
struct InstallDefaults {
  InstallDefaults() { Reset_PotDevice(); }
} installDefaults;
}  // namespace

void InitModule_PotDevice() {
  if (initialized) return;
  initialized = true;
  InitModule_StatoTypes();
  Reset_PotDevice();
}
