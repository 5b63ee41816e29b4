// The configuration that `make run` starts with.
#include <cstdlib>
#include <cstring>
#include <string>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotSim.h"
#include "config/SetupFile.h"
#include "config/SetupStore.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/SafeSave.h"
#include "core/Tree.h"
#include "daq/TanqBase.h"
#include "datafile/Stim.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "methods/Chirp.h"
#include "parameters/ShowPulsed.h"
#include "parameters/ShowPulsedBase.h"
#include "photometry/Photometry.h"
#include "platform/secm/MaxApi.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPRangeFile.h"
#include "records/LockInCalc.h"
#include "records/StatoTypes.h"
#include "secm/control/SECMProcs.h"
#include "secm/instrument/SECMGlobal.h"
#include "shell/AmplifierStep.h"
#include "shell/SimulatedHardware.h"
#include "solutions/SolChanger.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

bool Exists(const std::string& path) {
  int32_t length = 0;
  return Lookup_IOFiles(StrIn::C(path.c_str()), length);
}

// The channels of the potentiostat's first channel: its stimulus DA and
// its current and potential monitors.
struct Channels {
  int16_t stimDac, imonAdc, vmonAdc;
};

// The simulated Stato P1 of the front end when no head is named; a named
// head's own, as its layer maps them.
Channels HeadChannels(uint8_t kind, char letter) {
  if (kind == 0) return {int16_t(StimDac_PotSim), int16_t(ImonAdc_PotSim), int16_t(VmonAdc_PotSim)};
  StatoState s{};
  s.ModelCode = ModelCode_PotAmplInit(kind);
  s.BoardVersion = letter;
  s.ActiveChannel = 0;
  if (kind == 1) {
    VersionToStateFields_StPPanel(s);
  } else {
    VersionToStateFields_StKPanel(s);
  }
  return {s.StimDac, s.ImonAdc, s.VmonAdc};
}

constexpr double kVolts[3] = {0.0, 0.1, 0.0};
constexpr double kSeconds[3] = {0.01, 0.05, 0.01};

// Rest, a step of 0.1 V, rest.
void Segments(Stimulation* sequence, StimChannel* channel) {
  for (int32_t i = 0; i < 3; ++i) {
    auto* s = static_cast<StimSegment*>(Get_Tree(channel, i + 1));
    if (s == nullptr) s = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, channel));
    if (s == nullptr) return;
    FillDefaultStimSegment_PgfPool(sequence, s);
    s->Voltage = kVolts[i];
    s->Duration = kSeconds[i];
  }
}

// The pool of one sequence: the stimulus DA steps to 0.1 V with the
// current monitor sampled on its channel, the potential monitor on a
// second channel without an output.
bool WritePool(const Channels& c) {
  InitModule_PgfPool();
  Shutdown_PgfPool();
  if (!GenDefPool_PgfPool()) return false;
  auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
  if (sequence == nullptr) return false;
  FillDefaultStimulation_PgfPool(sequence, "IV");
  sequence->SampleInterval = 1e-4;
  auto* current = static_cast<StimChannel*>(Get_Tree(sequence, 1));
  auto* potential = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, sequence));
  if (current == nullptr || potential == nullptr) return false;
  FillDefaultChannel_PgfPool(current);
  current->DacChannel = c.stimDac;
  current->AdcChannel = c.imonAdc;
  Segments(sequence, current);
  FillDefaultChannel_PgfPool(potential);
  potential->DacMode = 0;
  potential->StimFlags = 0;
  potential->AdcChannel = c.vmonAdc;
  Assign_Strings(potential->AdcUnit, "V");
  Segments(sequence, potential);
  const bool ok = Save_PgfPool();
  Shutdown_PgfPool();
  return ok;
}

