// The impedance calibration: the protocol "EIS_Calibrate" that runs the
// impedance scan once per current range on the model cells, the line per
// frequency that each sweep completes by a pair of phase and attenuation,
// the ".EIS" file of the amplifier, the table made from it and the row of a
// frequency and range that corrects the lock-in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "amplifier_front/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "control/WindowSwitch.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/EncodeNext.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Load.h"
#include "core/SafeSave.h"
#include "core/Store.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "methods/EIS_Method.h"
#include "methods/MethodBuild.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// The table every lookup reads: rows 0..511, column 0 the frequency, columns 1..10 the phase and
// 11..20 the attenuation for range index 0..9; it is zeroed before each fill.
EISCalibrationTable CalibrationTable_EIS_Method = {};

namespace {

// Name of the text buffer that LoadCalibration, SetupCalibrationStep, AfterSweepAcquisition and
// EndRepeat share: calibration sweeps fill it line by line, the loader reads the file into it.
constexpr char kBuffer[] = "EIS_Calibrate";
// Longest line moved between buffer and arrays; each line array has one more char for the
// terminator.
constexpr int32_t kLineLength = 512;

// loaded means the table holds the file named loadedName, so LoadCalibration can skip reading it
// again; inUse means the current amplifier's table may correct the lock-in.
bool loaded = false;
bool inUse = false;
char loadedName[256] = "";

// Default of ManualCorrection_EIS_Method: the pair goes straight into the lock-in settings.
void DefaultCorrection(double phase, double attenuation) {
  Settings_Setup.LockIn.LockIn_ManualPhaseShift = phase;
  Settings_Setup.LockIn.LockIn_ManualAttenuation = attenuation;
}
void NoRefresh() {}

void Highlighted(const char* text) { WriteAlertLine_Hooks(text); }

// Writes before, the path in double quotes, then after; snprintf cuts the text to size.
void Quoted(const char* before, const char* path, const char* after, char* out, size_t size) {
  std::snprintf(out, size, "%s\"%s\"%s", before, path, after);
}

// The file name part of a path (after the last ':' or '/').
const char* NamePart(const char* path) {
  // Example: "Disk:Folder/Amp_12.EIS" gives "Amp_12.EIS"; a path without either separator comes
  // back whole.
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == ':' || *c == '/') name = c + 1;
  return name;
}

// True only for a REPEAT whose 32-byte owner field equals name; copying into 33 zeroed bytes
// terminates a name that fills the whole field.
bool Named(ProtocolEvent* repeat, const char* name) {
  if (!repeat || repeat->kind != Repeat_EventKind) return false;
  char owner[33] = {};
  std::memcpy(owner, Params_ProtBase<RepeatParams>(repeat).owner, 32);
  return std::strcmp(owner, name) == 0;
}

// The zero fill first leaves the unused tail zero, as Named's compare needs; a name longer than
// the field is cut without a terminator.
void SetName(RepeatParams& r, const char* name) {
  std::memset(r.owner, 0, sizeof r.owner);
  std::memcpy(r.owner, name, std::min(std::strlen(name), sizeof r.owner));
}

// The conversion's alerts; the table is not usable after any.
ProtocolEvent* EventAt(int32_t number) {
  // Event by its 1-based number in the current protocol; nullptr without a protocol or outside
  // 1..entries.
  if (!Protocol_ProtBase || number < 1 || number > Entries_Tree(Protocol_ProtBase)) return nullptr;
  return static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, number));
}

// Returns false so callers can end with return Fail(text).
bool Fail(const char* text) {
  OKAlert_Hooks(text);
  return false;
}

}  // namespace

// Both hooks start on their defaults, so a call never goes through a null pointer.
void (*ManualCorrection_EIS_Method)(double phase, double attenuation) = DefaultCorrection;
void (*RefreshLockIn_EIS_Method)() = NoRefresh;

bool TableLoaded_EIS_Method() { return loaded; }
bool TableInUse_EIS_Method() { return inUse; }

// With loaded false the next LoadCalibration reads the file again.
void InitCalibration_EIS_Method() {
  std::memset(CalibrationTable_EIS_Method, 0, sizeof CalibrationTable_EIS_Method);
  loaded = false;
  inUse = false;
  loadedName[0] = 0;
}

