/*
 * Reads and writes the version string, the scale record and the C-fast table in the board's
 * EEPROM, and builds factory images of both records. Each transfer runs between Connect(true) and
 * Connect(false). A record area starts with a 16-byte ID, a 32-bit checksum and a byte-order mark,
 * packed by the Bytes procedures. Reading checks the mark, rereads the header swapped when the
 * order is not the host's, matches the ID, and compares the checksum computed with its own field
 * zeroed. Writing packs the record, seals the header twice so the checksum covers the final
 * header, and writes the pages.
 */
#include "amplifier/VxNEEPROM.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/Bytes.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Strings.h"
#include "daq/GLP.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "numerics/VectorInt.h"
#include "platform/head/StatoPHeadApi.h"
#include "window/TermIO.h"

CFastTable CFastTable_VxNAuto = {};
bool CFastFileLoaded_VxNInit = false;

namespace {

constexpr char kVersionID[] = "EEPROM_Vexa";
constexpr int32_t kLineSet = 0;

// The start of each area: the ID at byte 0, the checksum at 16 and the byte-order mark at 20.
struct AreaHeader {
  char ID[16];
  uint32_t Checksum;
  uint8_t ByteOrder;
};

void ProcessHeader(AreaHeader& h) {
  ProcessPoly8_Bytes(0, h.ID, 16);
  ProcessCard32_Bytes(16, h.Checksum);
  ProcessByte_Bytes(20, h.ByteOrder);
}

// 1 on a little-endian host, 0 otherwise. CheckArea treats any other mark as the opposite order.
uint8_t HostOrder() { return IsLittleEndian() ? 1 : 0; }

// Switching on also calls the select routine with false and waits 0.05 before the caller's
// transfer. Switching off only reroutes the data path.
void Connect(bool on) {
  InitEEPROMReadPort_VxNPanel();
  EEPROMDataPath_VxNSet(on);
  if (on) {
    EEPROMSelect_VxNSet(false);
    Wait_VelnorBoards(0.05);
  }
}

// ReadArea appends the library's error text, so a caller's prefix such as "Scale: " stays in
// front. WriteArea replaces the error text instead.
bool ReadArea(int32_t page, uint8_t* buffer, int32_t length, char* errorText, int32_t high) {
  char text[256] = "";
  Connect(true);
  const bool ok = ReadPagesFromEEPROM_VelnorEEPROM(page, buffer, length, EEPROMSelect_VxNSet, kLineSet,
                                                   State_VxNTypes.EEPROMReadPort, State_VxNTypes.CommandPort, text);
  Connect(false);
  if (!ok) Concat_Strings(StrOut(errorText, high), StrIn::C(text));
  return ok;
}

bool WriteArea(int32_t page, const uint8_t* buffer, int32_t length, char* errorText, int32_t high) {
  char text[256] = "";
  Connect(true);
  const bool ok = WritePagesToEEPROM_VelnorEEPROM(page, buffer, length, EEPROMSelect_VxNSet, kLineSet,
                                                  State_VxNTypes.EEPROMReadPort, State_VxNTypes.CommandPort, text);
  Connect(false);
  if (!ok) Assign_Strings(StrOut(errorText, high), StrIn::C(text));
  return ok;
}

// Header checks shared by both areas; the mode the record is read in on
// success.
bool CheckArea(uint8_t* buffer, int32_t length, const char* id, uint8_t emptyMark, const char* what,
               const char* notText, char* errorText, int32_t high, BytesProcessMode& mode) {
  StrOut err(errorText, high);
  AreaHeader h{};
  InitProcs_Bytes(buffer, CopyMode_Bytes);
  ProcessHeader(h);
  mode = CopyMode_Bytes;
  // A mark equal to the caller's empty value reports an empty area before any swap is tried.
  if (h.ByteOrder == emptyMark) {
    Assign_Strings(err, StrIn::C(what));
    Concat_Strings(err, StrIn::C("is empty"));
    return false;
  }
  // Any mark other than the host's is taken as the opposite order. The header is read again in
  // swap mode, and that mode is handed back for the record body.
  if (h.ByteOrder != HostOrder()) {
    mode = SwapMode_Bytes;
    h = AreaHeader{};
    InitProcs_Bytes(buffer, SwapMode_Bytes);
    ProcessHeader(h);
  }
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  // Forces a terminator so that strcmp stays inside the 16-byte ID.
  h.ID[15] = 0;
  if (std::strcmp(h.ID, id) != 0) {
    Assign_Strings(err, StrIn::C(what));
    Concat_Strings(err, StrIn::C(notText));
    return false;
  }
  // The checksum field is zeroed before summing, because it was zero when Seal computed the sum.
  // This changes the caller's buffer.
  std::memset(buffer + 16, 0, 4);
  if (static_cast<uint32_t>(Checksum8_VectorInt(buffer, length)) != h.Checksum) {
    Assign_Strings(err, StrIn::C(what));
    Concat_Strings(err, StrIn::C("CRC error"));
    return false;
  }
  return true;
}

void PackHeader(uint8_t* buffer, const char* id, uint32_t checksum) {
  AreaHeader h{};
  // The ID is copied without its terminator; the zero-filled rest of the array ends it.
  std::memcpy(h.ID, id, std::strlen(id));
  h.Checksum = checksum;
  h.ByteOrder = HostOrder();
  InitProcs_Bytes(buffer, PackMode_Bytes);
  ProcessHeader(h);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
}

// Packs the header with checksum 0, sums the whole area, then packs the header again with that
// sum. The sum therefore covers the ID, the mark and the body with the checksum field zero, which
// is what CheckArea recomputes.
void Seal(uint8_t* buffer, int32_t length, const char* id) {
  PackHeader(buffer, id, 0);
  PackHeader(buffer, id, static_cast<uint32_t>(Checksum8_VectorInt(buffer, length)));
}

// A calibration can only be expired while GLP enforcement is on. The date is copied and cut to 31
// characters before the check.
bool Expired(const char* date) {
  if (!Enforce_GLP) return false;
  char text[32] = {};
  std::strncpy(text, date, sizeof text - 1);
  double age = 0.0;
  return !CheckExpiration_GLP(text, age);
}

bool VrefX2On() { return State_VxNTypes.VrefX2 || ForceVrefX2_VxNBase; }

}  // namespace

