// What the imaging application sends back or asks on its own: versions,
// regions of interest and histograms as binhex blocks, the ROI set-up and
// the imaging parameters of sequences, camera options. The decoded values
// go to the photometry and imaging part through Imaging_QZCommProcs.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "batch/BatchComm.h"
#include "batch/QZCommIO.h"
#include "batch/QZCommProcs.h"
#include "core/Decode.h"
#include "core/OSLayer.h"
#include "pgf_editor/PgfDialog.h"

namespace {

// ---- least forms: imaging switched off ----------------------------------------------------
void LeastVersion(int32_t& major, int32_t& minor) {
  // With imaging switched off, the version reported is 1.9, which ImagingGetVersion answers as "1,
  // 9".
  major = 1;
  minor = 9;
}
void LeastCheckVersion(int32_t, int32_t) {}
// The block handlers turn this FALSE and its "not active" reason into the reply "failed (not
// active)".
bool LeastSeriesROI(int32_t, int32_t, bool, int32_t, int32_t, int32_t, const float*, StrOut reason) {
  Assign_Strings(reason, "not active");
  return false;
}
bool LeastHisto(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double, const float*,
                StrOut reason) {
  Assign_Strings(reason, "not active");
  return false;
}
// Without imaging, ImagingSetSeqROI finds the sequence but replies "failed".
bool LeastSeqROI(Stimulation*, int32_t) { return false; }
void LeastOverlap(bool) {}
void LeastLabel(int32_t, StrIn) {}
void LeastModes(int32_t) {}
void LeastRange(double) {}
// Answering FALSE here makes ImagingSequence reply "not_found" for every sequence, so
// ImagingPrimeSeq and ImagingGetParams never reach their keywords or values.
bool LeastGetParameters(Stimulation*, double*, int32_t*) { return false; }
bool LeastSetParameters(Stimulation*, const double*, const int32_t*, bool) { return false; }
bool LeastExpand(Stimulation*) { return false; }
void LeastRemove(Stimulation*) {}

// Appends to the reply line that StartReply_BatchComm began; it never starts one itself.
void Reply(const char* word) { Concat_Strings(OutputString_BatchComm, StrIn::C(word)); }

// The byte order, the character count and the block of binhex text of
// values 4-byte values; the values in this host's order. FALSE after a
// range or syntax error.
bool ReadValues(int32_t values, std::vector<float>& out) {
  // The order is 0 or 1, and the declared character count is capped one below the line size.
  int32_t order = 0, count = 0;
  if (!GetNextNumber_BatchComm(0, 1, order) || !GetNextNumber_BatchComm(0, kLineSize_BatchComm - 1, count))
    return false;
  // The static buffer is shared by every call and overwritten on each one; the decoded values are
  // copied out before returning.
  static char text[kLineSize_BatchComm];
  int32_t read = 0;
  GetNextBlock_BatchComm(StrOut(text, kLineSize_BatchComm - 1), read);
  // The values must lie within the block the sender declared.
  if (read != count || int64_t(values) * 8 > int64_t(count)) {
    Error_BatchComm = 2;
    return false;
  }
  // Decoding is in place, so the bytes of value i start at text + 4*i.
  BinhexToChar_BatchComm(text, count);
  out.assign(size_t(values), 0.0f);
  // Order 1 marks a little-endian sender: on a little-endian host order 1 copies as it is and
  // order 0 reverses each value.
  const bool swap = (order == 1) != IsLittleEndian();
  for (int32_t i = 0; i < values; ++i) {
    uint8_t b[4];
    std::memcpy(b, text + 4 * i, 4);
    // Reverses all four bytes, turning 0A0B0C0D into 0D0C0B0A.
    if (swap) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    // Copying the bytes into the float gives its value without reading one type through a pointer
    // to another.
    std::memcpy(&out[size_t(i)], b, 4);
  }
  return true;
}

// Appends "failed (reason)" after the command word already in the reply.
void Failed(const char* reason) {
  Reply("failed (");
  Reply(reason);
  Reply(")");
}

// The value in the scientific form of Scientific_Decode, used for the real parameters in
// ImagingGetParams.
std::string Exponent(double value) {
  char text[32] = "";
  Scientific_Decode(value, text, 12);
  return text;
}

}  // namespace