void CalibrationFileName_EIS_Method(const TraceRecord* trace, StrOut path) {
  char name[128] = "";
  // One char less than the array keeps room for the terminator.
  NameAndSerialNumber_Amplifier(trace, StrOut(name, sizeof name - 1));
  // The serial comes from the head's memory: a character that would
  // lead the file into another folder, or no character at all, becomes
  // "_", so that the file stays in the common path.
  for (char* c = name; *c; ++c)
    if (*c == '/' || *c == ':' || *c == '\\' || uint8_t(*c) < 32) *c = '_';
  // CommonPath is copied into an array one byte larger and zeroed, so it is terminated even when
  // the field is full.
  char common[sizeof Settings_Setup.CommonPath + 1] = "";
  std::memcpy(common, Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath);
  Assign_Strings(path, StrIn(common));
  Concat_Strings(path, StrIn::C(name));
  Concat_Strings(path, ".EIS");
}

namespace {
// A number in exponent notation, 4 digits, right-aligned in 10 characters
// and longer when needed.
void AppendScientific(double value, StrOut line) {
  char number[40] = "";
  Scientific_Decode(value, StrOut(number, sizeof number - 1), 10);
  // When the decoded text holds a '*', the value is written with "%.3E" instead, without the fixed
  // width.
  if (std::strchr(number, '*')) std::snprintf(number, sizeof number, "%.3E", value);
  Concat_Strings(line, StrIn::C(number));
  Concat_Strings(line, " ");
}
}  // namespace

void CalibrationLine_EIS_Method(int32_t counter, double frequency, StrOut line) {
  char number[40] = "";
  // Counter right-aligned in three places and a space, e.g. 7 gives "  7 "; ParseLines demands it
  // equal the line number.
  std::snprintf(number, sizeof number, "%3d ", int(counter));
  Assign_Strings(line, StrIn::C(number));
  AppendScientific(frequency, line);
}

// Each range's sweep appends one pair, so after k sweeps a line holds counter, frequency and k
// pairs.
void AppendCalibrationPair_EIS_Method(double phase, double attenuation, StrOut line) {
  AppendScientific(phase, line);
  AppendScientific(attenuation, line);
}

namespace {

// A number of the file: a correction that is no number corrects nothing.
bool Number(StrIn line, int32_t& pos, double& value) {
  // NaN or infinity fails like a missing number, so such a line counts as incomplete.
  return Engineering_EncodeNext(line, pos, value) && std::isfinite(value);
}

// The lines of buffer into the table with ranges pairs a line: nullptr, or
// what failed, with the failing line's number in failedLine.
const char* ParseLines(BufferHandle buffer, int32_t ranges, int32_t& failedLine) {
  // Zeroed first, so a failure leaves no rows of an earlier table.
  std::memset(CalibrationTable_EIS_Method, 0, sizeof CalibrationTable_EIS_Method);
  failedLine = 0;
  const int32_t lines = RecordCount_BufferText(buffer);
  if (lines < 1) return "Error loading EIS Calibration table: the file holds no line.";
  // m is the index of the last row read; lines after the 512th are ignored.
  const int32_t m = std::min(lines - 1, kRows_EIS_Method - 1);
  // Pairs are read for range indices 0..q; with 4 ranges q is 3, and pairs after the tenth in a
  // line are never read.
  const int32_t q = std::min(ranges - 1, 9);
  char line[kLineLength + 1];
  for (int32_t i = 0; i <= m; ++i) {
    // Set before each line so a failing return reports that 1-based line.
    failedLine = i + 1;
    Get_BufferText(buffer, i + 1, StrOut(line, kLineLength));
    double* row = CalibrationTable_EIS_Method[i];
    int32_t pos = 0, counter = 0;
    if (!Integer_EncodeNext(StrIn(line), pos, counter)) return "Error loading EIS Calibration table: counter encode error.";
    // A missing or reordered line fails here, as the counter must equal the 1-based line number.
    if (counter != i + 1) return "Error loading EIS Calibration tabel: counter mismatch.";
    if (!Number(StrIn(line), pos, row[0])) return "Error loading EIS Calibration table: frequency mismatch.";
    for (int32_t j = 0; j <= q; ++j) {
      if (!Number(StrIn(line), pos, row[1 + j])) return "Error loading EIS Calibration table: phase encode error.";
      if (!Number(StrIn(line), pos, row[11 + j])) return "Error loading EIS Calibration table: attenuation mismatch.";
    }
    // Indices above the measured ranges get the highest measured pair, so any rangeIndex up to 9
    // finds values; with q 3, columns 5..10 copy column 4.
    for (int32_t j = q + 1; j <= 9; ++j) {
      row[1 + j] = row[1 + q];
      row[11 + j] = row[11 + q];
    }
  }
  // Rows after the last line copy row m, so a frequency below the file's lowest still finds a row;
  // with 200 lines rows 200..511 equal row 199.
  for (int32_t i = m + 1; i < kRows_EIS_Method; ++i)
    std::memcpy(CalibrationTable_EIS_Method[i], CalibrationTable_EIS_Method[m], sizeof CalibrationTable_EIS_Method[m]);
  failedLine = 0;
  return nullptr;
}

}  // namespace

