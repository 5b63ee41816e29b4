/*
 * Builds and runs the "Get File" window on top of the ModDialog layer. Fill lays out a title and
 * four rows, each an explanation beside a button; Bind attaches the button actions and the key and
 * close handlers; Initialize_FileDialog shows the window with Create framed as the default. Each
 * action hides the window through Close, brings the Control window forward through the hook, and
 * then calls a FileIO command. In the analysis edition (program kind 1) the texts change, and
 * InitModule_FileDialog widens the window before it is first built.
 */
#include "tracewin/FileDialog.h"

#include "datafile/FileIO.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/ANSIBase.h"

DialogRecord Dialog_FileDialog;
int32_t DWidth_FileDialog = 246;
void (*ControlToFront_FileDialog)() = nullptr;

namespace {

// Buttons use the even numbers and their explanation text uses the number after (3, 5, 7, 9), so
// kItems is also the highest item number.
enum : int32_t {
  kTitle = 1,
  kQuit = 2,
  kModify = 4,
  kRead = 6,
  kCreate = 8,
  kItems = 9,
};

constexpr int32_t kHeight = 182;

// Items are indexed from 1 to kItems, hence the extra slot.
DialogItem* Items[kItems + 1];

DialogRecord& D() { return Dialog_FileDialog; }
bool Built() { return D().open && D().items != nullptr; }
bool Analysis() { return ProgramKind_StimBase == 1; }

// Settings of zero or less fall back to 12 points.
int16_t FontSize() { return Settings_Setup.DialogFontSize > 0 ? Settings_Setup.DialogFontSize : 12; }

// One row: the explanation at the left, the button at the right, both on
// the same baseline; the button alone may be recorded in macros.
void FillField(int32_t button, const char* title, const char* explanation, int32_t bottom, char key) {
  const int32_t w = DWidth_FileDialog;
  const int16_t size = FontSize();
  char name[40];
  Assign_Strings(name, StrIn::C(title));
  // The explanation item is named after its button with "H" appended, e.g. "QuitH"; the title must
  // fit in name[40].
  Concat_Strings(name, "H");
  // With the default width of 246, the explanation runs from 12 and is 164 wide, and the 60-wide
  // button starts at 176. The label's bottom sits one unit above the button's bottom.
  FillItemField_ModDialogUt(D(), button + 1, Text_ItemKind, StrIn::C(name), false, StrIn::C(explanation), 12,
                            bottom - 1, w - 82, 18, 3, 13, size, 0, Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  FillItemField_ModDialogUt(D(), button, Button_ItemKind, StrIn::C(title), true, StrIn::C(title), w - 70, bottom,
                            60, 19, 3, 13, size, 0, Centre_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  // The letter becomes the button's command key, so the buttons can be pressed from the keyboard.
  SetCommandKey_ModDialogUt(D(), button, Character_KeyKind, static_cast<uint8_t>(key), 0, true, false);
}

void Fill() {
  ClearRecord_ModDialogUt(D());
  const int32_t w = DWidth_FileDialog;
  // If the record cannot be set up, no items are filled.
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems, true, false, StrIn::C("Get File"), StrIn::C("GetFile"), Settings_Setup.DialogFont,
                                    FontSize(), kItems, 130, 282, w, kHeight, 1)) {
    return;
  }
  const bool analysis = Analysis();
  FillItemField_ModDialogUt(D(), kTitle, Text_ItemKind, StrIn::C("GetFileH"), false,
                            StrIn::C(analysis ? "Open Files" : "Open Data File"), 12, 32, w - 21, 16, 3, 13, FontSize(), 0,
                            Left_Alignment, false, 0xFFFF, 0xFFFF, 0xFFFF);
  // The row bottoms are 68, 102, 136 and 170, so Quit, filled first, appears third, below Modify
  // and Read.
  FillField(kQuit, "Quit", "Quit without change", 136, 'q');
  FillField(kModify, "Modify", analysis ? "Open data file allowing changes" : "Modify an existing file", 68, 'm');
  FillField(kRead, "Read", analysis ? "Read data file preventing changes" : "Read and display old file", 102, 'r');
  if (analysis) {
    FillField(kCreate, "Analysis", "Create or modify analysis file only", 170, 'a');
  } else {
    FillField(kCreate, "Create", "Create a new file", 170, 'c');
  }
}

void Colours() {
  // The title follows the window background setting; this does nothing until the window is built.
  if (Built()) D().items[kTitle]->backColour = Settings_Setup.WBackRGB;
}

// Every button first closes the window.
void Close() {
  D().done = true;
  Hide_ModDialog(&D());
  // The hook is optional; without it nothing else is raised.
  if (ControlToFront_FileDialog) ControlToFront_FileDialog();
}

void DoCreate() {
  Close();
  DoNew_FileIO();
}
void DoModify() {
  Close();
  DoOpenModify_FileIO();
}
void DoRead() {
  Close();
  DoOpenReadOnly_FileIO();
}
void DoQuit() { Close(); }

// The default is known only by its drawing procedure: the framed default-button drawer marks it.
bool IsDefault(int32_t i) { return D().items[i]->drawProc == DrawProcs_ModDialogTools.frameDefaultButton; }

void SetDefault(int32_t i, bool isDefault) {
  D().items[i]->drawProc =
      isDefault ? DrawProcs_ModDialogTools.frameDefaultButton : DrawProcs_ModDialogTools.frameButton;
  // The frame changes on the next update only because the item is flagged for redraw.
  D().items[i]->needsRedraw = true;
}

// Return presses the default button, Escape closes the window like "Quit".
void KeyUnprocessed(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  (void)modifiers;
  if (!Built()) return;
  // Return arrives as character 13 or 3, or as the Enter key kind.
  const bool isReturn = (kind == Character_KeyKind && (character == 13 || character == 3)) || kind == Enter_KeyKind;
  if (isReturn) {
    // Read is checked before Create. If neither is the default, Return is left unconsumed for the
    // dialog layer.
    if (IsDefault(kRead)) {
      kind = Consumed_KeyKind;
      Execute_ModDialog(&D(), kRead);
    } else if (IsDefault(kCreate)) {
      kind = Consumed_KeyKind;
      Execute_ModDialog(&D(), kCreate);
    }
  } else if (kind == Character_KeyKind && character == 27) {
    kind = Consumed_KeyKind;
    DoQuit();
  }
}

// Closing is always allowed and acts like Quit.
bool CloseQuery(int32_t) {
  Close();
  return true;
}

void Bind() {
  FillProcField_ModDialogUt(D(), kQuit, nullptr, DoQuit, nullptr);
  FillProcField_ModDialogUt(D(), kModify, nullptr, DoModify, nullptr);
  FillProcField_ModDialogUt(D(), kRead, nullptr, DoRead, nullptr);
  FillProcField_ModDialogUt(D(), kCreate, nullptr, DoCreate, nullptr);
  SetProcs_ModDialog(&D(), nullptr, nullptr, nullptr, nullptr, nullptr, KeyUnprocessed, nullptr, nullptr, CloseQuery,
                     nullptr, nullptr);
}

}  // namespace

void InitModule_FileDialog() {
  // Fill reads the width, so it must be set before the window is built.
  DWidth_FileDialog = Analysis() ? 286 : 246;
  ClearRecord_ModDialogUt(D());
}

bool InitDialog_FileDialog() {
  // Calling this again on a built window does nothing more.
  if (Built()) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  // Fill builds the items; Built is checked as well because initialization alone does not
  // guarantee the item table exists.
  if (!Initialize_ModDialog(&D(), 2, Fill, nullptr, false, true, false, false, false, "GetFile") || !Built()) {
    return false;
  }
  Bind();
  Colours();
  StoreAndAlert_ModDialog(&D(), "GetFile");
  return true;
}

bool Initialize_FileDialog() {
  if (AmplOnly_StimBase) return false;
  if (!InitDialog_FileDialog()) return false;
  // Each showing resets the defaults, so Return presses Create even if Read was framed before.
  SetDefault(kCreate, true);
  SetDefault(kRead, false);
  // The done flag that Close sets is cleared so the shown window counts as open again.
  D().done = false;
  Colours();
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  return true;
}

void Shutdown_FileDialog() {
  if (D().open) Shutdown_ModDialog(&D());
}
