// The microscope's scans as two-dimensional Igor binary waves, one file per
// image in a new folder beside the data file: a line scan (one series, one
// sweep per line) gives one image per trace, rows along the line and one
// column per line; a matrix scan (one group, one sweep per point) gives one
// image per Notebook result of the online analysis over the matrix.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineRun.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/IgorBinary.h"
#include "core/SafeSave.h"
#include "core/Tree.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "replay/TreeProcs.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

constexpr const char* kMicrometres = "\xB5m";
constexpr const char* kSupport = "support@galvora.invalid";
// At most this many points of a matrix (16 results of 8 bytes each).
constexpr int64_t kMostMatrixPoints = 1 << 20;

std::string Fixed(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }

// The data file's path without its extension.
std::string FileBase() {
  std::string path = Fixed(CurrTree_TreeTools.FilePath, sizeof CurrTree_TreeTools.FilePath);
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of(Separator_IOBase[0]);
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path;
}

// Creates the folder (one that exists already will do).
bool MakeFolder(const std::string& folder) {
  std::string bare = folder;
  if (!bare.empty() && bare.back() == Separator_IOBase[0]) bare.pop_back();
  if (CreateDirectory_IOFiles(StrIn::C(bare.c_str())) || GetError_IOFiles() == -48) return true;
  ErrorMessage_ExpBase("Creating path", true, true);
  return false;
}

void Written(const std::string& file) {
  WriteString_TermIO(StrIn::C("Igor Wave was written to "));
  WriteString_TermIO(StrIn::C(file.c_str()));
  WriteLn_TermIO();
}

// An image file is written whole under a temporary name beside its place
// and only then renamed over it, so that an export that fails or is
// stopped halfway, or a crash, leaves an earlier export of that name as it
// was and never a cut image.
class ImageSave {
 public:
  bool Begin(const std::string& target) {
    if (!Begin_SafeSave(StrIn::C(target.c_str()), nullptr, IOWrite, file_, save_)) return false;
    // The writers open the file by its name; the temporary stays ours
    // (it carries this process's number) while the handle is closed.
    Close_IOBytes(file_);
    temp_ = FromOS_IOBase(save_.temp);
    return true;
  }
  const char* Temp() const { return temp_.c_str(); }
  bool Commit() {
    if (!Open_IOBytes(StrIn::C(temp_.c_str()), nullptr, IORead | IOWrite, file_)) {
      Abort_SafeSave(file_, save_);
      return false;
    }
    return Commit_SafeSave(file_, save_, false);
  }
  ~ImageSave() {
    if (save_.temp[0] != '\0') Abort_SafeSave(file_, save_);
  }

 private:
  IOHandle file_;
  SafeSave save_;
  std::string temp_;  // the temporary's name in the program's characters
};

int32_t PositionIn(void* parent, void* child) {
  for (int32_t k = 1; k <= Entries_Tree(parent); ++k)
    if (Get_Tree(parent, k) == child) return k;
  return 0;
}

// ---- the line scan ------------------------------------------------------------------------

ScanImageColumns_ExpIgor* line = nullptr;

// One column: the trace at the export's position in the sweep, cut or
// padded with NaN to the rows of the selected trace.
bool DoExportScanLine_38(GroupRecord*, SeriesRecord* series, SweepRecord* sweep, void*) {
  SetStartPage_ExpASCII();
  if (Stopped_ForAll()) return false;
  const int32_t column = PositionIn(series, sweep);
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, State_ExpBase.RelevantTrace));
  if (column < 1 || trace == nullptr) return false;
  if (!LoadTrace_Display(series, sweep, trace, true) || trace->TraceData == nullptr) return false;
  return line->Put(column, trace->TraceData, trace->LoadedPoints);
}

// ---- the matrix scan ----------------------------------------------------------------------

struct MatrixExport {
  int32_t nx = 0, ny = 0;
  std::vector<double> values;  // 16 matrices of nx x ny
};
MatrixExport* matrix = nullptr;

