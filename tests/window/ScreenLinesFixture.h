// What the program said since the last call, taken out so that the next
// call sees only what is new: the Notebook lines and the first text of each
// alert.
#pragma once

#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "platform/PModal.h"
#include "window/TermIO.h"

inline std::vector<std::string> TakeNotebookLines() {
  Flush_TermIO();
  std::vector<std::string> out;
  BufferHandle list = Lookup_Buffer("/Shell/List");
  if (!list) return out;
  char line[1024];
  for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
    Get_BufferText(list, i, line);
    out.emplace_back(line);
  }
  Remove_BufferText(list, 1, RecordCount_BufferText(list));
  return out;
}

// The first text of each alert shown since the last call; file choosers
// are not alerts and are left out.
inline std::vector<std::string> TakeAlertTexts() {
  std::vector<std::string> out;
  for (const PModalRecord& r : Appeared_PModal()) {
    if (r.layout == 0 && (r.name == "Open" || r.name == "Save" || r.name == "Choose Folder")) continue;
    out.push_back(r.texts.empty() ? "" : r.texts[0]);
  }
  ClearAppeared_PModal();
  return out;
}