// The scale area of board b starts at page 56 b + 4, or at 16 b + 228 for the VrefX2 calibration.
// For board 1 that is page 60 or 244. The C-fast area lies 16 pages after the ordinary scale area,
// page 76 for board 1.
int32_t ScalePage_VxNEEPROM(int32_t board, bool vrefX2) { return vrefX2 ? board * 16 + 228 : board * 56 + 4; }
int32_t CFastPage_VxNEEPROM(int32_t board) { return board * 56 + 20; }

namespace {

// The large layout keeps the version ID text at the start of page 0 and the version from byte 16.
bool ReadLargeVersion(char* text, int32_t high) {
  uint8_t page[256] = {};
  char err[256] = "";
  Connect(true);
  const bool ok = ReadPagesFromEEPROM_VelnorEEPROM(0, page, 256, EEPROMSelect_VxNSet, kLineSet,
                                                   State_VxNTypes.EEPROMReadPort, State_VxNTypes.CommandPort, err);
  Connect(false);
  if (!ok || std::memcmp(page, kVersionID, sizeof kVersionID - 1) != 0) return false;
  // The stored text may fill all nine bytes without a terminator: it is
  // cut so that it always ends inside the caller's array.
  const int32_t n = std::min(high, 9);
  std::memcpy(text, page + 16, static_cast<size_t>(n));
  text[n] = 0;
  return true;
}

// text[high] is terminated after the read, so text needs high + 1 bytes.
bool ReadSmallVersion(char* text, int32_t high) {
  Connect(true);
  const bool ok = ReadVersionString_VelnorEEPROM(text, high, EEPROMSelect_VxNSet, UseSelectProc_VxNBase, kLineSet,
                                                 State_VxNTypes.EEPROMReadPort, State_VxNTypes.CommandPort);
  Connect(false);
  text[high] = 0;
  // A data line that never goes low reads 0xFF throughout (no board
  // answers, or an erased chip): that is no version.
  if (ok && static_cast<uint8_t>(text[0]) == 0xFF) {
    text[0] = 0;
    return false;
  }
  return ok;
}

}  // namespace

