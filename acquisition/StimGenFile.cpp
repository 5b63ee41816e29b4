// The raw ".tpl" templates of a channel: file lookup by the three naming
// schemes below the folder of the stimulus template file, and loading.
#include <algorithm>
#include <cstring>
#include <string>

#include "acquisition/StimGen.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "window/TermIO.h"

// 0 lets every naming scheme be tried; otherwise only the scheme it names is tried. A successful
// open by scheme 1 or 2 sets it, and scheme 3 sets it as soon as it is tried. Stimulus_StimGen
// resets it to 0 at sweep 1.
uint8_t AllowGlobal_StimGen = 0;
// True until the first alert of a series; after that, errors become alert lines. Stimulus_StimGen
// sets it back to true at sweep 1.
bool FileAlert_StimGen = true;

namespace {

// The error code that lets the search go on to the next scheme; any other open error ends the
// search.
constexpr int16_t kFileNotFound = -43;

// Copies exactly Length_Strings characters of s.
std::string Text(StrIn s) { return std::string(s.s, size_t(Length_Strings(s))); }

// Returns the part after the last '/', or the whole path when it has no slash.
std::string NameOnly(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first error of a series is shown in an alert, later ones as Notebook
// alert lines.
void ReportError(const std::string& path, IOHandle* handle) {
  if (FileAlert_StimGen) {
    FileAlert_StimGen = false;
    const std::string quoted = "'" + path + "'";
    IOError_Alert(StrIn::C(quoted.c_str()));
  } else {
    char message[256] = "";
    Message_IOFiles(GetError_IOFiles(), message);
    const std::string line = std::string(message) + ": \"" + path + "\". ";
    WriteAlertLine_TermIO(StrIn::C(line.c_str()));
  }
  // The handle is closed here, so callers return right after reporting.
  if (handle) Close_IOBytes(*handle);
}

// A sequence name that would lead out of the template folder.
bool LeavesFolder(const std::string& name) {
  // An empty name, any slash or any ".." is refused before a path is built.
  return name.empty() || name.find('/') != std::string::npos ||
         name.find("..") != std::string::npos;
}

void RefuseName(const std::string& path) {
  const std::string text = "Template file name refused, it leaves the template folder: \"" +
                           path + "\"";
  if (FileAlert_StimGen) {
    FileAlert_StimGen = false;
    Beep_Alert();
    OK_Alert(StrIn::C(text.c_str()));
  } else {
    WriteAlertLine_TermIO(StrIn::C(text.c_str()));
  }
}

// Fills elements [from, to) with fill: as floats for size 4, otherwise as a 16-bit word. For the
// word, NaN becomes 0 and the value is clamped to -32768..65535 and rounded half away from zero,
// so -1.4 gives -1 and is stored as 0xFFFF.
void FillRest(void* destination, int32_t elementSize, int32_t from, int32_t to, double fill) {
  if (from >= to) return;
  if (elementSize == 4) {
    std::fill(static_cast<float*>(destination) + from, static_cast<float*>(destination) + to,
              static_cast<float>(fill));
  } else {
    const double r = std::clamp(fill == fill ? fill : 0.0, -32768.0, 65535.0);
    const auto word = static_cast<uint16_t>(static_cast<int32_t>(r < 0 ? r - 0.5 : r + 0.5));
    std::fill(static_cast<uint16_t*>(destination) + from,
              static_cast<uint16_t*>(destination) + to, word);
  }
}

}  // namespace

// destination must hold requested elements of elementSize bytes. A size other than 2 or 4 is
// treated as 4, and a negative request as 0. Every failure is reported before false is returned,
// and loaded is the number of elements read.
bool LoadFile_StimGen(StrIn entryName, int32_t n, int32_t j, int32_t requested,
                      int32_t elementSize, void* destination, double fill, int32_t& loaded,
                      bool& perChannel) {
  loaded = 0;
  if (elementSize != 2 && elementSize != 4) elementSize = 4;
  requested = std::max(requested, 0);
  char folder[256] = "";
  ExtractPath_IOBase(Settings_Setup.PgfFile, folder);
  const std::string f = Text(folder);
  const std::string e = Text(entryName);
  const std::string js = std::to_string(j);
  if (LeavesFolder(e)) {
    RefuseName(f + e + "_" + js + ".tpl");
    return false;
  }

  // 2.-5. The schemes allowed in this series, in order, until one settles
  // the search: an open, or a failure other than "file not found".
  IOHandle handle;
  bool opened = false;
  bool settled = false;
  std::string path = f + e + "_" + js + ".tpl";
  // Schemes: 1 is folder/entry_j.tpl, 2 is folder/entry/entry_j.tpl, 3 is
  // folder/entry/entry_n_j.tpl with sweep n. path keeps the last name tried for the error report.
  // Scheme 3 settles the search whatever the result and never sets perChannel.
  auto tryScheme = [&](uint8_t scheme, const std::string& name) {
    if (settled || (AllowGlobal_StimGen != 0 && AllowGlobal_StimGen != scheme)) return;
    path = name;
    if (scheme == 3) AllowGlobal_StimGen = 3;
    opened = Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, handle);
    if (opened && scheme != 3) {
      AllowGlobal_StimGen = scheme;
      perChannel = true;
    }
    settled = opened || scheme == 3 || GetError_IOFiles() != kFileNotFound;
  };
  tryScheme(1, f + e + "_" + js + ".tpl");
  tryScheme(2, f + e + "/" + e + "_" + js + ".tpl");
  tryScheme(3, f + e + "/" + e + "_" + std::to_string(n) + "_" + js + ".tpl");
  if (!opened) {
    ReportError(path, nullptr);
    return false;
  }

  // 6. Length and samples.
  const int64_t wanted = int64_t(requested) * elementSize;
  int32_t length = 0;
  if (!GetLength_IOBytes(handle, length)) {
    ReportError(path, &handle);
    return false;
  }
  // Bytes to read: the smaller of the request and the file length, cut to whole elements. Example:
  // 100 floats requested from a 250-byte file gives 400 vs 250, so 250, then 248, so 62 elements
  // are loaded.
  int32_t count = static_cast<int32_t>(std::min<int64_t>(wanted, length));
  count -= count % elementSize;
  if (count > 0) {
    if (!Read_IOBytes(handle, count, destination)) {
      ReportError(path, &handle);
      return false;
    }
    count -= count % elementSize;
  }
  // 7.
  if (!Close_IOBytes(handle)) {
    ReportError(path, nullptr);
    return false;
  }
  // 8.
  loaded = count / elementSize;
  const std::string name = NameOnly(path);
  // Continuing that example, elements 62..99 get the fill and the line reports 38 missing. A file
  // longer than the read is reported with its total element count instead.
  if (loaded < requested) {
    // Points the file does not supply hold the channel's level instead of
    // whatever the buffer held before.
    FillRest(destination, elementSize, loaded, requested, fill);
    const std::string line = name + " - requested: " + std::to_string(requested) +
                             " -> missing: " + std::to_string(requested - loaded);
    WriteLine_TermIO(StrIn::C(line.c_str()));
  } else if (length > count) {
    const std::string line = name + " - loaded: " + std::to_string(requested) +
                             " -> excess: " + std::to_string(length / elementSize);
    WriteLine_TermIO(StrIn::C(line.c_str()));
  }
  return true;
}