// Both flags drop first; only LoadCalibration raises them after a successful conversion.
bool ConvertCalibration_EIS_Method(BufferHandle buffer, int32_t ranges) {
  loaded = false;
  inUse = false;
  // Without a current range there is no column to fill: such a table
  // corrects nothing.
  if (ranges < 1) {
    std::memset(CalibrationTable_EIS_Method, 0, sizeof CalibrationTable_EIS_Method);
    return false;
  }
  int32_t failedLine = 0;
  // ParseLines' text becomes the alert; the failing line's number is not shown here.
  if (const char* failure = ParseLines(buffer, ranges, failedLine)) return Fail(failure);
  return true;
}

int32_t StoreCalibration_EIS_Method(BufferHandle buffer, StrIn path) {
  BufferHandle temp = nullptr;
  void* block = nullptr;
  int32_t size = 0;
  // The lines are turned into one block first; on failure -1 returns before the file is opened.
  if (!TextToBlock_Store(buffer, 1, temp, block, size)) return -1;
  SafeSave save;
  IOHandle file{};
  int32_t result = 0;
  // Each failing branch returns GetError_IOFiles; a failed or short write aborts the save instead
  // of committing it.
  if (!Begin_SafeSave(path, CipherKey{}, IOWrite, file, save)) {
    result = GetError_IOFiles();
  } else {
    // n goes in as the byte count and comes back as the count written; a short write fails like an
    // error.
    int32_t n = size;
    if (!Write_IOBytes(file, n, block) || n != size) {
      result = GetError_IOFiles();
      Abort_SafeSave(file, save);
    } else if (!Commit_SafeSave(file, save, false)) {
      result = GetError_IOFiles();
    }
  }
  // The block's buffer goes on every path after the conversion.
  Delete_Buffer(temp);
  return result;
}

void LoadCalibration_EIS_Method(const TraceRecord* trace) {
  inUse = false;
  // A negative range index leaves inUse false, so a scan asking for the table measures
  // uncorrected.
  if (EIS_GetCurrentRangeIndex_Amplifier(trace) < 0) return;
  char path[600] = "";
  CalibrationFileName_EIS_Method(trace, StrOut(path, sizeof path - 1));
  const char* name = NamePart(path);
  // Matching by name part alone: the same file name reuses the table without reading.
  if (loaded && std::strcmp(loadedName, name) == 0) {
    inUse = true;
    return;
  }
  // Any earlier buffer of that name is replaced, including lines that EndRepeat kept after a
  // failed check.
  if (BufferHandle old = Lookup_Buffer(kBuffer)) Delete_Buffer(old);
  BufferHandle buffer = Create_Buffer(kBuffer, TextLines_Buffer);
  if (!buffer) {
    OKAlert_Hooks("Impedance Spectroscopy: EIS_Calibration buffer failed to be created.");
    return;
  }
  // On a failed load both flags stay false and the alerts name the path.
  if (Text_Load(StrIn(path), CipherKey{}, buffer, kLineLength, false) != 0) {
    char line[700];
    Quoted("Error loading EIS Calibration file: ", path, ".", line, sizeof line);
    Highlighted(line);
    IOError_Alert("Error loading EIS Calibration file");
  } else {
    loaded = false;
    // Converted for the current amplifier's range count; only success records the name and raises
    // both flags.
    if (ConvertCalibration_EIS_Method(buffer, EIS_GetCurrentRanges_Amplifier())) {
      Assign_Strings(StrOut(loadedName, sizeof loadedName - 1), StrIn::C(name));
      loaded = true;
      inUse = true;
    }
  }
  // Only the table is kept; the buffer goes in both outcomes.
  Delete_Buffer(buffer);
}