// Tries the large layout first, then the small one. EEPROMKind is left at 2, 1 or 0 for the one
// that answered, and IsWriteTarget_VxNEEPROM allows record transfers only for kind 2.
bool ReadVersion_VxNEEPROM(char* text, int32_t high, bool /*flag*/) {
  if (text == nullptr || high < 0) return false;
  State_VxNTypes.EEPROMKind = 2;
  if (ReadLargeVersion(text, high)) return true;
  State_VxNTypes.EEPROMKind = 1;
  if (ReadSmallVersion(text, high)) return true;
  State_VxNTypes.EEPROMKind = 0;
  return false;
}

bool WriteVersion_VxNEEPROM(const char* text, int32_t high, bool large) {
  if (text == nullptr || high < 0) return false;
  if (large) {
    State_VxNTypes.EEPROMKind = 2;
    uint8_t page[256] = {};
    std::memcpy(page, kVersionID, sizeof kVersionID - 1);
    // Copies high + 1 bytes, capped at nine: the same nine bytes that ReadLargeVersion takes back
    // from byte 16.
    std::memcpy(page + 16, text, static_cast<size_t>(std::min(high + 1, 9)));
    char err[256] = "";
    const bool ok = WriteArea(0, page, 256, err, 255);
    if (!ok) {
      WriteString_TermIO(StrIn::C("Writing version to large EEPROM failed: "));
      WriteString_TermIO(StrIn::C(err));
      WriteLn_TermIO();
    }
    return ok;
  }
  State_VxNTypes.EEPROMKind = 1;
  Connect(true);
  const bool ok = WriteStringToEEPROM_VelnorEEPROM(text, high, EEPROMSelect_VxNSet, UseSelectProc_VxNBase, true,
                                                   kLineSet, State_VxNTypes.EEPROMReadPort,
                                                   State_VxNTypes.CommandPort);
  Connect(false);
  return ok;
}

bool ReadScale_VxNEEPROM(char* errorText, int32_t high) {
  std::vector<uint8_t> buffer(ScaleAreaSize_VxNEEPROM, 0);
  // The page depends on the VrefX2 state at the time of the call, so a different setting reaches
  // the other of the two scale areas.
  const int32_t page = ScalePage_VxNEEPROM(GetBoardToSet_VxNPanel(State_VxNTypes.Board), VrefX2On());
  Assign_Strings(StrOut(errorText, high), StrIn::C("Scale: "));
  if (!ReadArea(page, buffer.data(), ScaleAreaSize_VxNEEPROM, errorText, high)) return false;
  BytesProcessMode mode;
  if (!CheckArea(buffer.data(), ScaleAreaSize_VxNEEPROM, "VexaScaleID", 255, "Reading Scale from EEPROM failed: ",
                 "not a scale record.", errorText, high, mode))
    return false;
  Scale_VxNScale = VxNScaleRecord{};
  // The body is unpacked from offset 32 in the byte order CheckArea found.
  InitProcs_Bytes(buffer.data() + 32, mode);
  ProcessScaleRecord_VxNScaleFiles(Scale_VxNScale, true, true);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  char* date = Scale_VxNScale.CalibrationDate;
  // A date without '-' at index 2 and 6 is cleared as if unset.
  if (date[2] != '-' || date[6] != '-') std::memset(date, 0, sizeof Scale_VxNScale.CalibrationDate);
  if (date[0] != 0 && Expired(date)) {
    Assign_Strings(StrOut(errorText, high), StrIn::C("Calibration expired"));
    return false;
  }
  // An empty date is replaced by the present time and the record is written back at once. A
  // failure of that write is ignored, and the read still succeeds.
  if (date[0] == 0) {
    ToAltDate_RealTime(GetTime_RealTime(), Scale_VxNScale.CalibrationDate, false, false);
    char ignored[256];
    WriteScale_VxNEEPROM(ignored, 255);
  }
  Assign_Strings(StrOut(errorText, high), StrIn::C(""));
  ScaleFileLoaded_VxNInit = true;
  return true;
}

