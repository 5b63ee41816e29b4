/*
 * Manages the markers of the open data file: time-stamped notes kept under the root of the current
 * marker tree in non-decreasing time order and addressed by 0-based index. Every accessor goes
 * through Root and At, so a missing marker tree reads as empty and a bad index as absent. Adding
 * keeps the time order by inserting after the last marker not later than the new time; editing
 * does not re-sort. A search by time steps through the sorted markers in coarse and then single
 * strides, and listing merges the markers with the series of all groups by time.
 */
#include "datafile/MarkerProcs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "datafile/MarkerBase.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"

namespace {

// NIL when the current trees have no marker tree, so callers see zero entries.
void* Root() { return CurrTree_TreeTools.MarkerTree ? CurrTree_TreeTools.MarkerRoot : nullptr; }

MarkerRecord* At(int32_t index) {
  void* root = Root();
  // Maps the 0-based index onto the tree's 1-based positions; any index outside 0..n-1 yields NIL.
  if (!root || index < 0 || index >= Entries_Tree(root)) return nullptr;
  return static_cast<MarkerRecord*>(Get_Tree(root, index + 1));
}

// Uses At without a check; callers pass only indices within 0..n-1.
RealTimeSeconds T(int32_t index) { return At(index)->Time; }

std::string DateText(RealTimeSeconds time) {
  char text[64] = "";
  ToDate_RealTime(time, text, true, false);
  return text;
}

// strnlen stops at capacity, so a fixed field without a terminating zero is read no further than
// its size.
std::string Bounded(const char* s, int32_t capacity) {
  return std::string(s, strnlen(s, capacity));
}

void Emit(BufferHandle buffer, const std::string& line) {
  if (buffer) {
    Append_BufferText(buffer, StrIn::C(line.c_str()));
  } else {
    WriteLine_Hooks(line.c_str());
  }
}

std::string SeriesLine(const SeriesRecord* series) {
  std::string line = DateText(series->SeriesTime) + " series[";
  char id[64] = "";
  // The target-ID hook takes precedence; one byte of id stays free for the terminating zero.
  if (AppendTargetID_DataHooks) {
    AppendTargetID_DataHooks(series, id, sizeof id - 1);
  } else {
    AppendLabel_TreeTools(const_cast<SeriesRecord*>(series), id);
  }
  line += id;
  line += "] ";
  line += Bounded(series->SeriesLabel, 32);
  if (series->SeriesComment[0]) line += ", \"" + Bounded(series->SeriesComment, 80) + "\"";
  return line;
}

}  // namespace

void InitModule_MarkerProcs() { InitModule_MarkerBase(); }

void FillDefaultRoot_MarkerProcs(void* root) {
  if (root) static_cast<MarkerRoot*>(root)->Version = 1;
}

int32_t GetEntries_MarkerProcs() {
  void* root = Root();
  return root ? Entries_Tree(root) : 0;
}

RealTimeSeconds GetMarkerTime_MarkerProcs(int32_t index) {
  MarkerRecord* m = At(index);
  return m ? m->Time : 0.0;
}

bool AddMarker_MarkerProcs(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text,
                           int32_t& index, StrOut errorText) {
  FileTrees& t = CurrTree_TreeTools;
  Clear_Strings(errorText);
  if (!t.DataFile.isOpen) {
    Assign_Strings(errorText, "Markers: adding failed, no file open");
    return false;
  }
  if (!t.Writable) {
    Assign_Strings(errorText, "Markers: adding failed, file is read-only");
    return false;
  }
  void* root = Root();
  if (!root) {
    Assign_Strings(errorText, "Markers: tree is NIL");
    return false;
  }
  // Example: markers at times 1, 2, 5 and a new time 3 give position 3, then 2, because entry 3
  // (time 5) is later and entry 2 (time 2) is not; the marker goes to tree position 3, index 2. A
  // marker with an equal time goes after the existing ones.
  int32_t position = Entries_Tree(root);  // 0-based index of the new marker
  while (position > 0 && static_cast<MarkerRecord*>(Get_Tree(root, position))->Time > time)
    --position;
  MarkerRecord* m = static_cast<MarkerRecord*>(Insert_Tree(t.MarkerTree, root, position + 1));
  if (!m) {
    Assign_Strings(errorText, "Markers: error adding marker");
    return false;
  }
  index = position;
  m->Kind = kind;
  m->Number = number;
  m->Time = time;
  Assign_Strings(m->Text, text);
  if (Settings_Setup.WriteEvents && WriteEvent_DataHooks) {
    std::string line = "         mark-" + std::to_string(kind + 1) + " " +
                       std::to_string(number) + " (" + DateText(time) + "): " + m->Text;
    // Event lines are cut to 80 characters.
    if (line.size() > 80) line.resize(80);
    WriteEvent_DataHooks(line.c_str());
  }
  return true;
}

void DeleteMarker_MarkerProcs(int32_t index) {
  void* m = At(index);
  if (m) Delete_Tree(CurrTree_TreeTools.MarkerTree, m);
}

bool GetMarkerInfo_MarkerProcs(int32_t index, RealTimeSeconds& time, int32_t& number,
                               uint8_t& kind, StrOut text) {
  MarkerRecord* m = At(index);
  if (!m) return false;
  time = m->Time;
  number = m->Number;
  kind = m->Kind;
  // At most 79 characters of the fixed text are taken.
  Assign_Strings(text, StrIn(m->Text, 79));
  return true;
}