// The calibration scan writes rows in falling frequency, so the first row not above 1.001 x
// frequency is the nearest at or below it; with rows 1000 and 1023, 999.5 Hz finds row 1000 since
// 1.001 x 999.5 is 1000.4995.
int32_t LookupRow_EIS_Method(double frequency) {
  for (int32_t i = 0; i < kRows_EIS_Method - 1; ++i)
    if (!(CalibrationTable_EIS_Method[i][0] > 1.001 * frequency)) return i;
  return kRows_EIS_Method - 1;
}

void GetCalibrationCorrection_EIS_Method(const EISParams& p, double frequency, int32_t rangeIndex) {
  // Without the table switch or with a negative range index the lock-in keeps whatever it holds.
  if (!On_ProtBase(p.calibTable) || rangeIndex < 0) return;
  // A scan that asks for the table while it cannot be used measures
  // uncorrected, not with what an earlier table left in the lock-in.
  if (!inUse) {
    ManualCorrection_EIS_Method(0.0, 1.0);
    return;
  }
  // Range indices above 9 use the index-9 columns.
  const int32_t r = std::min(rangeIndex, 9);
  const int32_t row = LookupRow_EIS_Method(frequency);
  ManualCorrection_EIS_Method(CalibrationTable_EIS_Method[row][1 + r], CalibrationTable_EIS_Method[row][11 + r]);
}

bool SetupCalibrationStep_EIS_Method(ProtocolEvent* event, int32_t loopPosition, bool& firstStep) {
  firstStep = false;
  EISParams& p = Params_ProtBase<EISParams>(event);
  int32_t position = loopPosition;
  bool sweep = false;
  ProtocolEvent* outer =
      Protocol_ProtBase ? FindPreviousEvent_ProtProcs(position, 0, Repeat_EventKind, false, true, false, sweep) : nullptr;
  if (!Named(outer, "EIS_Calibrate")) {
    OKAlert_Hooks("Impedance Spectroscopy: preceding REPEAT EIS_Calibration event not found.");
    return false;
  }
  RepeatParams& r = Params_ProtBase<RepeatParams>(outer);
  // The outer REPEAT's counter picks the range, 1-based; a counter below 1 counts as range 1.
  const int32_t k = std::max(r.counter, 1);
  if (!EIS_SetCurrentRange_Amplifier(k, p.sineAmpl)) {
    OKAlert_Hooks("Impedance Spectroscopy: this amplifier does not support EIS_Calibration.");
    return false;
  }
  // The first step sets up the loop: one repetition per range, the lock-in's 180-degree setting
  // saved in spare for EndRepeat, and a fresh buffer with one empty line per distinct adjusted
  // frequency.
  if (k <= 1) {
    firstStep = true;
    r.count = EIS_GetCurrentRanges_Amplifier();
    r.repeatMode = 0;
    r.spare = Settings_Setup.LockIn.LockIn_PhaseRange180 ? 1 : 0;
    if (BufferHandle old = Lookup_Buffer(kBuffer)) Delete_Buffer(old);
    BufferHandle buffer = Create_Buffer(kBuffer, TextLines_Buffer);
    if (!buffer) {
      OKAlert_Hooks("Impedance Spectroscopy: EIS_Calibration buffer failed to be created.");
      return false;
    }
    double length = 0.0;
    const int32_t count = CountFrequencies_EIS_Method(p, false, length);
    // Line count must equal the frequency count, as each frequency's line number is the inner
    // "EIS" loop's counter.
    if (!Insert_BufferText(buffer, 1, count) || RecordCount_BufferText(buffer) != count) {
      OKAlert_Hooks("Impedance Spectroscopy: EIS_Calibration buffer failed to be initialized.");
      return false;
    }
  }
  p.calibrationStep = k;
  return true;
}