bool WriteScale_VxNEEPROM(char* errorText, int32_t high) {
  std::vector<uint8_t> buffer(ScaleAreaSize_VxNEEPROM, 0);
  // This first header only gives the area its layout; Seal below rewrites it with the checksum.
  PackHeader(buffer.data(), "VexaScaleID", 0);
  InitProcs_Bytes(buffer.data() + 32, PackMode_Bytes);
  ProcessScaleRecord_VxNScaleFiles(Scale_VxNScale, false, true);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  Seal(buffer.data(), ScaleAreaSize_VxNEEPROM, "VexaScaleID");
  Assign_Strings(StrOut(errorText, high), StrIn::C(""));
  return WriteArea(ScalePage_VxNEEPROM(GetBoardToSet_VxNPanel(State_VxNTypes.Board), VrefX2On()), buffer.data(), ScaleAreaSize_VxNEEPROM,
                   errorText, high);
}

bool ReadCFast_VxNEEPROM(char* errorText, int32_t high) {
  std::vector<uint8_t> buffer(CFastAreaSize_VxNEEPROM, 0);
  Assign_Strings(StrOut(errorText, high), StrIn::C("CFast table: "));
  if (!ReadArea(CFastPage_VxNEEPROM(GetBoardToSet_VxNPanel(State_VxNTypes.Board)), buffer.data(), CFastAreaSize_VxNEEPROM, errorText, high))
    return false;
  BytesProcessMode mode;
  if (!CheckArea(buffer.data(), CFastAreaSize_VxNEEPROM, "VexaCFastID", 173,
                 "Reading CFast table from EEPROM failed: ", "not a CFast record.", errorText, high, mode))
    return false;
  // The table is cleared before unpacking, and CFastFileLoaded_VxNInit is set only after the whole
  // record has passed CheckArea.
  std::memset(CFastTable_VxNAuto, 0, sizeof CFastTable_VxNAuto);
  InitProcs_Bytes(buffer.data(), mode);
  ProcessCFastRecord_VxNScaleFiles(32, CFastTable_VxNAuto);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  Assign_Strings(StrOut(errorText, high), StrIn::C(""));
  CFastFileLoaded_VxNInit = true;
  return true;
}

bool WriteCFast_VxNEEPROM(char* errorText, int32_t high) {
  std::vector<uint8_t> buffer(CFastAreaSize_VxNEEPROM, 0);
  InitProcs_Bytes(buffer.data(), PackMode_Bytes);
  ProcessCFastRecord_VxNScaleFiles(32, CFastTable_VxNAuto);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  Seal(buffer.data(), CFastAreaSize_VxNEEPROM, "VexaCFastID");
  Assign_Strings(StrOut(errorText, high), StrIn::C(""));
  return WriteArea(CFastPage_VxNEEPROM(GetBoardToSet_VxNPanel(State_VxNTypes.Board)), buffer.data(), CFastAreaSize_VxNEEPROM, errorText,
                   high);
}

// Records go to the EEPROM only on the large layout with selector 0. Reading also needs
// ScaleFromDisk_VxNBase to be off.
bool IsWriteTarget_VxNEEPROM() { return State_VxNTypes.EEPROMKind == 2 && State_VxNTypes.Selector == 0; }

bool IsReadTarget_VxNEEPROM() { return IsWriteTarget_VxNEEPROM() && !ScaleFromDisk_VxNBase; }

