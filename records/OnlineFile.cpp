/*
 * Converts the records of the online analysis tree between their file images and their in-memory
 * form, one record per call: level 0 is the root, level 1 a method and level 2 a function.
 * FileToRam copies the image into a scratch buffer, clears the record and fills it either through
 * the Bytes field processors, for images in the other byte order, or through direct copies whose
 * layouts static_asserts check. RamToFile packs a record into that same buffer and hands it back
 * as the image. Both end in ProcessRecordCRC_RecordHooks with per-level counters. The root sets
 * CurrentVersion and ReadFileMaxTraces, which the method and function records read after it depend
 * on for their conversions.
 */
#include "records/OnlineFile.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/Strings.h"
#include "records/OnlineProcs.h"
#include "records/RecordHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// Default hook: graphs behind the stored ones keep their cleared values until another hook is
// installed.
void NoGraphProperties(const OnlineMethod*, int32_t) {}
}  // namespace
GraphPropertiesProc GraphProperties_OnlineFile = NoGraphProperties;
// Image size of each level, indexed by tree level.
int32_t FileSizes_OnlineFile[kLevels_OnlineTree] = {kRootFileSize_OnlineFile, kMethodFileSize_OnlineFile,
                                                    kFunctionFileSize_OnlineFile};
// Set by FileToRam: 1 for an image in the host's order, 2 for one that was byte-swapped, 3 for a
// refused version or a bad level.
uint8_t LoadResult_OnlineFile = 0;
int32_t CurrentVersion_OnlineFile = 0;
// Trace slots of the file being read; the root of each file sets it, 16 when the file gives 0.
int32_t ReadFileMaxTraces_OnlineFile = 32;
// Window number 1 or 2 per graph found in methods of version 9 or older files; cleared by each
// root read.
uint8_t OldGraphWindows_OnlineFile[kGraphs_OnlineTree] = {};

