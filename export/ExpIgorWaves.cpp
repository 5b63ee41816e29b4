// The samples of one trace page into the Igor text file: as a text wave, as
// a binary wave file with its load command, or as a load command that
// reads the raw samples out of the data file; the scaling lines after a
// trace's last page and the stimulus of a trace as a pair of text waves.
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "analysis/OnlineFit.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IgorBinary.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "state/Setup.h"
#include "platform/PFileNames.h"

namespace {

ExportState& E() { return State_ExpBase; }
const ProgramSettings& P() { return Settings_Setup; }

std::string Fixed(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }

// Short names given in this export, by wave name, and the ones in use.
std::map<std::string, std::string> shortNames;
std::set<std::string> usedShort;

}  // namespace

// A line is cut to 1023 bytes so it fits the work buffer with its closing zero, then handed to
// AddWork_ExpASCII.
void WriteLine_ExpIgor(const std::string& line) {
  const size_t n = std::min(line.size(), size_t(1023));
  std::memcpy(E().Work, line.data(), n);
  E().Work[n] = '\0';
  AddWork_ExpASCII();
}

// The text is padded on the left to at least 16 characters so columns line up; a 10-character
// result gets 6 blanks.
std::string Number_ExpIgor(double value) {
  char text[64] = "";
  Scientific_Decode(value, StrOut(text, 63), 16);
  std::string s(text, strnlen(text, sizeof text));
  if (s.size() < 16) s.insert(0, 16 - s.size(), ' ');
  return s;
}

// Empties both tables, so short names given earlier are forgotten and may be given out again.
void ResetShortNames_ExpIgor() {
  shortNames.clear();
  usedShort.clear();
}

// Gives each long name one short name of at most 18 characters and returns the same one on a
// repeat. With a file body longer than 4 characters, the body shrinks to its first 4: a body of 10
// and a 20-character name give 4 + 10 = 14 characters.
std::string LongToShortName_21(const std::string& name) {
  const auto known = shortNames.find(name);
  if (known != shortNames.end()) return known->second;
  const size_t body = size_t(std::max(0, E().FileBodyLength));
  std::string s;
  if (body <= 4) s = name;
  else if (name.size() >= body && name.size() - body <= 14) s = name.substr(0, 4) + name.substr(body);
  // A name the rule cannot fit into the 18 characters of the file: the
  // start of the name and a number, so that its rename line still finds
  // the loaded wave and no two waves of one export load under one name.
  if (s.empty() || s.size() > 18 || usedShort.count(s) != 0) {
    // Numbering starts after the count of names in use and rises until a name is free. With 3
    // names used, the first try is the name's first 16 characters plus "_4".
    for (int32_t n = int32_t(usedShort.size()) + 1;; ++n) {
      const std::string number = "_" + std::to_string(n);
      s = name.substr(0, 18 - number.size()) + number;
      if (usedShort.count(s) == 0) break;
    }
  }
  shortNames[name] = s;
  usedShort.insert(s);
  return s;
}

bool WriteTraceAsASCII_18(const std::string& name, const float* data, int32_t first, int32_t count,
                          bool withHead, bool withEnd) {
  if (withHead) {
    WriteLine_ExpIgor("WAVES " + name);
    WriteLine_ExpIgor("BEGIN");
  }
  // One number a line, straight to the file: these blocks hold millions of lines.
  for (int32_t k = 0; data && k < count && E().WritingOK; ++k) {
    char text[64] = {};
    Scientific_Decode(data[first + k], StrOut(text, 63), 16);
    const int32_t n = int32_t(strnlen(text, sizeof text));
    // Right-aligns the text in 16 columns by moving it, with its zero byte, and filling blanks in
    // front.
    if (n < 16) {
      std::memmove(text + 16 - n, text, size_t(n) + 1);
      std::memset(text, ' ', size_t(16 - n));
    }
    E().WritingOK = WriteLine_ExpBase(text, std::max(n, 16));
  }
  if (withEnd) WriteLine_ExpIgor("END");
  return E().WritingOK;
}

