// The Protocol Editor's item helpers: definitions with the editor's
// alignment and font, number formats, the two key fields, moving the items
// when the window is resized, the editor's colours; and the method panes
// (square-wave voltammetry, open-circuit potential, cyclic voltammetry,
// impedance by the program and by the outside impedance software), which
// the editor builds at item base 337 and the method window at base 10.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "protocols/ProtBase.h"

// The editor's dialog; the editor window sets it while it exists. The
// editor procedures below do nothing while it is NIL.
extern DialogRecord* EditorDialog_ProtFill;

// Services of higher layers, installed by them; the defaults do the least.
extern bool (*DebugOn_ProtFill)();              // potentiostat debug switch; default FALSE
extern int32_t (*CurrentRanges_ProtFill)();     // current ranges of the Stato P board; default 0
extern bool (*FocusAxis_ProtFill)();            // the microscope has a focus axis; default FALSE
// The microscope's "Scan" list of the Tipmira pane (item 327) and how its
// entries stand for the event's scan kinds; the pane shows the entry of the
// stored kind in ScanEntry_ProtFill (0 the first entry) and stores the
// chosen entry's kind. Defaults: no list, entry n (from 1) is kind n - 1.
extern void (*ScanList_ProtFill)(DialogRecord& dialog, int32_t item);
extern uint8_t (*ScanKind_ProtFill)(int32_t entry);
extern int32_t (*ScanEntry_ProtFill)(uint8_t kind);
extern uint8_t TipmiraScanEntry_ProtFill;
extern void (*RefillList_ProtFill)();           // refill the event list; default nothing
extern void (*ShowEvent_ProtFill)();            // show the current event again; default nothing

// Editor item numbers used here.
constexpr int32_t List_ProtFill = 1;
constexpr int32_t ListFrame_ProtFill = 2;
constexpr int32_t WaitKey_ProtFill = 64;
constexpr int32_t IfKey_ProtFill = 298;
constexpr int32_t BackPane_ProtFill = 446;
constexpr int32_t WindowSwitch_ProtFill = 458;
constexpr int32_t DesignWidth_ProtFill = 620;
constexpr int32_t DesignHeight_ProtFill = 446;
constexpr int32_t MethodBase_ProtFill = 337;

void InitModule_ProtFill();

// ---- definitions on the editor's dialog --------------------------------------------------------

void FillTextField_32(int32_t item, ItemKind kind, StrIn name, StrIn text, int32_t left, int32_t bottom,
                      int32_t width, int32_t height);
void FillMacroTextField_33(int32_t item, ItemKind kind, StrIn name, StrIn text, int32_t left, int32_t bottom,
                           int32_t width, int32_t height);
void FillItemField_31(int32_t item, ItemKind kind, StrIn name, StrIn text, int32_t left, int32_t bottom,
                      int32_t width, int32_t height, int16_t textOffset, int16_t baseline, uint8_t style);

void FillDragField_29(int32_t item, StrIn unit, uint8_t notation, ValueType valueType, int16_t length,
                      int16_t digits, double step, double minimum, double maximum, double scale, bool fine,
                      uint8_t zeroText);
// The number formats of the editor's numeric fields that exist so far:
// the method panes' fields at base 337.
void FillDragFields_ProtFill();

// ---- key fields ----------------------------------------------------------------------------------

void FillWaitKeyProcs_ProtFill();
void GetWaitKey_37();
void GetIfKey_39();
void UpdateWaitKey_36();
void UpdateIfKey_38();

// ---- resizing and colours ------------------------------------------------------------------------

void ResizeProc_ProtFill(int32_t what);
void ResizeItems_30(int32_t width, int32_t height, int32_t oldWidth, int32_t oldHeight);
void CustomColors_ProtFill();
void ResetColors_ProtFill();

// ---- method panes ------------------------------------------------------------------------------------

void FillMethodTextFields_ProtFill(DialogRecord& dialog, bool displayOnly, int32_t base, int32_t x, int32_t y);
void CreateMethodLists_ProtFill(DialogRecord& dialog, int32_t base);
void FillMethodDragFields_ProtFill(DialogRecord& dialog, bool displayOnly, int32_t base);

// Shows a method event in the panes of dialog (items numbered from base):
// binds the items to the event's parameters, fills the own values, shows
// the event's pane (the square-wave cursor rows by the analysis kind) and
// hides the other panes. editor: the Protocol Editor's rules (I-diff and
// E-mean greyed, the outside software's rows only in event mode 0);
// otherwise the method window's (every row, the event mode not bound,
// CVStartPot and CVKeep greyed with "use E-init"). Any other event hides
// every pane.
void ShowMethodEvent_ProtFill(DialogRecord& dialog, int32_t base, ProtocolEvent* event, bool editor);

// ---- insert lists, pane title, pool lists and title ------------------------------------------------

constexpr int32_t InsertAfter_ProtFill = 35;
constexpr int32_t InsertBefore_ProtFill = 36;
constexpr int32_t PGFList_ProtFill = 53;
constexpr int32_t ValIndex_ProtFill = 162;
constexpr int32_t ChainList_ProtFill = 175;
constexpr int32_t PgfIndex1_ProtFill = 211;
constexpr uint8_t NoKind_ProtFill = 50;

// TRUE when impedance runs through the outside impedance software; default FALSE.
extern bool (*UsingThales_ProtFill)();

// The event kind of insert-list entry selection; 50 for the resting entry,
// the headings and values outside the table.
uint8_t SelectionToEvent_ProtFill(uint8_t selection);
// Appends entries 1 to 55 (by edition and impedance software) to insert
// list item and remembers the switchable entries' positions.
void AppendInsertList_21(int32_t item);
// Enables, disables and relabels the switchable entries of item 36, then 35.
void UpdateEventLists_ProtFill();
void UpdateEventList_22(int32_t item);
// Writes the title of the current event's kind into item 446.
void PaneLabel_ProtFill();

void UpdatePgfList_ProtFill();
void UpdateProtocolList_ProtFill();
void UpdatePgfParamList_ProtFill();
void UpdateValueList_ProtFill();
void SetTitle_ProtFill(bool withFile);

// ---- the editor's pop-up lists ---------------------------------------------------------------------

// Whether the connected amplifier allows current clamp; default FALSE.
extern bool (*CurrentClamp_ProtFill)();

// Creates every pop-up list of the editor (its dialog's list procedure).
void CreateMenuLists_ProtFill();
void CreateMenuList_23(int32_t item, StrIn title);
void AddListItem_24(int32_t item, StrIn text);
// Source, channel and string comparison lists of one side of a condition.
void CreateIfList_26(int32_t sourceItem, int32_t channelItem, bool left);
// TRUE when more than 16 traces are shown: the digital filter pane's trace list.
bool AlternateDigFilter_ProtFill();
// The highest channel index (from 0) a condition may address.
int32_t MaxIfChanM1_ProtFill();

// ---- the editor's layout ------------------------------------------------------------------------

constexpr int32_t EditorItems_ProtFill = 458;

// Defines the editor's shared items and, outside the chart edition, the
// method panes at base 337; then sizes the items to the stored window
// size, moves WindowSwitch out of sight and sets the colours.
void FillDialog_ProtFill();
// Defines the event panes' items (by edition, amplifier family and channel
// count, shown traces, analysis channels and focus axis).
void FillEventPanes_ProtFill();