// The matrix size from the group's extent and a series' steps; FALSE
// without one.
bool MatrixSize(const GroupRecord* group, const SECMScanRecord& r, int32_t& nx, int32_t& ny) {
  const double fx = group->MatrixWidth / r.XIncrement, fy = group->MatrixHeight / r.YIncrement;
  if (!(r.XIncrement > 0.0) || !(r.YIncrement > 0.0) || !(group->MatrixWidth > 0.0) ||
      !(group->MatrixHeight >= 0.0) || !std::isfinite(fx) || !std::isfinite(fy) || fx > 65535.0 || fy > 65535.0) {
    WriteLine_TermIO(StrIn::C("Error: no information on Matrix dimensions found."));
    return false;
  }
  nx = int32_t(std::round(fx)) + 1;
  ny = int32_t(std::round(fy)) + 1;
  return true;
}

bool ExportSweepMatrix_37(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void*) {
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  double results[16] = {};
  const int32_t n = std::min(GetNoteResultCount_OnlineRun(), 16);
  if (n <= 0) return false;
  GetNoteResults_OnlineRun(results);
  int32_t nx = 0, ny = 0;
  if (!MatrixSize(group, series->Scan, nx, ny)) return false;
  MatrixExport& m = *matrix;
  const int32_t x = series->Scan.MatrixXIndex, y = series->Scan.MatrixYIndex;
  // A point outside the matrix has no place in it.
  if (x < 0 || y < 0 || x >= m.nx || y >= m.ny) return true;
  for (int32_t b = 0; b < n; ++b) m.values[size_t(m.nx) * size_t(y + b * m.ny) + size_t(x)] = results[b];
  return true;
}

bool ExportSeriesMatrix_45(GroupRecord* group, SeriesRecord* series, void* flag) {
  return InSeries_ForAll(group, series, ExportSweepMatrix_37, flag);
}

}  // namespace

bool ScanImageColumns_ExpIgor::Put(int32_t column, const float* data, int32_t count) {
  // About 1 MB gathered at most; a column out of turn starts a new block.
  const int32_t most = std::max<int32_t>(1, (1 << 18) / std::max<int32_t>(rows_, 1));
  bool ok = true;
  if (gathered_ > 0 && (column != first_ + gathered_ || gathered_ >= most)) ok = Flush();
  if (block_.size() < size_t(most) * size_t(rows_)) block_.resize(size_t(most) * size_t(rows_));
  if (gathered_ == 0) first_ = column;
  float* at = block_.data() + size_t(gathered_) * size_t(rows_);
  const int32_t n = std::min(rows_, std::max<int32_t>(count, 0));
  if (n > 0) std::memcpy(at, data, size_t(n) * sizeof(float));
  std::fill(at + n, at + rows_, std::nanf(""));
  ++gathered_;
  return ok;
}

bool ScanImageColumns_ExpIgor::Flush() {
  if (gathered_ == 0) return true;
  // The gathered columns lie one after the other behind the header.
  const int64_t offset = Header5Size_IgorBinary + int64_t(first_ - 1) * rows_ * 4;
  const int64_t bytes = int64_t(gathered_) * rows_ * 4;
  gathered_ = 0;
  if (offset < 0 || offset + bytes > INT32_MAX) return false;
  IOHandle file;
  if (!Open_IOBytes(StrIn::C(file_.c_str()), nullptr, IORead | IOWrite, file)) return false;
  int32_t count = int32_t(bytes);
  const bool ok = SetPosition_IOBytes(file, 0, int32_t(offset)) && Write_IOBytes(file, count, block_.data()) &&
                  count == int32_t(bytes);
  Close_IOBytes(file);
  return ok;
}

