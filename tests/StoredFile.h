// The data file a recording wrote, read back as File > Open Read Only reads
// it: its groups, series, sweeps and traces by their numbers (1.., as the
// Replay tree counts them), and a trace's samples as stored or as values.
// Also the settings under which a recording test gets a new data file of
// its own, and the model cell of the recording tests. Used by the
// whole-program tests (tests/ProgramRun.h) and by the recording tests of
// the lower folders, which need only the data file.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "platform/tanq/TanqSim.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// The file opened read only for the object's life (a data file still open
// is stored and closed first, as the open does); closed, its trees deleted,
// at the end.
// Every accessor gives NIL or 0 for what the file does not hold, so that a
// test states what it expects with ASSERT_EQ/ASSERT_NE.
class StoredFile {
 public:
  explicit StoredFile(const std::string& path) {
    Assign_Strings(Settings_Setup.DataFile, StrIn::C(path.c_str()));
    opened_ = OpenFiles_FileIO(true, false, ReadFile_FileIO, true);
  }
  ~StoredFile() {
    if (!opened_) return;
    CloseFiles_FileIO(false);
    DeleteTrees_TreeTools(CurrTree_TreeTools);  // the trees go before the heap does
  }
  StoredFile(const StoredFile&) = delete;
  StoredFile& operator=(const StoredFile&) = delete;

  bool opened() const { return opened_; }
  FileTrees& trees() const { return CurrTree_TreeTools; }

  int32_t Groups() const { return Count(trees().PulsedRoot); }
  GroupRecord* Group(int32_t g) const { return At<GroupRecord>(trees().PulsedRoot, g); }
  // The series of a group (g 0: the last group).
  int32_t SeriesIn(int32_t g) const { return Count(Group(g == 0 ? Groups() : g)); }
  SeriesRecord* Series(int32_t g, int32_t s) const { return At<SeriesRecord>(Group(g == 0 ? Groups() : g), s); }
  // Every group's series together.
  int32_t AllSeries() const {
    int32_t n = 0;
    for (int32_t g = 1; g <= Groups(); ++g) n += SeriesIn(g);
    return n;
  }
  int32_t SweepsIn(int32_t g, int32_t s) const { return Count(Series(g, s)); }
  SweepRecord* Sweep(int32_t g, int32_t s, int32_t w) const { return At<SweepRecord>(Series(g, s), w); }
  int32_t TracesIn(int32_t g, int32_t s, int32_t w) const { return Count(Sweep(g, s, w)); }
  TraceRecord* Trace(int32_t g, int32_t s, int32_t w, int32_t k) const { return At<TraceRecord>(Sweep(g, s, w), k); }
  // The first trace of a sweep whose kind has the bit (IMonBit_Pulsed ...).
  TraceRecord* TraceOfKind(int32_t g, int32_t s, int32_t w, int32_t bit) const {
    for (int32_t k = 1; k <= TracesIn(g, s, w); ++k)
      if (Trace(g, s, w, k)->DataKind & bit) return Trace(g, s, w, k);
    return nullptr;
  }

  // A trace's samples as the file holds them (2-byte integers, the form
  // recordings store); empty when the trace has another form or the read
  // fails.
  std::vector<int16_t> Samples(const TraceRecord* trace) const {
    if (trace == nullptr || trace->DataFormat != 0 || trace->DataPoints <= 0) return {};
    std::vector<int16_t> v(size_t(trace->DataPoints));
    if (!ReadTraceData_DataFile(trace, trees().DataFile, trace->DataOffset, trace->DataPoints, 2, v.data(),
                                SwapTrace_DataFile(trace), false))
      return {};
    return v;
  }
  // The samples in the trace's unit: stored step x factor + offset.
  std::vector<double> Values(const TraceRecord* trace) const {
    std::vector<double> out;
    for (int16_t s : Samples(trace)) out.push_back(s * trace->DataFactor + trace->IntegerDataOffset);
    return out;
  }

  template <typename Node>
  static Node* At(void* parent, int32_t k) {
    return parent != nullptr && k >= 1 && k <= Entries_Tree(parent) ? static_cast<Node*>(Get_Tree(parent, k))
                                                                     : nullptr;
  }
  static int32_t Count(void* parent) { return parent != nullptr ? Entries_Tree(parent) : 0; }

 private:
  bool opened_ = false;
};

// A recording test's data files: new files under automatic names ("Run",
// bundled, each sweep appended as it is stored) in folder, the stimulus
// pool's file there too, and a scratch vector for the runner.
struct RecordingSettings {
  std::vector<uint8_t> scratch;
  void Apply(const std::string& folder) {
    InitModule_DataFile();
    InitModule_FileIO();
    scratch.assign(1 << 20, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    State_StimBase.MaxStimPoints = 100000;
    State_StimBase.MaxSamplePoints = 100000;
    State_StimBase.Interactive = true;
    Assign_Strings(Settings_Setup.DataFile, StrIn::C((folder + "Earlier.dat").c_str()));
    Assign_Strings(Settings_Setup.NameDescr, "Run");
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C((folder + "Default.pgf").c_str()));
    Settings_Setup.AutoName = true;
    Settings_Setup.UseBundle = true;
    Settings_Setup.FileFlush = 2;
    Settings_Setup.NotebookAutoStore = false;
    Settings_Setup.SolBaseOn = false;
  }
};

// The simulated Tanq-A with the recording tests' model cell: 1 MOhm +
// 1 MOhm read at 4 V/uA, so that the current input gives twice the
// command potential in AD units.
inline TanqSimConfig DoublingCellOnTanqA() {
  TanqSimConfig config;
  config.board = TanqA_TanqSim;
  config.cell.cm = 0.0;
  config.cell.rs = 1.0e6;
  config.cell.rm = 1.0e6;
  config.cell.gain = 4.0e6;
  return config;
}