namespace {

// Version every root is written with.
constexpr int32_t kVersion = 11;
// Trace-slot count written into each root and the count files are compared with on reading.
constexpr int32_t kWrittenSlots = 32;
// Offset of the check sum in each level's image; the function's is read at 92 by the fast path of
// FileToRam.
constexpr int32_t kCrcOffsets[kLevels_OnlineTree] = {44, 1868, 92};

// One image buffer shared by reading and writing; the image RamToFile hands out stays valid only
// until the next call.
alignas(8) uint8_t scratch[kMethodFileSize_OnlineFile];
// Record counters per level handed to the check-sum hook; reading a record of a level clears the
// counters of the levels below it.
int32_t counters[kLevels_OnlineTree] = {0, 0, 0};

void Line(const char* text) { WriteAlertLine_Hooks(text); }

// Function kinds whose right operand is a trace reference rather than a plain number.
bool RightIsTrace(uint8_t kind) {
  return kind == 53 || kind == 66 || kind == 79 || kind == 103 || kind == 104;
}

// Kinds without a trace of their own: their YTrace becomes 1 without any lookup.
bool TracelessKind(uint8_t kind) {
  return kind <= 3 || kind == 24 || (kind >= 27 && kind <= 38) || kind == 51 || kind == 52 ||
         (kind >= 60 && kind <= 65) || kind == 73 || kind == 74;
}

// Kinds whose bounds and cursor source are reset when read from version 10 or older files.
bool ExportableKind(uint8_t kind) {
  return kind == 25 || (kind >= 39 && kind <= 51) || kind == 70 || kind == 78;
}

// Scaling image of 40 bytes; byte 33 carries no field.
void ScalingFields(int32_t o, OnlineScaling& s) {
  ProcessLReal_Bytes(o + 0, s.Min);
  ProcessLReal_Bytes(o + 8, s.Max);
  ProcessLReal_Bytes(o + 16, s.GridFactor);
  ProcessInt16_Bytes(o + 24, s.AxisWord);
  ProcessInt16_Bytes(o + 26, s.Tics);
  ProcessByte_Bytes(o + 28, s.AxisByte);
  ProcessByte_Bytes(o + 29, s.AxisPosition);
  ProcessByte_Bytes(o + 30, s.ScaleType);
  ProcessByte_Bytes(o + 31, s.ScaleMode);
  ProcessBool_Bytes(o + 32, s.HideUnit);
  ProcessBool_Bytes(o + 34, s.ZeroLine);
  ProcessBool_Bytes(o + 35, s.Grid);
  ProcessBool_Bytes(o + 36, s.NiceValues);
  ProcessBool_Bytes(o + 37, s.Labels);
  ProcessBool_Bytes(o + 38, s.Centered);
  ProcessBool_Bytes(o + 39, s.IncludeZero);
}

// Entry image of 16 bytes: three int16 numbers, three colour words, then the marker kind and three
// flags.
void EntryFields(int32_t o, OnlineEntry& e) {
  ProcessInt16_Bytes(o + 0, e.XFunction);
  ProcessInt16_Bytes(o + 2, e.YFunction);
  ProcessInt16_Bytes(o + 4, e.MarkerSize);
  ProcessCard16_Bytes(o + 6, e.Color[0]);
  ProcessCard16_Bytes(o + 8, e.Color[1]);
  ProcessCard16_Bytes(o + 10, e.Color[2]);
  ProcessByte_Bytes(o + 12, e.MarkerKind);
  ProcessBool_Bytes(o + 13, e.Used);
  ProcessBool_Bytes(o + 14, e.Connect);
  ProcessBool_Bytes(o + 15, e.SameColor);
}

// Graph image of 152 bytes: flags at 0 to 5, X scaling at 8, Y scaling at 48, entries from 88 in
// 16-byte steps; titles and last limits lie in separate tables of the method image.
void GraphFields(int32_t o, OnlineGraph& g) {
  ProcessBool_Bytes(o + 0, g.Active);
  ProcessBool_Bytes(o + 1, g.Overlay);
  ProcessByte_Bytes(o + 2, g.Wrap);
  ProcessBool_Bytes(o + 3, g.OverlaySweeps);
  ProcessByte_Bytes(o + 4, g.Normalize);
  ProcessBool_Bytes(o + 5, g.Sort);
  ScalingFields(o + 8, g.XScaling);
  ScalingFields(o + 48, g.YScaling);
  for (int32_t j = 0; j < kEntries_OnlineTree; ++j) EntryFields(o + 88 + 16 * j, g.Entries[j]);
}

// Graph i starts at 40 + 152 * i, its title at 1872 + 32 * i and its four last limits in four
// tables of 8 bytes per graph; graph 2 starts at 344 with its title at 1936.
void MethodFields(OnlineMethod& m) {
  ProcessInt32_Bytes(0, m.Mark);
  ProcessPoly8_Bytes(4, m.Name, 32);
  ProcessBool_Bytes(36, m.SharedX1);
  ProcessBool_Bytes(37, m.SharedX2);
  for (int32_t i = 0; i < kStoredGraphs_OnlineTree; ++i) {
    OnlineGraph& g = m.Graphs[i];
    GraphFields(40 + 152 * i, g);
    ProcessPoly8_Bytes(1872 + 32 * i, g.Title, 32);
    ProcessLReal_Bytes(2256 + 8 * i, g.XScaling.LastMin);
    ProcessLReal_Bytes(2352 + 8 * i, g.XScaling.LastMax);
    ProcessLReal_Bytes(2448 + 8 * i, g.YScaling.LastMin);
    ProcessLReal_Bytes(2544 + 8 * i, g.YScaling.LastMax);
  }
}

// The trace reference of a display slot (1-based): enumerator + 1 and kind.
void SlotToTrace(int16_t slot, int16_t& enumerator, uint8_t& kind) {
  // A slot out of range stores kind 0 and enumerator 0.
  enumerator = 0;
  kind = 0;
  if (slot < 1 || slot > kSlots_Setup) return;
  // The stored enumerator is the table's plus one: slot 3 with enumerator 0 and kind 5 is written
  // as (1, 5), and FindSlot subtracts the one again.
  enumerator = static_cast<int16_t>(Settings_Setup.TcEnumerator[slot - 1] + 1);
  kind = static_cast<uint8_t>(Settings_Setup.TcKind[slot - 1]);
}

// The first display slot showing the trace (0: none); every function read
// looks its trace up.
inline int16_t FindSlot(uint8_t kind, int16_t storedEnumerator) {
  // First match wins, so two slots showing the same trace both read back as the lower slot.
  for (int32_t s = 0; s < kSlots_Setup; ++s)
    if (static_cast<uint8_t>(Settings_Setup.TcKind[s]) == kind && Settings_Setup.TcEnumerator[s] == storedEnumerator - 1)
      return static_cast<int16_t>(s + 1);
  return 0;
}

__attribute__((noinline)) int16_t NoSlot(OnlineFunction& f, int16_t enumerator, const char* field) {
  // Fallback when no slot shows the trace: the stored enumerator itself when it lies in 1..37,
  // else 1; FunctionName runs first so the message can carry the label.
  const int16_t fallback = (enumerator - 1 >= 0 && enumerator - 1 <= 36) ? enumerator : 1;
  if (FunctionName_OnlineProcs) FunctionName_OnlineProcs(f);
  char text[160];
  // Zeroed and one byte longer than needed, so the copied label is NUL-terminated for the message.
  char label[33] = {};
  std::memcpy(label, f.Label, sizeof f.Label);
  std::snprintf(text, sizeof text, " ## Error loading function \"%s\": %s\" assignment failed. ## ", label, field);
  Line(text);
  return fallback;
}

inline int16_t TraceToSlot(OnlineFunction& f, uint8_t kind, int16_t enumerator, const char* field) {
  const int16_t slot = FindSlot(kind, enumerator);
  return slot > 0 ? slot : NoSlot(f, enumerator, field);
}

// What a function's file image holds besides the function's own fields:
// the trace references and the name flag.
struct FunctionRefs {
  // storedRight is the right operand as on file, traceEnum and traceKind the reference behind
  // YTrace, rightKind the kind of a right-operand trace, nameValid whether Name is kept.
  int16_t storedRight;
  int16_t traceEnum;
  uint8_t traceKind;
  uint8_t rightKind;
  bool nameValid;
};

// Field list used for byte-swapped images; bytes 92 to 95 hold the check sum and belong to no
// field.
void FunctionFields(OnlineFunction& f, FunctionRefs& r) {
  ProcessInt32_Bytes(0, f.Mark);
  ProcessPoly8_Bytes(4, f.Name, 32);
  ProcessPoly8_Bytes(36, f.Unit, 8);
  ProcessInt16_Bytes(44, f.LeftOp);
  ProcessInt16_Bytes(46, r.storedRight);
  ProcessLReal_Bytes(48, f.LBound);
  ProcessLReal_Bytes(56, f.RBound);
  ProcessLReal_Bytes(64, f.Constant);
  ProcessInt32_Bytes(72, f.XOffs);
  ProcessInt32_Bytes(76, f.YOffs);
  ProcessInt16_Bytes(80, r.traceEnum);
  ProcessByte_Bytes(82, f.Kind);
  ProcessBool_Bytes(83, f.Notebook);
  ProcessBool_Bytes(84, f.DoFit);
  ProcessBool_Bytes(85, r.nameValid);
  ProcessInt16_Bytes(86, f.TargetVal);
  ProcessByte_Bytes(88, f.CursorSource);
  ProcessByte_Bytes(89, r.traceKind);
  ProcessByte_Bytes(90, r.rightKind);
  ProcessByte_Bytes(91, f.CursorCopyFrom);
  ProcessPoly8_Bytes(96, f.Equation, 64);
  ProcessByte_Bytes(160, f.Baseline);
  ProcessByte_Bytes(161, f.SearchDir);
  ProcessInt16_Bytes(162, f.SourceVal);
  ProcessInt16_Bytes(164, f.CursorAnker);
}

// The fields above in the host's byte order, without a call per field: a
// pool holds thousands of functions (an image of the other order still
// goes through the list). The leading fields up to YOffs lie alike in the
// image and in memory; the right operand's place is set from the reference
// afterwards.
constexpr size_t kLeadingFunctionBytes = 80;
// These offsets let one 80-byte copy fill Mark through YOffs directly from the image.
static_assert(offsetof(OnlineFunction, Mark) == 0 && offsetof(OnlineFunction, Name) == 4 &&
                  offsetof(OnlineFunction, Unit) == 36 && offsetof(OnlineFunction, LeftOp) == 44 &&
                  offsetof(OnlineFunction, RightOp) == 46 && offsetof(OnlineFunction, LBound) == 48 &&
                  offsetof(OnlineFunction, RBound) == 56 && offsetof(OnlineFunction, Constant) == 64 &&
                  offsetof(OnlineFunction, XOffs) == 72 && offsetof(OnlineFunction, YOffs) == 76,
              "the leading function fields lie as in the file");

template <typename T>
void Take(T& field, const uint8_t* at) {
  std::memcpy(&field, at, sizeof field);
}
template <typename T>
void Give(uint8_t* at, const T& field) {
  std::memcpy(at, &field, sizeof field);
}

// The fields behind the leading ones, from the image's bytes 80 on (t).
void CopyFunctionTail(const uint8_t* t, OnlineFunction& f, FunctionRefs& r) {
  Take(r.traceEnum, t + 0);
  f.Kind = t[2];
  f.Notebook = t[3] != 0;
  f.DoFit = t[4] != 0;
  r.nameValid = t[5] != 0;
  Take(f.TargetVal, t + 6);
  f.CursorSource = t[8];
  r.traceKind = t[9];
  r.rightKind = t[10];
  f.CursorCopyFrom = t[11];
  std::memcpy(f.Equation, t + 16, sizeof f.Equation);
  f.Baseline = t[80];
  f.SearchDir = t[81];
  Take(f.SourceVal, t + 82);
  Take(f.CursorAnker, t + 84);
}

void CopyFunctionIn(const uint8_t* b, OnlineFunction& f, FunctionRefs& r) {
  // RightOp is filled here too, but FinishFunction sets it from storedRight, which comes from the
  // same two bytes.
  std::memcpy(&f, b, kLeadingFunctionBytes);
  Take(r.storedRight, b + 46);
  CopyFunctionTail(b + kLeadingFunctionBytes, f, r);
}

static_assert(sizeof(OnlineFunction) >= kFunctionFileSize_OnlineFile, "a function record holds its image");

// The image of a function in the host's order converted where it lies (the
// record holds it). The leading fields and the equation are in place
// already; the fields between them are gathered into 16 bytes and moved
// over whole, and the label and run-time fields behind the equation, where
// the image ends, are cleared.
constexpr size_t kMiddle = offsetof(OnlineFunction, Equation) - kLeadingFunctionBytes;
// The record holds the image in place: the equation sits at 96 in both, and bytes 80 to 95 become
// the record's middle fields.
static_assert(kMiddle == 16 && offsetof(OnlineFunction, Equation) == 96 &&
                  offsetof(OnlineFunction, Label) == 96 + sizeof(OnlineFunction::Equation),
              "the equation lies as in the file, the fields before it in 16 bytes");

// Every reference and every field behind the leading ones is read before anything is written,
// because the middle copy overwrites bytes 80 to 95 and the clear removes image bytes 160 to 165,
// where Baseline, SearchDir, SourceVal and CursorAnker lie.
void ConvertFunctionInPlace(OnlineFunction& f, FunctionRefs& r) {
  auto* b = reinterpret_cast<uint8_t*>(&f);
  const uint8_t* t = b + kLeadingFunctionBytes;
  Take(r.traceEnum, t + 0);
  r.nameValid = t[5] != 0;
  r.traceKind = t[9];
  r.rightKind = t[10];
  r.storedRight = f.RightOp;
  // Zeroed so record bytes between the middle fields end as 0; the check-sum bytes of the image
  // are overwritten with them.
  alignas(16) uint8_t middle[kMiddle] = {};
  auto at = [&middle](size_t offset) { return middle + (offset - kLeadingFunctionBytes); };
  std::memcpy(at(offsetof(OnlineFunction, TargetVal)), t + 6, 2);
  std::memcpy(at(offsetof(OnlineFunction, SourceVal)), t + 82, 2);
  *at(offsetof(OnlineFunction, Kind)) = t[2];
  *at(offsetof(OnlineFunction, Notebook)) = t[3] != 0;
  *at(offsetof(OnlineFunction, DoFit)) = t[4] != 0;
  *at(offsetof(OnlineFunction, CursorSource)) = t[8];
  *at(offsetof(OnlineFunction, CursorCopyFrom)) = t[11];
  std::memcpy(at(offsetof(OnlineFunction, CursorAnker)), t + 84, 2);
  *at(offsetof(OnlineFunction, Baseline)) = t[80];
  *at(offsetof(OnlineFunction, SearchDir)) = t[81];
  std::memcpy(b + kLeadingFunctionBytes, middle, kMiddle);
  std::memset(b + offsetof(OnlineFunction, Label), 0, sizeof f - offsetof(OnlineFunction, Label));
}

// Writes into a cleared image; bytes 92 to 95 stay 0 for the check-sum hook, and byte 46 gets
// storedRight, which for trace kinds is the trace's stored enumerator.
void PackFunction(uint8_t* b, const OnlineFunction& f, const FunctionRefs& r) {
  std::memcpy(b, &f, kLeadingFunctionBytes);
  Give(b + 46, r.storedRight);
  Give(b + 80, r.traceEnum);
  b[82] = f.Kind;
  b[83] = f.Notebook ? 1 : 0;
  b[84] = f.DoFit ? 1 : 0;
  b[85] = r.nameValid ? 1 : 0;
  Give(b + 86, f.TargetVal);
  b[88] = f.CursorSource;
  b[89] = r.traceKind;
  b[90] = r.rightKind;
  b[91] = f.CursorCopyFrom;
  std::memcpy(b + 96, f.Equation, sizeof f.Equation);
  b[160] = f.Baseline;
  b[161] = f.SearchDir;
  Give(b + 162, f.SourceVal);
  Give(b + 164, f.CursorAnker);
}

// A method in the host's order, straight from its image into a cleared
// record: the fields of MethodFields, in runs where the image and memory
// lie alike, each flag read as set when its byte is not 0. A method holds
// some 360 flags, which the field list would take one by one.
static_assert(offsetof(OnlineScaling, Max) == 8 && offsetof(OnlineScaling, Tics) == offsetof(OnlineScaling, AxisWord) + 2 &&
                  offsetof(OnlineScaling, AxisByte) == offsetof(OnlineScaling, AxisWord) + 4 &&
                  offsetof(OnlineScaling, AxisPosition) == offsetof(OnlineScaling, AxisWord) + 5 &&
                  offsetof(OnlineScaling, ScaleType) == offsetof(OnlineScaling, AxisWord) + 6 &&
                  offsetof(OnlineScaling, ScaleMode) == offsetof(OnlineScaling, AxisWord) + 7,
              "the scaling's runs lie as in the file");
static_assert(offsetof(OnlineEntry, YFunction) == 2 && offsetof(OnlineEntry, MarkerSize) == 4 &&
                  offsetof(OnlineEntry, Color) == 6 && offsetof(OnlineEntry, MarkerKind) == 12,
              "an entry's numbers lie as in the file");

// A file byte may hold any non-zero value for a set flag; a bool in memory is stored as 1.
inline bool Flag(uint8_t b) { return b != 0; }

// Min and Max go as one 16-byte copy and AxisWord through ScaleMode as one 8-byte copy, as the
// asserts allow; flags are taken one by one.
void CopyScalingIn(const uint8_t* s, OnlineScaling& x) {
  std::memcpy(&x.Min, s, 16);
  Take(x.GridFactor, s + 16);
  std::memcpy(&x.AxisWord, s + 24, 8);
  x.HideUnit = Flag(s[32]);
  x.ZeroLine = Flag(s[34]);
  x.Grid = Flag(s[35]);
  x.NiceValues = Flag(s[36]);
  x.Labels = Flag(s[37]);
  x.Centered = Flag(s[38]);
  x.IncludeZero = Flag(s[39]);
}

void CopyMethodIn(const uint8_t* b, OnlineMethod& m) {
  Take(m.Mark, b);
  std::memcpy(m.Name, b + 4, sizeof m.Name);
  m.SharedX1 = Flag(b[36]);
  m.SharedX2 = Flag(b[37]);
  for (int32_t i = 0; i < kStoredGraphs_OnlineTree; ++i) {
    const uint8_t* g = b + 40 + 152 * i;
    OnlineGraph& graph = m.Graphs[i];
    graph.Active = Flag(g[0]);
    graph.Overlay = Flag(g[1]);
    graph.Wrap = g[2];
    graph.OverlaySweeps = Flag(g[3]);
    graph.Normalize = g[4];
    graph.Sort = Flag(g[5]);
    CopyScalingIn(g + 8, graph.XScaling);
    CopyScalingIn(g + 48, graph.YScaling);
    for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
      const uint8_t* e = g + 88 + 16 * j;
      OnlineEntry& entry = graph.Entries[j];
      // The first 13 bytes, the numbers, colours and marker kind, lie alike and go as one copy.
      std::memcpy(&entry, e, 13);
      entry.Used = Flag(e[13]);
      entry.Connect = Flag(e[14]);
      entry.SameColor = Flag(e[15]);
    }
    std::memcpy(graph.Title, b + 1872 + 32 * i, sizeof graph.Title);
    Take(graph.XScaling.LastMin, b + 2256 + 8 * i);
    Take(graph.XScaling.LastMax, b + 2352 + 8 * i);
    Take(graph.YScaling.LastMin, b + 2448 + 8 * i);
    Take(graph.YScaling.LastMax, b + 2544 + 8 * i);
  }
}

