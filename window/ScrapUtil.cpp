#include "window/ScrapUtil.h"

#include <new>
#include <string>

#include "core/BufferText.h"
#include "core/Strings.h"
#include "platform/PBackend.h"
#include "window/Graphics.h"
#include "window/TermIO.h"

char gErrorText_ScrapUtil[80];

namespace {

bool initialized = false;

constexpr char kPasteName[] = "Edit.Paste";
constexpr int32_t kPublishedLine = 258;  // longer lines are cut when published
constexpr int32_t kReadLine = 256;       // clipboard lines are split at this length
constexpr int32_t kNoMemory = -108;      // the system's result for exhausted memory

// The last error as one Notebook line: the text, then the code right-aligned
// in 12 places.
void ReportError(int32_t code) {
  WriteString_TermIO(gErrorText_ScrapUtil);
  WriteInt_TermIO(code, 12);
  WriteLn_TermIO();
}

void SetError(const char* text, int32_t code) {
  Assign_Strings(gErrorText_ScrapUtil, StrIn::C(text));
  ReportError(code);
}

void PutPictureGlue(PPicture*) { PutPicture_ScrapUtil(); }

}  // namespace

void InitModule_ScrapUtil() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_Graphics();
  InitModule_TermIO();
  gErrorText_ScrapUtil[0] = 0;
  PutPicture_Graphics = PutPictureGlue;
}

void ClearScrap_ScrapUtil() { SetClipboardText_PBackend(std::string()); }

void PutPasteBuffer_ScrapUtil() {
  BufferHandle paste = Lookup_Buffer(kPasteName);
  if (paste && GetOrganization_Buffer(paste) != TextLines_Buffer) paste = nullptr;
  int32_t n = paste ? RecordCount_BufferText(paste) : 0;
  ClearScrap_ScrapUtil();
  std::string text;
  try {
    char line[kPublishedLine + 1];
    for (int32_t i = 1; i <= n; ++i) {
      Get_BufferText(paste, i, StrOut(line, kPublishedLine - 1));
      int32_t len = Length_Strings(StrIn(line, kPublishedLine - 1));
      text.append(line, size_t(len));
      if (i < n) text.push_back('\r');
    }
  } catch (const std::bad_alloc&) {
    // What was collected is still published.
  }
  // An empty paste buffer publishes empty text, not a lone NUL byte that
  // would come back as a line of its own.
  SetClipboardText_PBackend(text);
}

BufferHandle GetPasteBuffer_ScrapUtil() {
  BufferHandle paste = Create_Buffer(kPasteName, TextLines_Buffer);
  if (!paste) return nullptr;
  std::string data;
  try {
    data = GetClipboardText_PBackend();
  } catch (const std::bad_alloc&) {
    SetError("ERROR in GetPasteBuffer: NewHandle failed!", kNoMemory);
    return Lookup_Buffer(kPasteName);
  }
  if (!data.empty()) {
    char line[kReadLine];
    int32_t len = 0;
    for (char c : data) {
      if (c == '\r') {
        AppendChars_BufferText(paste, line, kReadLine - 1, len);
        len = 0;
      } else if (c != '\n') {
        if (len == kReadLine) {
          AppendChars_BufferText(paste, line, kReadLine - 1, len);
          len = 0;
        }
        line[len++] = c;
      }
    }
    AppendChars_BufferText(paste, line, kReadLine - 1, len);
  }
  return Lookup_Buffer(kPasteName);
}

void PutPicture_ScrapUtil() {
  // The system clipboard takes text only; the picture itself remains the
  // graphics layer's (PictureHandle_Graphics) for the program's own use.
  ClearScrap_ScrapUtil();
}