bool SetMarkerInfo_MarkerProcs(int32_t index, RealTimeSeconds time, int32_t number,
                               uint8_t kind, StrIn text) {
  MarkerRecord* m = At(index);
  if (!m) return false;
  m->Time = time;
  m->Number = number;
  m->Kind = kind;
  Assign_Strings(m->Text, text);
  return true;
}

bool GetMarkerByTime_MarkerProcs(RealTimeSeconds from, RealTimeSeconds to, bool next,
                                 bool acceptNearest, int32_t& index) {
  const int32_t n = GetEntries_MarkerProcs();
  if (n == 0) return false;
  auto inSpan = [&](RealTimeSeconds t) { return t >= from && t <= to; };
  if (next) {
    // With next, only index + 1 is tried; it must lie in 1..n-1 and in the span, otherwise index
    // is left as it was and the result is FALSE.
    if (index + 1 >= 1 && index + 1 <= n - 1 && inSpan(T(index + 1))) {
      ++index;
      return true;
    }
    return false;
  }
  // An out-of-range start index becomes the middle marker, e.g. index 5 for n = 10.
  if (index < 0 || index >= n) index = n / 2;
  bool found = inSpan(T(index));
  bool forward = !found && T(index) < from;
  if (!found && !forward) {  // later than the span: step backwards
    // Backward stride: a quarter of the markers from index to the end, at least 2, e.g. 2 for n =
    // 20 and index 10. Reaching index 0 while still later than the span ends the search with
    // FALSE.
    const int32_t s = std::max(2, (n - index) / 4);
    for (;;) {
      if (index == 0) return false;
      index = std::max(0, index - s);
      const RealTimeSeconds t = T(index);
      if (inSpan(t)) {
        found = true;
        break;
      }
      if (t < from) {
        forward = true;
        break;
      }
    }
  }
  if (forward) {
    // Forward stride: 2 when fewer than 8 markers remain, else a quarter of them. Stepping past
    // the end or beyond the span steps back and retries with stride 1; with stride 1 the search
    // ends.
    int32_t s = n - index < 8 ? 2 : (n - index) / 4;
    bool ended = false;
    while (!found && !ended) {
      index += s;
      if (index >= n) {
        if (s == 1) {
          index = n - 1;
          ended = true;
        } else {
          index -= s;
          s = 1;
        }
        continue;
      }
      const RealTimeSeconds t = T(index);
      if (t < from) continue;
      if (t <= to) {
        found = true;
        break;
      }
      index -= s;
      if (s == 1) {
        ended = true;
      } else {
        s = 1;
      }
    }
    // When nothing lies in the span, index stays at the nearest position reached and acceptNearest
    // decides the result. When a marker was found, the loop after this block moves index back to
    // the earliest marker whose time is not earlier than from, the first one in the span.
    if (!found) return acceptNearest;
  }
  while (index > 0 && T(index - 1) >= from) --index;
  return true;
}

bool GetMarkerText_MarkerProcs(int32_t index, StrOut text) {
  Clear_Strings(text);
  MarkerRecord* m = At(index);
  if (!m) return false;
  std::string line = DateText(m->Time) + " marker[" + std::to_string(m->Number) + "] " +
                     Bounded(m->Text, 80);
  Assign_Strings(text, StrIn::C(line.c_str()));
  return true;
}

void ListToNotebook_MarkerProcs(BufferHandle buffer, bool markersOnly) {
  if (!Root()) return;
  const int32_t n = GetEntries_MarkerProcs();
  if (buffer) {
    // With a buffer, no markers and markersOnly, nothing at all is written.
    if (n == 0 && markersOnly) return;
    WriteLn_Hooks();
  } else {
    WriteLn_Hooks();
    if (n == 0) {
      WriteLine_Hooks("There are no markers.");
      if (markersOnly) return;
    }
    if (markersOnly) WriteLine_Hooks(("Number of markers = " + std::to_string(n)).c_str());
  }
  // The series of all groups in order.
  std::vector<SeriesRecord*> series;
  // Series are collected in group order, then series order within a group; the merge below assumes
  // that order follows their times.
  if (!markersOnly && CurrTree_TreeTools.PulsedRoot) {
    void* root = CurrTree_TreeTools.PulsedRoot;
    for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
      void* group = Get_Tree(root, g);
      for (int32_t s = 1; s <= Entries_Tree(group); ++s)
        series.push_back(static_cast<SeriesRecord*>(Get_Tree(group, s)));
    }
  }
  size_t next = 0;
  char text[256];
  for (int32_t i = 0; i < n; ++i) {
    const RealTimeSeconds time = T(i);
    // Each series earlier than the marker is written before it; a series with the same time comes
    // after the marker.
    while (next < series.size() && series[next]->SeriesTime < time)
      Emit(buffer, SeriesLine(series[next++]));
    GetMarkerText_MarkerProcs(i, text);
    Emit(buffer, text);
  }
  while (next < series.size()) Emit(buffer, SeriesLine(series[next++]));
}

// Does nothing.
void TestTimeConversion_MarkerProcs(RealTimeSeconds) {}