// The image of a method in the host's order from its record, into a
// cleared image: the fields of MethodFields, as CopyMethodIn reads them.
void PackScaling(uint8_t* s, const OnlineScaling& x) {
  std::memcpy(s, &x.Min, 16);
  Give(s + 16, x.GridFactor);
  std::memcpy(s + 24, &x.AxisWord, 8);
  s[32] = x.HideUnit ? 1 : 0;
  s[34] = x.ZeroLine ? 1 : 0;
  s[35] = x.Grid ? 1 : 0;
  s[36] = x.NiceValues ? 1 : 0;
  s[37] = x.Labels ? 1 : 0;
  s[38] = x.Centered ? 1 : 0;
  s[39] = x.IncludeZero ? 1 : 0;
}

void PackMethod(uint8_t* b, const OnlineMethod& m) {
  Give(b, m.Mark);
  std::memcpy(b + 4, m.Name, sizeof m.Name);
  b[36] = m.SharedX1 ? 1 : 0;
  b[37] = m.SharedX2 ? 1 : 0;
  for (int32_t i = 0; i < kStoredGraphs_OnlineTree; ++i) {
    uint8_t* g = b + 40 + 152 * i;
    const OnlineGraph& graph = m.Graphs[i];
    g[0] = graph.Active ? 1 : 0;
    g[1] = graph.Overlay ? 1 : 0;
    g[2] = graph.Wrap;
    g[3] = graph.OverlaySweeps ? 1 : 0;
    g[4] = graph.Normalize;
    g[5] = graph.Sort ? 1 : 0;
    PackScaling(g + 8, graph.XScaling);
    PackScaling(g + 48, graph.YScaling);
    for (int32_t j = 0; j < kEntries_OnlineTree; ++j) {
      uint8_t* e = g + 88 + 16 * j;
      const OnlineEntry& entry = graph.Entries[j];
      std::memcpy(e, &entry, 13);
      e[13] = entry.Used ? 1 : 0;
      e[14] = entry.Connect ? 1 : 0;
      e[15] = entry.SameColor ? 1 : 0;
    }
    std::memcpy(b + 1872 + 32 * i, graph.Title, sizeof graph.Title);
    Give(b + 2256 + 8 * i, graph.XScaling.LastMin);
    Give(b + 2352 + 8 * i, graph.XScaling.LastMax);
    Give(b + 2448 + 8 * i, graph.YScaling.LastMin);
    Give(b + 2544 + 8 * i, graph.YScaling.LastMax);
  }
}