bool WriteBinaryWave_22(const std::string& name, const TraceRecord* trace, const float* data, int32_t first,
                        int32_t count, bool append) {
  if (!trace || !data) return false;
  // The wave inside the file carries the short name and the file the long one; units are cut to 4
  // characters.
  const std::string shortName = LongToShortName_21(name);
  char file[256] = "";
  Assign_Strings(file, StrIn::C(name.c_str()));
  AppendWaveExtension_IgorBinary(file);
  char xUnit[5] = "", yUnit[5] = "";
  std::snprintf(xUnit, sizeof xUnit, "%.4s", Fixed(trace->XUnit, sizeof trace->XUnit).c_str());
  std::snprintf(yUnit, sizeof yUnit, "%.4s", Fixed(trace->YUnit, sizeof trace->YUnit).c_str());
  if (!WriteWave_IgorBinary(data + first, count, 1, 1, false, false, trace->XInterval, StrIn::C(xUnit),
                            StrIn::C(yUnit), StrIn::C(shortName.c_str()), StrIn::C(file), append))
    return false;
  // Only a non-appending write adds the load and rename lines; an appending call adds its samples
  // to the file already named.
  if (!append) {
    WriteLine_ExpIgor(std::string("X LoadWave/O/H/P=") + E().IgorPath + " \"" + file + "\"");
    if (shortName != name) WriteLine_ExpIgor("X Rename " + shortName + ", " + name);
  }
  return E().WritingOK;
}

namespace {
// A current factor of 0 falls back to the stored data factor. The integer offset counts only for
// formats 0 and 1.
double EffectiveFactor(const TraceRecord* t) { return t->CurrentFactor != 0.0 ? t->CurrentFactor : t->DataFactor; }
double EffectiveOffset(const TraceRecord* t) {
  return (t->DataFormat <= 1 ? t->IntegerDataOffset : 0.0) + t->CurrentOffset;
}
}  // namespace

bool WriteGBLoadCommand_19(const std::string& file, const TraceRecord* trace, int32_t start, int32_t count) {
  const double f = EffectiveFactor(trace);
  const char* type = nullptr;
  switch (trace->DataFormat) {
    // For formats 0 and 1, a factor of ±1 (within 1e-6 or 1e-12) keeps the first type pair and any
    // other factor picks the second. Formats 2 and 3 have one pair each, and any other format
    // stops with an error.
    case 0: type = std::fabs(std::fabs(f) - 1.0) > 1e-6 ? "/T={16,2}" : "/T={16,16}"; break;
    case 1: type = std::fabs(std::fabs(f) - 1.0) > 1e-12 ? "/T={32,4}" : "/T={32,32}"; break;
    case 2: type = "/T={2,2}"; break;
    case 3: type = "/T={4,4}"; break;
    default:
      WriteAlertLine_Hooks("Error: unsupported data-format.");
      return false;
  }
  std::string line = "X GBLoadWave ";
  // /B is added when the trace's data kind has the little-endian bit.
  if (trace->DataKind & LittleEndianBit_Pulsed) line += "/B";
  line += "/O/N=Velnorwave";
  line += type;
  line += "/Y={0," + Number_ExpIgor(f) + "}/W=1/U=" + std::to_string(count);
  // The byte start is computed in 64 bits: a data offset of 1000 and start 50 at 2 bytes a point
  // give 1100.
  const int64_t offset = int64_t(trace->DataOffset) + int64_t(start) * BytesPerPoint_DataFile(trace->DataFormat);
  line += "/S=" + std::to_string(offset);
  // Igor opens the data file by its name on disk.
  line += std::string("/P=") + E().IgorPath + " \"" + ToUTF8Name_PFileNames(file) + "\"";
  WriteLine_ExpIgor(line);
  return E().WritingOK;
}

bool WriteUsingGBLoad_20(const std::string& name, SweepRecord* sweep, TraceRecord* trace, int32_t first,
                         int32_t count) {
  // A count of 0 or less still loads one point. The load starts at LoaderInt1 plus first for the
  // trace and again for its leak.
  if (count <= 0) count = 1;
  const FileTrees& t = CurrTree_TreeTools;
  char file[256] = "";
  ExtractNameFromPath_IOBase(StrIn::C(trace->InTempFile ? t.TempFilePath : t.FilePath), file);
  if (!WriteGBLoadCommand_19(file, trace, trace->LoaderInt1 + first, count)) return false;
  WriteLine_ExpIgor("X Rename Velnorwave0, " + name);
  double offset = EffectiveOffset(trace) - trace->YOffset;
  if (P().SubtractZero) offset -= trace->ZeroData;
  // The offset line is written when the sum is non-zero or NaN.
  if (offset != 0.0 || std::isnan(offset))
    WriteLine_ExpIgor("X " + name + " = " + name + " + " + Number_ExpIgor(offset));
  TraceRecord* leak = nullptr;
  // When the program does not subtract leak, the leak trace's same points are loaded, added and
  // then removed.
  if (!P().SubtractLeak && GetLeakTrace_Display(sweep, trace, leak) && leak) {
    char leakFile[256] = "";
    ExtractNameFromPath_IOBase(StrIn::C(leak->InTempFile ? t.TempFilePath : t.FilePath), leakFile);
    if (!WriteGBLoadCommand_19(leakFile, leak, leak->LoaderInt1 + first, count)) return false;
    WriteLine_ExpIgor("X " + name + " = " + name + " + Velnorwave0");
    WriteLine_ExpIgor("X KillWaves Velnorwave0");
  }
  return E().WritingOK;
}

