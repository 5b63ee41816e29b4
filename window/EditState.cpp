/*
 * Defines the editor's shared state that the header declares. Each variable starts at zero, NIL,
 * FALSE or an empty string, so code that reads one before the editor's own initialisation sees
 * that empty value.
 */
#include "window/EditState.h"

#include "core/Buffer.h"
#include "core/Strings.h"

BufferHandle EditBuffer_EditState = nullptr;
Terminal* Console_EditState = nullptr;
GraphicsWindow* Window_EditState = nullptr;
Terminal* ListConsole_EditState = nullptr;

int32_t CursorLine_EditState = 0;
int32_t CursorColumn_EditState = 0;
int32_t DesiredColumn_EditState = 0;
bool SelectActive_EditState = false;
int32_t SelectLine_EditState = 0;
int32_t SelectColumn_EditState = 0;
int32_t FirstLine_EditState = 0;
int32_t FirstColumn_EditState = 0;
int32_t WindowHeight_EditState = 0;
int32_t WindowWidth_EditState = 0;
int32_t WindowBandSize_EditState = 0;
bool Forward_EditState = false;

char SearchString_EditState[256] = {};
bool DoSearchLine_EditState = false;
bool FixHorizontalTab_EditState = false;
int32_t TabInterval_EditState = 0;

char DeletedChar_EditState[2] = {};
bool DeletedCharCR_EditState = false;
char DeletedWord_EditState[256] = {};
bool DeletedWordCR_EditState = false;
char DeletedLine_EditState[256] = {};
bool DeletedLineCR_EditState = false;

bool MessageActive_EditState = false;
char MessageText_EditState[256] = {};
bool ShowLineNumbers_EditState = false;
bool Scrolled_EditState = false;

EditTraceEvent TraceData_EditState[kTraceEntries_EditState] = {};
int32_t TraceEntry_EditState = 0;
int32_t TraceLimit_EditState = 0;
uint8_t TraceState_EditState = 0;

namespace {
bool initialized = false;
}  // namespace

// Runs its body only once, guarded by the file-local flag; later calls return at once. It first
// initialises the buffer and string modules, which this state uses for its buffer handle and text.
void InitModule_EditState() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_Strings();
}