// A file written whole, through a temporary.
bool WriteWhole(const std::string& name, const void* bytes, int32_t size) {
  SafeSave save;
  IOHandle file;
  if (!Begin_SafeSave(StrIn::C(name.c_str()), nullptr, IOWrite, file, save)) return false;
  int32_t count = size;
  if (!Write_IOBytes(file, count, bytes) || count != size) {
    Abort_SafeSave(file, save);
    return false;
  }
  return Commit_SafeSave(file, save, false);
}

// "Tipmira.config" of the simulated microscope (platform/secm/SECMSim.h):
// the stage, piezos and counter of demo mode, which the simulation has too,
// its piezos driven in their plain directions. Written whole, byte for byte
// as the program reads it.
bool WriteMicroscope(const std::string& name) {
  SECMHardware h;
  DefaultHardware_SECMGlobal(h);
  std::memset(h.Name, 0, sizeof h.Name);
  std::strcpy(h.Name, "Simulated microscope");
  h.PiezoDirX = h.PiezoDirY = h.PiezoDirZ = 1;
  uint8_t image[kHardwareBytes_SECMGlobal] = {};
  ConvertHardware_SECMGlobal(image, h, true);
  return WriteWhole(name, image, kHardwareBytes_SECMGlobal);
}

// The protocol file of the microscope's run folder: a matrix scan runs a
// protocol at each grid point, chosen from the Scan window's list, and
// "Point" records the pool's "IV" sequence once there.
bool WritePointProtocol(const std::string& name) {
  const std::string text =
      "PROTOCOL-FILE 9\n\nPROTOCOL  \"Point\"\n"
      "Series                           ( 0.000s): \"IV\",\"\",\"\"\n";
  return WriteWhole(name, text.data(), int32_t(text.size()));
}

// The limits of the Stato P's self test ("Ranges_1x0.STP") and of its
// calibration ("Selftest_1x0.STP"), which the service window and the
// calibration read under these bare names from the common folder: those of
// a board that works as designed, which the simulated head is.
bool WriteRangeFiles(const std::string& base, char letter) {
  for (const char* name : {"Ranges_1x0.STP", "Selftest_1x0.STP"}) {
    const std::string path = base + name;
    if (Exists(path)) continue;
    static StatoPTestResults limits;
    limits = StatoPTestResults{};
    NominalLimits_StPRangeFile(limits, false);
    if (!Write_StPRangeFile(StrIn::C(path.c_str()), limits, letter)) return false;
  }
  return true;
}

}  // namespace