// The method's field list, taken down once: a method holds several hundred
// fields, most of them in runs that lie alike in the image and in memory.
const FieldLayout_Bytes& MethodLayout() {
  // Built on first use by running MethodFields over a static probe record; byte-swapped method
  // loads then reuse it through Apply_Bytes.
  static const FieldLayout_Bytes layout = [] {
    FieldLayout_Bytes l;
    static OnlineMethod probe;
    Describe_Bytes(l, &probe, static_cast<int32_t>(sizeof probe),
                   [](void* r) { MethodFields(*static_cast<OnlineMethod*>(r)); });
    return l;
  }();
  return layout;
}

bool VersionAccepted(int32_t v) {
  // Versions 9 and up load without asking; anything lower asks the user and loads only on
  // agreement.
  if (v >= 9) return true;
  char text[160];
  std::snprintf(text, sizeof text, "This is an unknown \"online\"-file version (v%d).\nLoad anyway?", v);
  return Ask_RecordHooks(StrIn::C(text), false);
}

// Completes a function whose fields and references were taken from its
// image: trace references to display slots, the conversions of older
// files, the label.
inline __attribute__((always_inline)) void FinishFunction(OnlineFunction& f, const FunctionRefs& r) {
  const int16_t storedRight = r.storedRight, traceEnum = r.traceEnum;
  const uint8_t traceKind = r.traceKind, rightKind = r.rightKind;
  const bool nameValid = r.nameValid;
  f.RightOp = storedRight;
  // A reference no slot shows still gets a value, the fallback of NoSlot, and an alert line.
  f.YTrace = TracelessKind(f.Kind) ? 1 : TraceToSlot(f, traceKind, traceEnum, "Trace");
  // The right operand is translated only for trace kinds and only when it is positive.
  if (RightIsTrace(f.Kind) && storedRight > 0) f.RightOp = TraceToSlot(f, rightKind, storedRight, "RightOperand");
  // Trace numbers above the file's slot count move up by the difference: a file with 16 slots and
  // YTrace 20 gives 20 + 32 - 16 = 36; a file with 32 slots is left alone.
  if (ReadFileMaxTraces_OnlineFile != kWrittenSlots && f.YTrace > ReadFileMaxTraces_OnlineFile)
    f.YTrace = static_cast<int16_t>(f.YTrace + kWrittenSlots - ReadFileMaxTraces_OnlineFile);
  if (!nameValid) std::memset(f.Name, 0, sizeof f.Name);
  // For these kinds a non-zero constant moves into LeftOp, rounded and clamped to int16: 40000.4
  // gives 32767 and -2.6 gives -3; Constant becomes 0.
  if ((f.Kind == 51 || f.Kind == 66) && f.Constant != 0.0) {
    const double c = std::round(f.Constant);
    f.LeftOp = static_cast<int16_t>(c > 32767 ? 32767 : (c < -32768 ? -32768 : c));
    f.Constant = 0.0;
  }
  // Kind 69 is read as kind 10 with cursor source 1 and zero offsets.
  if (f.Kind == 69) {
    f.Kind = 10;
    f.CursorSource = 1;
    f.XOffs = f.YOffs = 0;
  }
  // Conversions for files of version 10 or older; SourceVal is kept only for the listed kinds,
  // which take it from TargetVal.
  if (CurrentVersion_OnlineFile <= 10) {
    if (f.Kind == 13 || f.Kind == 102 || f.Kind == 105) f.RightOp = 0;
    if (f.Kind == 28 || f.Kind == 77 || f.Kind == 79 || f.Kind == 98 || f.Kind == 99) {
      f.SourceVal = f.TargetVal;
      f.TargetVal = 0;
    } else {
      f.SourceVal = 0;
    }
    if (ExportableKind(f.Kind)) {
      f.LBound = 0.0;
      f.RBound = 1.0;
      f.CursorSource = (f.Kind == 50 || f.Kind == 51) ? 0 : 1;
    }
  }
  // Run last, after every field it may use has its final value.
  if (FunctionName_OnlineProcs) FunctionName_OnlineProcs(f);
}

}  // namespace