namespace {

constexpr int32_t kPoints = 16;

// The mean over sample k of the current monitor's answer to a 1 V step of
// the pipette potential for 1 F charged through tau: the current
// e^(-t/tau) / tau through the monitor's first-order corner tauF, averaged
// over the interval before each sample; the step comes with sample 0, so
// sample 1 is the first to see it.
double StepMean(double tau, double tauF, double dt, int32_t k) {
  // Gives the integral of the filtered response from 0 to t. The first branch is the limit for
  // equal time constants, where the general form would divide by zero.
  auto integral = [tau, tauF](double t) {
    if (std::fabs(tau - tauF) < 1e-15) return 1.0 - std::exp(-t / tau) * (1.0 + t / tau);
    return (tau * (1.0 - std::exp(-t / tau)) - tauF * (1.0 - std::exp(-t / tauF))) / (tau - tauF);
  };
  // Example with tau = tauF: sample 0 is 0, and sample 1 is (1 - e^(-dt/tau)(1 + dt/tau)) / dt.
  return k < 1 ? 0.0 : (integral(k * dt) - integral((k - 1) * dt)) / dt;
}

// The response function the table C-fast measures (the difference of the
// square wave's two halves per volt of its amplitude, in the monitor's
// amperes) that a change of 1 F of a compensation with time constant tau
// makes: the compensation's current counts against the cell's.
void Function(double tau, double tauF, double dt, double* f) {
  for (int32_t k = 0; k < kPoints; ++k) f[k] = 2.0 * StepMean(tau, tauF, dt, k);
}

double Dot(const double* a, const double* b) {
  double sum = 0.0;
  for (int32_t k = 0; k < kPoints; ++k) sum += a[k] * b[k];
  return sum;
}

// Row `row` of the dual basis of the n functions, times x: the kernel that
// gives x for its own function and 0 for the others.
void Dual(const double (*fcns)[kPoints], int32_t n, int32_t row, double x, float* kernel) {
  // Builds the augmented matrix [G | I], where G is the Gram matrix of at most 4 functions.
  // Gauss-Jordan elimination with partial pivoting turns the right half into the inverse of G.
  double g[4][8] = {};
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) g[i][j] = Dot(fcns[i], fcns[j]);
    g[i][n + i] = 1.0;
  }
  for (int32_t c = 0; c < n; ++c) {
    int32_t pivot = c;
    for (int32_t r = c + 1; r < n; ++r)
      if (std::fabs(g[r][c]) > std::fabs(g[pivot][c])) pivot = r;
    for (int32_t k = 0; k < 2 * n; ++k) std::swap(g[c][k], g[pivot][k]);
    const double d = g[c][c];
    for (int32_t k = 0; k < 2 * n; ++k) g[c][k] /= d;
    for (int32_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double m = g[r][c];
      for (int32_t k = 0; k < 2 * n; ++k) g[r][k] -= m * g[c][k];
    }
  }
  for (int32_t k = 0; k < kPoints; ++k) {
    double sum = 0.0;
    // The kernel is row `row` of the inverse of G applied to the functions. Its dot product with
    // function j is therefore 1 for j = row and 0 otherwise, before scaling by x.
    for (int32_t j = 0; j < n; ++j) sum += g[row][n + j] * fcns[j][k];
    kernel[k] = static_cast<float>(x * sum);
  }
}

}  // namespace

void NominalCFastTable_VxNEEPROM(float* table) {
  // The blocks as the table's generation measures them: filter 1 at 10 kHz
  // sampled every 15 us, and at 30 kHz every 5 us (the medium and the high
  // range alike on a nominal board).
  const double interval[3] = {1.5e-5, 5e-6, 5e-6};
  const double corner[3] = {10e3, 30e3, 30e3};
  constexpr double kFast1Tau = 0.5e-6, kStep = 0.5e-6;
  // Each block holds 769 floats: the sample interval at index 0, then three sets of 16 rows of 16
  // kernel values, starting at 1, 257 and 513.
  for (int32_t b = 0; b < 3; ++b) {
    float* t = table + b * 769;
    std::fill(t, t + 769, 0.0f);
    const double dt = interval[b], hz = corner[b], tauF = 1.0 / (2.0 * M_PI * corner[b]);
    t[0] = static_cast<float>(dt);
    // Row r uses the time constant (r + 1) x 0.5 us, so row 2 is 1.5 us and row 15 is 8 us. Rows 0
    // and 1 are filled afterwards.
    for (int32_t row = 2; row < 16; ++row) {
      const double tau = (row + 1) * kStep;
      // C-fast 1, C-fast 2 and the change of C-fast 2's tau between its
      // neighbouring steps, each per Hz of the block's scale; and the
      // running integral of C-fast 2's function for what settles slowly.
      double f[4][kPoints], lo[kPoints], hi[kPoints];
      Function(kFast1Tau, tauF, dt, f[1]);
      Function(tau, tauF, dt, f[2]);
      // The neighbours are held between 0.5 us and 8 us, so at row 15 the upper neighbour equals
      // tau itself.
      Function(std::max(tau - kStep, kStep), tauF, dt, lo);
      Function(std::min(tau + kStep, 16 * kStep), tauF, dt, hi);
      for (int32_t k = 0; k < kPoints; ++k) {
        f[1][k] /= hz;
        f[2][k] /= hz;
        f[3][k] = (hi[k] - lo[k]) / (2.0 * hz);
      }
      // Trapezoidal running sum: f0[k] = dt x hz x (f2[0]/2 + f2[1] + ... + f2[k-1] + f2[k]/2).
      double sum = 0.5 * f[2][0];
      f[0][0] = 0.0;
      for (int32_t k = 1; k < kPoints; ++k) {
        f[0][k] = dt * hz * (sum + 0.5 * f[2][k]);
        sum += f[2][k];
      }
      // The C-fast 1 and C-fast 2 kernels separate only the first three functions. The tau-change
      // kernel also separates the slow integral, using all four.
      Dual(f, 3, 1, 1.0 / hz, t + 1 + 16 * row);
      Dual(f, 3, 2, 1.0 / hz, t + 257 + 16 * row);
      Dual(f, 4, 3, 1.0 / hz, t + 513 + 16 * row);
    }
    // The two shortest time constants share the kernels of 1.5 us.
    for (int32_t set = 0; set < 3; ++set) {
      // Rows 0 and 1 of each set become copies of row 2, the 16 values at offset 32.
      float* first = t + 1 + 256 * set;
      std::copy(first + 32, first + 48, first);
      std::copy(first + 32, first + 48, first + 16);
    }
  }
}