// The entries follow the field order of QZImagingServices, from getVersion to remove.
const QZImagingServices DefaultImaging_QZCommProcs = {
    LeastVersion, LeastCheckVersion, LeastSeriesROI,     LeastHisto,         LeastSeqROI,  LeastOverlap, LeastLabel,
    LeastModes,   LeastRange,        LeastGetParameters, LeastSetParameters, LeastExpand, LeastRemove};
// A modifiable copy of the least forms, so its entries can be replaced while the defaults stay
// available.
QZImagingServices Imaging_QZCommProcs = DefaultImaging_QZCommProcs;

// The reply is the command word and the two numbers, for example "ImagingGetVersion  1, 9".
void ImagingGetVersion_QZCommProcs() {
  int32_t major = 0, minor = 0;
  Imaging_QZCommProcs.getVersion(major, minor);
  StartReply_BatchComm("ImagingGetVersion  ");
  Reply((std::to_string(major) + ", " + std::to_string(minor)).c_str());
}

// Only a malformed reply gets an answer (just the command word); a well-formed one is handed to
// checkVersion and no reply line is started here.
void ImagingReplyToGetVersion_QZCommProcs() {
  int32_t major = 0, minor = 0;
  if (!GetNextNumber_BatchComm(0, INT32_MAX, major) || !GetNextNumber_BatchComm(0, INT32_MAX, minor)) {
    StartReply_BatchComm("ImagingGetVersion  ");
    return;
  }
  Imaging_QZCommProcs.checkVersion(major, minor);
}

// offline is 0 or 1, rois 0 to 6, and at most a line's worth of values at 8 characters each.
void ImagingSetSeriesROI_QZCommProcs() {
  StartReply_BatchComm("ImagingSetSeriesROI  ");
  int32_t group = 0, series = 0, offline = 0, rois = 0, offset = 0, values = 0;
  if (!GetNextNumber_BatchComm(1, INT32_MAX, group) || !GetNextNumber_BatchComm(1, INT32_MAX, series) ||
      !GetNextNumber_BatchComm(0, 1, offline) || !GetNextNumber_BatchComm(0, 6, rois) ||
      !GetNextNumber_BatchComm(0, INT32_MAX, offset) || !GetNextNumber_BatchComm(0, kLineSize_BatchComm / 8, values))
    return;
  std::vector<float> data;
  if (!ReadValues(values, data)) return;
  char reason[129] = "";
  if (Imaging_QZCommProcs.setSeriesROI(group, series, offline == 1, rois, offset, values, data.data(),
                                       StrOut(reason, 128)))
    Reply("Done");
  else
    Failed(reason);
}

void ImagingSetHisto_QZCommProcs() {
  StartReply_BatchComm("ImagingSetHisto  ");
  int32_t group = 0, series = 0, total = 0, first = 0, perSweep = 0, inBlock = 0, width = 0, bins = 0;
  double range = 0.0;
  if (!GetNextNumber_BatchComm(1, INT32_MAX, group) || !GetNextNumber_BatchComm(1, INT32_MAX, series) ||
      !GetNextNumber_BatchComm(1, INT32_MAX, total) || !GetNextNumber_BatchComm(0, INT32_MAX, first) ||
      !GetNextNumber_BatchComm(1, INT32_MAX, perSweep) || !GetNextNumber_BatchComm(1, INT32_MAX, inBlock) ||
      !GetNextNumber_BatchComm(1, INT32_MAX, width) || !GetNextNumber_BatchComm(1, INT32_MAX, bins) ||
      !GetNextReal_BatchComm(range))
    return;
  // Values beyond what one line can carry are out of range before any
  // product of the counts could overflow.
  if (int64_t(inBlock) * int64_t(bins) > kLineSize_BatchComm / 8) {
    Error_BatchComm = 2;
    return;
  }
  std::vector<float> data;
  // The check above keeps inBlock * bins within a line, so this int32_t product cannot overflow.
  if (!ReadValues(inBlock * bins, data)) return;
  char reason[129] = "";
  if (Imaging_QZCommProcs.setHisto(group, series, total, first, perSweep, inBlock, width, bins, range, data.data(),
                                   StrOut(reason, 128)))
    Reply("Done");
  else
    Failed(reason);
}