void PutWaveEnd_17(const std::string& name, const std::string& graph, const std::string& title,
                   SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t first,
                   const AxisFlags& axes) {
  const double base = TraceTime_ExpBase(series, sweep, trace);
  // The x of a sample counts from the trace's first sample, as the raw
  // load does, also when only a later part of the trace is loaded.
  const double x0 = base + trace->TimeOffset + trace->XInterval * (double(trace->LoaderInt1) + first);
  WriteLine_ExpIgor("X SetScale/P x," + Number_ExpIgor(x0) + ", " + Number_ExpIgor(trace->XInterval) + ",\"" +
                    Fixed(trace->XUnit, sizeof trace->XUnit) + "\", " + name);
  WriteLine_ExpIgor("X SetScale y,0,0,\"" + Fixed(trace->YUnit, sizeof trace->YUnit) + "\", " + name);
  if (P().IgorGraph && !IsParametricTrace_Display(trace)) {
    // Whether the graph opens is found before AppendDisplayCommand_16 notes it as made. Only a
    // newly opened graph goes on a layout page, and parametric traces get no graph line.
    const bool opens = (axes.newAxis && axes.sameLeft) || !GraphMade_ExpIgor(graph);
    AppendDisplayCommand_16(name, graph, title, series, sweep, trace, base, axes);
    if (opens) MoveToLayout_ExpIgor(graph, 0, true);
  }
}

namespace {
// One row of a two-column text wave: two numbers separated by three blanks.
void Add2Reals_8(double x, double y) { WriteLine_ExpIgor(Number_ExpIgor(x) + "   " + Number_ExpIgor(y)); }
}  // namespace

bool AddPotential_13(const std::string& name, SweepRecord* sweep, TraceRecord* trace) {
  StimRoot* root = CurrTree_TreeTools.StimRoot;
  auto* stim = sweep && root ? static_cast<Stimulation*>(Get_Tree(root, sweep->StimCount)) : nullptr;
  StimChannel* channel = stim ? GetTraceDASource_StimDecode(trace, stim) : nullptr;
  // Without a stimulus channel for the trace, no waves are written and the current write state is
  // returned.
  if (!channel) return E().WritingOK;
  const std::string durName = Legal_ExpIgor(name + "_Dur");
  const std::string ampName = Legal_ExpIgor(name + "_Amp");
  WriteLine_ExpIgor("WAVES " + durName + " " + ampName);
  WriteLine_ExpIgor("BEGIN");
  // Time starts at minus the trace's XStart. Every segment moves time on by its length, but only a
  // segment of positive length adds points.
  double t = -trace->XStart;
  bool first = true;
  const int32_t segments = Entries_Tree(channel);
  for (int32_t k = 1; k <= segments && E().WritingOK; ++k) {
    auto* segment = static_cast<StimSegment*>(Get_Tree(channel, k));
    int32_t start = 0;
    double d = 0;
    SegmentLength_StimDecode(sweep->SweepCount, stim, channel, trace->XInterval, k, start, d);
    const double a = SegmentAmplitude_OnlineFit(sweep, trace, stim, segment);
    if (d > 0) {
      // The first segment of positive length adds an extra start point, with time raised to 0 if
      // negative. After that, a class 1 segment adds only its end point and others add start and
      // end. For example, 0.01 s at -0.07 then 0.02 s at -0.02 give (0,-0.07) twice, (0.01,-0.07),
      // (0.01,-0.02) and (0.03,-0.02).
      if (first) {
        first = false;
        if (t < 0) t = 0;
        Add2Reals_8(t, a);
      }
      if (!segment || segment->SegmentClass != 1) Add2Reals_8(t, a);
      Add2Reals_8(t + d, a);
    }
    t += d;
  }
  WriteLine_ExpIgor("END");
  WriteLine_ExpIgor("X SetScale x, 0,0,\"s\", " + durName);
  WriteLine_ExpIgor("X SetScale y, 0,0,\"" + Fixed(channel->DacUnit, sizeof channel->DacUnit) + "\", " + ampName);
  return E().WritingOK;
}