void FactoryAreas_VxNEEPROM(const char* serial, char letter, std::vector<EEPROMArea_StatoPHeadApi>& areas) {
  constexpr int32_t kPage = 256;
  // The live scale, its loaded flag and the C-fast table are saved first, because the images are
  // built in those same globals. They are put back at the end.
  const VxNScaleRecord liveScale = Scale_VxNScale;
  const bool liveScaleLoaded = ScaleFileLoaded_VxNInit;
  std::vector<float> liveCFast(CFastTable_VxNAuto, CFastTable_VxNAuto + CFastValues_VxNScaleFiles);
  LoadDefaults_VxNScale();
  VxNScaleRecord& r = Scale_VxNScale;
  std::memcpy(r.CalibrationDate, "01-Jan-2026", 11);
  std::memset(r.SerialNumber, 0, sizeof r.SerialNumber);
  std::memcpy(r.SerialNumber, serial, std::min(sizeof r.SerialNumber, std::strlen(serial)));
  r.BoardVersion = letter;
  // The two scale areas differ only in VrefX2Calibrated. Each is placed at board 0's page,
  // converted to a byte offset of 256-byte pages.
  for (const bool vrefX2 : {false, true}) {
    r.VrefX2Calibrated = vrefX2;
    std::vector<uint8_t> scale(ScaleAreaSize_VxNEEPROM, 0);
    InitProcs_Bytes(scale.data() + 32, PackMode_Bytes);
    ProcessScaleRecord_VxNScaleFiles(r, false, true);
    InitProcs_Bytes(nullptr, CopyMode_Bytes);
    Seal(scale.data(), ScaleAreaSize_VxNEEPROM, "VexaScaleID");
    areas.push_back({ScalePage_VxNEEPROM(0, vrefX2) * kPage, std::move(scale)});
  }
  // The C-fast table of a nominal board, as its generation finds it there.
  NominalCFastTable_VxNEEPROM(CFastTable_VxNAuto);
  std::vector<uint8_t> cfast(CFastAreaSize_VxNEEPROM, 0);
  InitProcs_Bytes(cfast.data(), PackMode_Bytes);
  ProcessCFastRecord_VxNScaleFiles(32, CFastTable_VxNAuto);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  Seal(cfast.data(), CFastAreaSize_VxNEEPROM, "VexaCFastID");
  // Board 0's C-fast area is page 20, byte offset 5120.
  areas.push_back({CFastPage_VxNEEPROM(0) * kPage, std::move(cfast)});
  Scale_VxNScale = liveScale;
  ScaleFileLoaded_VxNInit = liveScaleLoaded;
  std::copy(liveCFast.begin(), liveCFast.end(), CFastTable_VxNAuto);
}