bool ExportSeries2Dim_ExpIgor() {
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  if (s.Level != 2) {
    OK_Alert(StrIn::C("Please select the Series Level in the Data Tree."));
    return false;
  }
  const CursorShape cursor = GetCursorShape_Mouse();
  GroupRecord* group = s.Group;
  SeriesRecord* series = s.Series;
  SweepRecord* sweep = s.Sweep;
  if (group == nullptr || series == nullptr || sweep == nullptr || s.Trace == nullptr) return false;
  const int32_t columns = Entries_Tree(series);
  const int32_t rows = s.Trace->DataPoints;
  const double yStep = series->Scan.YIncrement > 0.0 && std::isfinite(series->Scan.YIncrement) ? series->Scan.YIncrement : 1.0;
  if (columns <= 3) {
    OK_Alert(StrIn::C("Not enough Scan Lines. At least 4 Scan Lines are required."));
    return false;
  }
  if (rows <= 0) return false;
  const std::string folder = FileBase() + "_" + Fixed(series->SeriesLabel, sizeof series->SeriesLabel) + "_" +
                             std::to_string(group->GroupCount) + "_" + std::to_string(series->SeriesCount) +
                             Separator_IOBase;
  SetWatchCursor_Mouse();
  bool result = false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    State_ExpBase.RelevantTrace = i;
    const auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (trace->DataFormat != 2) {
      OK_Alert(StrIn::C((std::string("This is not a valid 3D Scan. If you think it is then please contact ") +
                         kSupport + ".")
                            .c_str()));
      result = false;
      break;
    }
    if (!MakeFolder(folder)) {
      result = false;
      break;
    }
    const std::string label = Fixed(trace->TraceLabel, sizeof trace->TraceLabel);
    const std::string file = folder + "Wave" + std::to_string(i) + "_" + label + ".ibw";
    ImageSave save;
    if (!save.Begin(file)) {
      ErrorMessage_ExpBase("Creating file", true, true);
      result = false;
      break;
    }
    ScanImageColumns_ExpIgor columnsOf(save.Temp(), rows);
    line = &columnsOf;
    result = Write2DimWaveHeader_IgorBinary(columns, rows, 1, 1, false, StrIn::C(label.c_str()), StrIn::C(kMicrometres),
                                            StrIn::C(Fixed(trace->YUnit, sizeof trace->YUnit).c_str()),
                                            1e6 * trace->XInterval, 1e6 * yStep, StrIn::C(save.Temp())) &&
             InSeries_ForAll(group, series, DoExportScanLine_38, nullptr);
    result = columnsOf.Flush() && result;
    line = nullptr;
    result = result && save.Commit();
    if (!result) break;
    Written(file);
  }
  SetCursorShape_Mouse(cursor);
  return result;
}

bool ExportMatrix2Dim_ExpIgor() {
  const TreeSelection& s = CurrTree_TreeTools.Selection;
  if (s.Level != 1) {
    OK_Alert(StrIn::C("Please select the Group Level in the Data Tree."));
    return false;
  }
  GroupRecord* group = s.Group;
  SeriesRecord* series = s.Series;
  if (group == nullptr || series == nullptr || s.Sweep == nullptr || s.Trace == nullptr ||
      std::strncmp(series->Scan.Tag, "SCM", 3) != 0)
    return false;
  MatrixExport m;
  if (!MatrixSize(group, series->Scan, m.nx, m.ny)) return false;
  if (int64_t(m.nx) * m.ny > kMostMatrixPoints) return false;
  const std::string folder = FileBase() + "_" + Fixed(group->GroupLabel, sizeof group->GroupLabel) + "_" +
                             std::to_string(group->GroupCount) + Separator_IOBase;
  if (!MakeFolder(folder)) return false;
  m.values.assign(size_t(16) * size_t(m.nx) * size_t(m.ny), 0.0);
  matrix = &m;
  InGroup_ForAll(group, ExportSeriesMatrix_45, nullptr);
  matrix = nullptr;
  NoteResultDescr descr[16] = {};
  GetNoteResultsDescr_OnlineRun(descr);
  const int32_t n = std::min(GetNoteResultCount_OnlineRun(), 16);
  const size_t points = size_t(m.nx) * size_t(m.ny);
  for (int32_t i = 0; i < n; ++i) {
    const std::string name = Fixed(descr[i].Label, sizeof descr[i].Label);
    const std::string file = folder + "Wave" + std::to_string(i + 1) + "_" + name + ".ibw";
    ImageSave save;
    const bool ok =
        save.Begin(file) &&
        Write2DimWaveHeader_IgorBinary(m.ny, m.nx, 2, 2, false, StrIn::C(name.c_str()), StrIn::C(kMicrometres),
                                       StrIn::C(Fixed(descr[i].Unit, sizeof descr[i].Unit).c_str()),
                                       1e6 * series->Scan.XIncrement, 1e6 * series->Scan.YIncrement,
                                       StrIn::C(save.Temp())) &&
        Append2DimWave_IgorBinary(m.values.data() + size_t(i) * points, 1, int32_t(points), 8,
                                  StrIn::C(save.Temp())) &&
        save.Commit();
    if (ok) {
      Written(file);
    } else {
      WriteString_TermIO(StrIn::C(("WARNING: Export to " + file + " failed!").c_str()));
      WriteLn_TermIO();
    }
  }
  return true;
}