void AfterSweepAcquisition_EIS_Method() {
  // Records only during a protocol, for an EIS event with calibration on, inside a REPEAT named
  // "EIS", while the buffer exists.
  if (!ProtocolRunning_MethodBuild()) return;
  ProtocolEvent* event = Event_ProtBase;
  if (!event || event->kind != EIS_EventKind) return;
  EISParams& p = Params_ProtBase<EISParams>(event);
  if (!On_ProtBase(p.calibration)) return;
  int32_t position = CurrentEvent_ProtBase;
  bool sweep = false;
  ProtocolEvent* loop =
      FindPreviousEvent_ProtProcs(position, event->level, Repeat_EventKind, false, false, false, sweep);
  BufferHandle buffer = Lookup_Buffer(kBuffer);
  if (!Named(loop, "EIS") || !buffer) return;
  const int32_t number = Params_ProtBase<RepeatParams>(loop).counter;
  char line[kLineLength + 1] = "";
  Get_BufferText(buffer, number, StrOut(line, kLineLength));
  // The last values of online results 7 and 3 make the pair; result 3 is scaled by the model
  // cell's resistance.
  const double phase = GetLastResult_OnlineRun(7);
  const double attenuation = GetLastResult_OnlineRun(3) * ModelCellResistance_Amplifier();
  StrOut out(line, kLineLength);
  // Only range 1 meets an empty line and writes counter and locFreq; later ranges append their
  // pair.
  if (line[0] == 0) CalibrationLine_EIS_Method(number, p.locFreq, out);
  AppendCalibrationPair_EIS_Method(phase, attenuation, out);
  // A counter outside the buffer or a failed replace gives only a highlighted line; the scan goes
  // on.
  if (number < 1 || number > RecordCount_BufferText(buffer) || !Replace_BufferText(buffer, number, StrIn(line)))
    Highlighted("Impedance Spectroscopy: error storing calibration values");
}

// Runs at the end of every loop but acts only for "EIS_Calibrate".
void EndRepeat_EIS_Method(ProtocolEvent* repeat) {
  if (!Named(repeat, "EIS_Calibrate")) return;
  BufferHandle buffer = Lookup_Buffer(kBuffer);
  if (buffer && RecordCount_BufferText(buffer) >= 1) {
    char path[600] = "";
    CalibrationFileName_EIS_Method(nullptr, StrOut(path, sizeof path - 1));
    char line[700];
    // A line without a measured pair for every range (a sweep that gave no
    // number) would make a table that corrects nothing: the head's stored
    // calibration stays, and the lines stay in their buffer.
    int32_t failedLine = 0;
    loaded = false;
    inUse = false;
    // Checked with the current range count before storing: every line needs a pair for every
    // range.
    if (ParseLines(buffer, EIS_GetCurrentRanges_Amplifier(), failedLine) != nullptr) {
      Quoted("Error storing EIS Calibration file: ", path, ".", line, sizeof line);
      Highlighted(line);
      std::snprintf(line, sizeof line, "Error storing EIS Calibration file: line %d holds no complete measurement.",
                    int(failedLine));
      OKAlert_Hooks(line);
    } else if (StoreCalibration_EIS_Method(buffer, StrIn(path)) == 0) {
      Quoted("EIS Calibration file stored: ", path, ".", line, sizeof line);
      WriteLine_Hooks(line);
      // The stored lines become the table before the buffer is deleted.
      ConvertCalibration_EIS_Method(buffer, EIS_GetCurrentRanges_Amplifier());
      // The table holds the new calibration, but the next scan reads the
      // file again.
      loaded = false;
      inUse = false;
      Delete_Buffer(buffer);
    } else {
      Quoted("Error storing EIS Calibration file: ", path, ".", line, sizeof line);
      Highlighted(line);
      IOError_Alert("Error storing EIS Calibration file");
    }
  }
  // Restores the 180-degree setting saved at the first step, also when nothing was stored.
  Settings_Setup.LockIn.LockIn_PhaseRange180 = Params_ProtBase<RepeatParams>(repeat).spare != 0;
  RefreshLockIn_EIS_Method();
  // The calibration protocol stays in the pool: the runner still walks its
  // events after this loop's end, and the next calibration replaces it.
}