// An unknown sequence name answers "not_found" rather than an error code.
void ImagingSetSeqROI_QZCommProcs() {
  StartReply_BatchComm("ImagingSetSeqROI  ");
  char name[33];
  int32_t rois = 0;
  if (!ReadName_QZCommIO(name, 32) || !GetNextNumber_BatchComm(0, INT32_MAX, rois)) return;
  Stimulation* sequence = FindSequence_PgfDialog(name);
  if (sequence == nullptr) {
    Reply("not_found");
    return;
  }
  Reply(Imaging_QZCommProcs.setSeqROI(sequence, rois) ? "Done" : "failed");
}

// A bad value replaces the whole reply line; a good one echoes the value with ", Done" before the
// setting is applied.
void ImagingSetOverlapReadout_QZCommProcs() {
  int32_t value = 0;
  if (!GetNextNumber_BatchComm(0, 1, value)) {
    Assign_Strings(OutputString_BatchComm, "ImagingSetOverlapReadout failed");
    return;
  }
  StartReply_BatchComm(StrIn::C(("ImagingSetOverlapReadout " + std::to_string(value) + ", Done").c_str()));
  Imaging_QZCommProcs.setOverlapReadout(value == 1);
}

// "Done" is written before the labels are read: a label that can't be read is skipped without
// setBinningLabel for that index, and updateBinningModes still gets the full count.
void ImagingUpdateBinningModes_QZCommProcs() {
  int32_t modes = 0;
  if (!GetNextNumber_BatchComm(0, 5, modes)) return;
  StartReply_BatchComm(StrIn::C(("ImagingUpdateBinningModes " + std::to_string(modes) + ", Done").c_str()));
  for (int32_t i = 0; i < modes; ++i) {
    char label[9];
    if (!GetArgument_QZCommIO(label, 8)) continue;
    Imaging_QZCommProcs.setBinningLabel(i, StrIn::C(label));
  }
  Imaging_QZCommProcs.updateBinningModes(modes);
}

// Only a malformed range gets an answer; a valid one is applied with no reply line started here.
void ImagingSetRange_QZCommProcs() {
  double range = 0.0;
  if (!GetNextReal_BatchComm(range)) {
    StartReply_BatchComm("ImagingSetRange  ");
    return;
  }
  Imaging_QZCommProcs.setRoiRange(range);
}

namespace {

// The sequence named by the next argument with its imaging parameters;
// NIL, with the reply "not_found" when it or its parameters are missing.
Stimulation* ImagingSequence(char* name, double* reals, int32_t* integers) {
  // name must hold 33 characters: a name of up to 32 plus the terminator.
  if (!ReadName_QZCommIO(name, 32)) return nullptr;
  Stimulation* sequence = FindSequence_PgfDialog(StrIn::C(name));
  if (sequence == nullptr || !Imaging_QZCommProcs.getParameters(sequence, reals, integers)) {
    Reply("not_found");
    return nullptr;
  }
  return sequence;
}

}  // namespace