bool WriteRunConfiguration_AmplifierStep(StrIn folder) {
  std::string base(folder.s, size_t(Length_Strings(folder)));
  if (!base.empty() && base.back() != '/') base += '/';
  const std::string settings = base + "Galvora.set";
  const std::string pool = base + "Galvora.pgf";
  // With the simulated microscope the run folder is the common folder that
  // holds its "Tipmira.config", and the microscope is switched on.
  const bool microscope = Simulated_MaxApi();
  const std::string tipmira = base + "Tipmira.config";
  if (microscope && !Exists(tipmira) && !WriteMicroscope(tipmira)) return false;
  // With a named Stato P head the run folder is the common folder too, where
  // its self test and calibration find their limits.
  const Named_SimulatedHardware named = Environment_SimulatedHardware();
  const bool statoP = named.kind == 1;
  if (statoP && !WriteRangeFiles(base, named.letter)) return false;
  if (Exists(settings)) return true;
  InitModule_SetupStore();
  InitModules_Amplifier();  // the "Pot_" section joins the file
  // So do the solution changer's slots (all "off").
  InitModule_SolChanger();
  Sections_SetupFile[SolChanger_Section] = SettingsSection_SetupFile{ProcessSettings_SolChanger, KeepSettings_SolChanger};
  InitSettings_SetupProcs(false);  // the defaults
  ProgramSettings& s = Settings_Setup;
  // The Stato P1 on the Tanq-B, or the interface and head the environment
  // names, with the stimulus pool on that head's channels.
  s.ActiveAmpl = named.kind != 0 ? named.kind : 1;
  s.AmplVersion = named.kind != 0 ? named.letter : 'A';
  s.AmplBoards = 1;
  s.ADBoard = named.board >= 0 ? uint8_t(named.board) : TanqB_BoardKind;
  s.ADBoardNo = 0;
  const Channels channels = HeadChannels(named.kind, named.letter);
  s.HoldOut = channels.stimDac;
  s.CurrentIn = channels.imonAdc;
  s.VoltageIn = channels.vmonAdc;
  // The Oscilloscope scales each trace to its data: the model cell's
  // currents are a few nA, a flat line on the scale of the current range.
  s.AutoYScaling = true;
  Assign_Strings(s.PgfFile, StrIn::C(pool.c_str()));
  // The data file, the analysis and the protocol file go into the run
  // folder too: a bare default name would be looked for in a "Data" folder
  // beside the program's, and a missing one alerts at every start.
  for (auto* file : {&s.DataFile, &s.OnlineFile, &s.ProtocolFile}) {
    const std::string name(*file);
    const size_t slash = name.find_last_of('/');
    const std::string inRun = base + name.substr(slash == std::string::npos ? 0 : slash + 1);
    Assign_Strings(*file, StrIn::C(inRun.c_str()));
  }
  if (!Exists(pool) && !WritePool(channels)) return false;
  if (microscope) {
    const std::string protocols(s.ProtocolFile);
    if (!Exists(protocols) && !WritePointProtocol(protocols)) return false;
    // The microscope's section, with its defaults, which that start reads.
    s.SECM = true;
    SetInitSettings_SECMProcs();
    Sections_SetupFile[SECMProcs_Section].process = ProcessSettings_SECMProcs;
  }
  if (microscope || statoP) Assign_Strings(s.CommonPath, StrIn::C(base.c_str()));
  // GALVORA_BATCH=1: batch control on as a polling receiver whose batch
  // files lie in the run folder, as the Configuration window's "Batch
  // Communication" list ("Enable as Receiver", "Polling") and "Batch Path"
  // set it.
  const char* batch = std::getenv("GALVORA_BATCH");
  if (batch != nullptr && std::strcmp(batch, "1") == 0) {
    s.BatchCommKind = 1;
    s.BatchCommPolling = true;
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 1;
    Assign_Strings(s.BatchCommPath, StrIn::C(base.c_str()));
  }
  // The sections of the Parameters window, photometry and spectroscopy,
  // with their defaults: the program reads each of them at every start, and
  // each key missing from the file is a "not found" line in the Notebook.
  InitModule_ShowPulsedBase();
  Sections_SetupFile[ShowPulsed_Section] = SettingsSection_SetupFile{ProcessSettings_ShowPulsed, KeepSettings_ShowPulsed};
  InitModule_Photometry();
  Sections_SetupFile[Photometry_Section].process = [](bool) { return ProcessSettings_Photometry(); };
  SetDefaults_Chirp(ChirpSettings_Chirp);
  Sections_SetupFile[Chirp_Section].process = ProcessSettings_Chirp;
  // The lock-in's section with its defaults for this amplifier: without it
  // the file gets whatever lock-in values the process holds once the
  // lock-in has joined, and none before (a test that switches the lock-in
  // on and stores the configuration lost its lock-in settings).
  InitModule_LockInCalc();
  DoInitSettings_LockInCalc(true);
  Sections_SetupFile[LockIn_Section].process = ProcessSettings_LockIn;
  Assign_Strings(ProgramName_StimBase, "Galvora");
  Assign_Strings(SettingsFile_StimBase, StrIn::C(settings.c_str()));
  // The windows at their default places and shown as they are by default
  // (the Oscilloscope, the Control window, the Replay tree, the first
  // analysis graph): none of them is open here, and a store that took their
  // state from their windows would write every one of them hidden, so that a
  // first recording showed nothing.
  const bool ok = StoreSettings_SetupProcs(false, true);
  Clear_Strings(SettingsFile_StimBase);
  return ok;
}