void Calibrate_EIS_Method() {
  // Refused while a protocol runs or a series is acquired.
  if (State_StimBase.ProtocolRunning) {
    Highlighted("Cannot start a Calibration while executing a protocol!");
    return;
  }
  if (State_StimBase.Acquiring) {
    Highlighted("Cannot start a Calibration while acquiring a series!");
    return;
  }
  ProtocolRecord* old = nullptr;
  // An existing "EIS_Calibrate" is made current and deleted, so the new one replaces it.
  if (FindProtocolByName_ProtProcs("EIS_Calibrate", old, 0) && old) {
    SwitchProtocol_ProtProcs(old);
    DeleteProt_ProtProcs();
  }
  if (!CreateNew_ProtProcs("EIS_Calibrate")) {
    OKAlert_Hooks("Protocol \"EIS_Calibrate\" could not be created.");
    return;
  }
  int32_t number = 0;
  bool wasEmpty = false;
  if (!InsertItem_ProtProcs(Repeat_EventKind, true, number, wasEmpty)) {
    OKAlert_Hooks("Protocol event \"REPEAT\" could not be created.");
    return;
  }
  ProtocolEvent* outer = EventAt(number);
  if (!outer || outer->kind != Repeat_EventKind) {
    OKAlert_Hooks("Protocol event \"REPEAT\" not found.");
    return;
  }
  int32_t eisNumber = number;
  if (!InsertItem_ProtProcs(EIS_EventKind, true, eisNumber, wasEmpty)) {
    OKAlert_Hooks("Protocol event \"EIS\" could not be created.");
    return;
  }
  ProtocolEvent* eis = nullptr;
  // The new EIS event is looked for among the three events after the REPEAT.
  for (int32_t i = number + 1; i <= number + 3 && !eis; ++i)
    if (ProtocolEvent* e = EventAt(i); e && e->kind == EIS_EventKind) eis = e;
  if (!eis) {
    OKAlert_Hooks("Protocol event \"EIS\" not found.");
    return;
  }
  // Fetched anew after the second insertion instead of keeping the earlier pointer.
  outer = EventAt(number);
  if (!outer || outer->kind != Repeat_EventKind) {
    OKAlert_Hooks("Protocol event \"REPEAT\" not found.");
    return;
  }
  RepeatParams& r = Params_ProtBase<RepeatParams>(outer);
  SetName(r, "EIS_Calibrate");
  r.repeatMode = 0;
  // One repetition per current range; counter 0 makes the first step range 1.
  r.count = EIS_GetCurrentRanges_Amplifier();
  r.counter = 0;
  r.period = 0.0;
  EISParams& p = Params_ProtBase<EISParams>(eis);
  // From 25000 Hz down to 1 Hz at 100 per decade, about 4.4 decades, so rows fall in frequency as
  // LookupRow needs.
  p.startFreq = 25000.0;
  p.endFreq = 1.0;
  p.sineAmpl = 0.01;
  p.freqPerDec = 100;
  p.cycleCount = 3;
  p.skipCycles = 1;
  // Only the Galvora program kind measures without the theoretical stimulus.
  p.useTheoStim = ProgramKind_StimBase == Galvora_ProgramKind ? 0 : 1;
  p.autoRanging = false;
  // calibration makes each sweep append its pair; calibTable makes GetCalibrationCorrection act.
  p.calibration = true;
  p.calibTable = true;
  SetVoltageRange_Amplifier(0.2);
  ToProtocol_WindowSwitch();
  ToControl_WindowSwitch();
  if (!ExecuteChain_ProtRun("EIS_Calibrate", false, nullptr))
    OKAlert_Hooks("Protocol \"EIS_Calibration\" failed to start.");
}