// Starts from the sequence's current parameters, so only the keywords given change; the pairs run
// to the end of the line.
void ImagingPrimeSeq_QZCommProcs() {
  StartReply_BatchComm("ImagingPrimeSeq  ");
  char name[33];
  double reals[kImagingReals_QZCommProcs] = {};
  int32_t integers[kImagingIntegers_QZCommProcs] = {};
  Stimulation* sequence = ImagingSequence(name, reals, integers);
  if (sequence == nullptr) return;
  struct Keyword {
    const char* word;
    int32_t real;     // index into reals, -1 none
    int32_t integer;  // index into integers, -1 none
  };
  static const Keyword kKeywords[] = {
      {"WL1=", 0, -1}, {"WL2=", 1, -1}, {"WL3=", 2, -1}, {"SWT=", 3, -1}, {"ET1=", 4, -1},   {"ET2=", 5, -1},
      {"ET3=", 6, -1}, {"ROT=", 7, -1}, {"CT=", 8, -1},  {"AL=", -1, 0},  {"RP=", -1, 1},    {"ROI=", -1, 2},
      {"BIN=", -1, 3}, {"ROWS=", -1, 4}, {"RANGE=", -1, -1}};
  bool wavelengths = false;
  for (;;) {
    // Looks ahead without moving InIndex_BatchComm to see whether only spaces remain.
    int32_t at = InIndex_BatchComm;
    while (InputString_BatchComm[at] == ' ') ++at;
    if (InputString_BatchComm[at] == 0) break;
    char word[33];
    int32_t count = 0;
    double value = 0.0;
    // Each pair is a keyword string followed by a real, such as "ET1=" then 0.005; a missing value
    // is a syntax error.
    if (!GetNextString_BatchComm(word, count) || !GetNextReal_BatchComm(value)) {
      Error_BatchComm = 1;
      return;
    }
    const Keyword* k = nullptr;
    for (const Keyword& e : kKeywords)
      if (std::strcmp(word, e.word) == 0) k = &e;
    if (k == nullptr) {
      Error_BatchComm = 1;
      return;
    }
    if (k->real >= 0) {
      reals[k->real] = value;
      // Indexes 0 to 2 are the wavelengths, which setParameters is told have changed.
      if (k->real <= 2) wavelengths = true;
    } else if (k->integer >= 0) {
      // Integers are rounded and clamped to ±INT32_MAX: ROI=2.6 gives 3, and AL becomes 1 only
      // when it rounds to 1 (AL=0.6 gives 1, AL=2 gives 0).
      const double r = std::round(value);
      const int32_t v = r > 2147483647.0 ? INT32_MAX : r < -2147483647.0 ? -INT32_MAX : int32_t(r);
      integers[k->integer] = k->integer == 0 ? (v == 1 ? 1 : 0) : v;
    } else {
      // RANGE= takes effect at once, even when a later pair fails the command.
      Imaging_QZCommProcs.setRoiRange(value);
    }
  }
  // All three exposure times being zero removes the sequence's imaging instead of setting the
  // parameters.
  if (reals[4] == 0.0 && reals[5] == 0.0 && reals[6] == 0.0) {
    Imaging_QZCommProcs.remove(sequence);
    Reply("Done");
    return;
  }
  // expand runs only after setParameters succeeded.
  const bool ok = Imaging_QZCommProcs.setParameters(sequence, reals, integers, wavelengths) &&
                  Imaging_QZCommProcs.expand(sequence);
  Reply(ok ? "Done" : "failed");
}

void ImagingGetParams_QZCommProcs() {
  StartReply_BatchComm("ImagingGetParams  ");
  char name[33];
  double reals[kImagingReals_QZCommProcs] = {};
  int32_t integers[kImagingIntegers_QZCommProcs] = {};
  Stimulation* sequence = ImagingSequence(name, reals, integers);
  if (sequence == nullptr) return;
  // The reply lists the quoted name, the reals without Start Wait Time, then AL, RP, Binning, Rows
  // to Read and ROI count.
  std::string list = "\"" + std::string(name) + "\"";
  for (int32_t i : {0, 1, 2, 4, 5, 6, 7, 8}) list += "," + Exponent(reals[i]);
  for (int32_t i : {0, 1, 3, 4, 2}) list += "," + std::to_string(integers[i]);
  Reply(list.c_str());
}