int16_t TraceSlot_OnlineFile(uint8_t kind, int16_t storedEnumerator) { return FindSlot(kind, storedEnumerator); }

// Sets the root's defaults for reading, 32 slots and version 0; only the root level's counter is
// cleared.
void InitModule_OnlineFile() {
  InitModule_OnlineTree();
  counters[0] = 0;
  ReadFileMaxTraces_OnlineFile = kWrittenSlots;
  CurrentVersion_OnlineFile = 0;
}

bool FileToRam_OnlineFile(void* record, int32_t level, int32_t /*fileRecordSize*/, bool swap) {
  // Most records of a pool are functions in the host's order and without
  // a check sum: they are converted where they lie (the record holds the
  // whole function once the tree's sizes are set).
  if (level == 2 && !swap && RamSizes_OnlineTree[2] == static_cast<int32_t>(sizeof(OnlineFunction))) {
    uint32_t stored = 0;
    std::memcpy(&stored, static_cast<uint8_t*>(record) + kCrcOffsets[2], 4);
    if (stored == 0) {
      LoadResult_OnlineFile = 1;
      ++counters[level];
      FunctionRefs r{};
      auto& f = *static_cast<OnlineFunction*>(record);
      ConvertFunctionInPlace(f, r);
      FinishFunction(f, r);
      return true;
    }
  }
  // Checked only after the fast path, which handles level 2 alone.
  if (level < 0 || level >= kLevels_OnlineTree) {
    LoadResult_OnlineFile = 3;
    Line("Fatal error: Illegal OnlineTree.Tree level!");
    return false;
  }
  InitModule_OnlineTree();
  // Taken down before the field processors are set up for this record.
  MethodLayout();
  for (int32_t l = level + 1; l < kLevels_OnlineTree; ++l) counters[l] = 0;
  // The record holds the image on entry, so the image is saved before the record is cleared;
  // fields not on file then start at zero, cleared to the record's memory size.
  std::memcpy(scratch, record, FileSizes_OnlineFile[level]);
  std::memset(record, 0, RamSizes_OnlineTree[level]);
  const BytesProcessMode mode = swap ? SwapMode_Bytes : CopyMode_Bytes;
  InitProcs_Bytes(scratch, mode);
  // Set before the version check, which overwrites it with 3 on refusal.
  LoadResult_OnlineFile = swap ? 2 : 1;
  ++counters[level];
  if (level == 0) {
    OnlineRoot& r = *static_cast<OnlineRoot*>(record);
    int32_t version = 0;
    ProcessInt32_Bytes(0, version);
    if (!VersionAccepted(version)) {
      LoadResult_OnlineFile = 3;
      Line("User cancelled loading wrong version !");
      return false;
    }
    uint8_t slots = 0;
    r.Version = version;
    ProcessInt32_Bytes(4, r.Mark);
    ProcessPoly8_Bytes(8, r.VersionName, 32);
    ProcessByte_Bytes(41, slots);
    ProcessBool_Bytes(42, r.WindowsAssigned);
    ProcessPoly8_Bytes(48, r.GraphWinNr, kStoredGraphs_OnlineTree);
    CurrentVersion_OnlineFile = version;
    // A file that gives no slot count is read as written with 16 slots.
    ReadFileMaxTraces_OnlineFile = slots == 0 ? 16 : slots;
    std::memset(OldGraphWindows_OnlineFile, 0, sizeof OldGraphWindows_OnlineFile);
  } else if (level == 1) {
    OnlineMethod& m = *static_cast<OnlineMethod*>(record);
    // Byte-swapped images go through the field list; images in the host's order are copied
    // directly.
    if (swap)
      Apply_Bytes(MethodLayout(), scratch, &m, mode);
    else
      CopyMethodIn(scratch, m);
    m.Expanded = false;
    // For version 9 or older files the first byte of each graph is taken as a window number 1 or
    // 2, and the first method giving one for a graph keeps it.
    for (int32_t i = 0; CurrentVersion_OnlineFile <= 9 && i < kStoredGraphs_OnlineTree; ++i) {
      const uint8_t window = scratch[40 + 152 * i];
      if (OldGraphWindows_OnlineFile[i] == 0 && (window == 1 || window == 2)) OldGraphWindows_OnlineFile[i] = window;
    }
    // Graphs behind the stored ones get their properties from the installed hook.
    for (int32_t g = kStoredGraphs_OnlineTree; g < kGraphs_OnlineTree; ++g) GraphProperties_OnlineFile(&m, g);
  } else {
    auto& f = *static_cast<OnlineFunction*>(record);
    FunctionRefs r{};
    if (swap)
      FunctionFields(f, r);
    else
      CopyFunctionIn(scratch, f, r);
    FinishFunction(f, r);
  }
  // The check sum is checked on the scratch image after the conversion; FALSE as the last argument
  // selects checking rather than writing.
  if (!ProcessRecordCRC_RecordHooks("Online", counters, level, scratch, FileSizes_OnlineFile[level],
                                    kCrcOffsets[level], false)) {
    Line("Loading Analysis Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_OnlineFile(void* record, int32_t level, void*& image) {
  // Set before the level check, so a failing call still hands back the buffer.
  image = scratch;
  if (level < 0 || level >= kLevels_OnlineTree) {
    Line("Fatal error: Illegal OnlineTree.Tree level!");
    return false;
  }
  // Cleared so gaps between fields and the check-sum bytes start as 0.
  std::memset(scratch, 0, FileSizes_OnlineFile[level]);
  InitProcs_Bytes(scratch, PackMode_Bytes);
  if (level == 0) {
    OnlineRoot& r = *static_cast<OnlineRoot*>(record);
    // Every root is written as version 11 with the program's version text, cut to the field's
    // size, and 32 slots.
    r.Version = kVersion;
    std::memset(r.VersionName, 0, sizeof r.VersionName);
    std::memcpy(r.VersionName, TextVersion_StimBase, strnlen(TextVersion_StimBase, sizeof r.VersionName));
    uint8_t slots = kWrittenSlots;
    ProcessInt32_Bytes(0, r.Version);
    ProcessInt32_Bytes(4, r.Mark);
    ProcessPoly8_Bytes(8, r.VersionName, 32);
    ProcessByte_Bytes(41, slots);
    ProcessBool_Bytes(42, r.WindowsAssigned);
    ProcessPoly8_Bytes(48, r.GraphWinNr, kStoredGraphs_OnlineTree);
  } else if (level == 1) {
    PackMethod(scratch, *static_cast<const OnlineMethod*>(record));
  } else {
    const OnlineFunction& f = *static_cast<const OnlineFunction*>(record);
    FunctionRefs r{};
    // storedRight starts as the operand itself, and nameValid is always TRUE on writing, so
    // reading the file back keeps the name.
    r.storedRight = f.RightOp;
    r.nameValid = true;
    SlotToTrace(f.YTrace, r.traceEnum, r.traceKind);
    // For trace kinds the right operand is written as the trace's stored enumerator, and its kind
    // goes into rightKind.
    if (RightIsTrace(f.Kind) && f.RightOp > 0) SlotToTrace(f.RightOp, r.storedRight, r.rightKind);
    PackFunction(scratch, f, r);
  }
  // TRUE as the last argument makes the hook write the check sum into the image.
  return ProcessRecordCRC_RecordHooks("Online", counters, level, scratch, FileSizes_OnlineFile[level],
                                      kCrcOffsets[level], true);
}

// Records need nothing set up before they are loaded.
void RecordInit_OnlineFile(void*, int32_t) {}
