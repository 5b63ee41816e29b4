// The items of the "PGF-Editor" window: their definitions (numbers, names,
// kinds, texts, places, styles, groups and colours), their number formats,
// the three views the window can show (full, condensed and cartoon, an
// item being hidden by moving it 10000 points to the right), and the
// entries of its pop-up lists with the updates that enable, disable or
// rename entries when the configuration or the pool changes.
//
// Every procedure works on the editor's dialog (Dialog_PgfDialog) and does
// nothing while its item vector does not exist.
#pragma once
#include <cstdint>

// The entry of a stimulus-to-DA list from which entry offset + k stands for
// bit k of the channel's stimulus-to-DA set.
extern int32_t StimIDItemsOffset_PgfFill;

// Items addressed by number elsewhere.
constexpr int32_t kItems_PgfFill = 400;
constexpr int32_t kFullPane_PgfFill = 1;
constexpr int32_t kCondensedPane_PgfFill = 2;
constexpr int32_t kCartoonPane_PgfFill = 3;
constexpr int32_t kPreview_PgfFill = 4;
constexpr int32_t kSegmentPanel_PgfFill = 134;
constexpr int32_t kExecute_PgfFill = 135;
constexpr int32_t kChecking_PgfFill = 136;
constexpr int32_t kSampleInt_PgfFill = 143;
constexpr int32_t kFiltFactor_PgfFill = 160;
constexpr int32_t kAutoRange_PgfFill = 192;
constexpr int32_t kStimChnTime_PgfFill = 291;
constexpr int32_t kStimChnPoint_PgfFill = 292;
constexpr int32_t kTotSwpTime_PgfFill = 294;
constexpr int32_t kTotSwpPoint_PgfFill = 295;
constexpr int32_t kStoredSwpTime_PgfFill = 297;
constexpr int32_t kStoredSwpBytes_PgfFill = 298;
constexpr int32_t kPictMode_PgfFill = 301;
constexpr int32_t kTraces_PgfFill = 302;
constexpr int32_t kWindowSwitch_PgfFill = 307;
// Channel row r (1 to 4) starts at item RowBase_PgfFill(r); segment column n
// (1 to 6) at ColumnBase_PgfFill(n).
constexpr int32_t RowBase_PgfFill(int32_t r) { return 221 + 14 * r; }
constexpr int32_t ColumnBase_PgfFill(int32_t n) { return 32 + 14 * n; }

void InitModule_PgfFill();

// ---- items -------------------------------------------------------------------
// The fill procedure of the editor's dialog: items 1 to 307, the item
// groups, the colours and the adaptation of the segment columns to the
// scan-rate mode.
void FillDialog_PgfFill();
// The number formats of the numeric items.
void FillDragFields_PgfFill();
// The panels, two labels and the preview in the "BackRGB" colour.
void CustomColors_PgfFill();

// ---- views -------------------------------------------------------------------
// Window size of the view in "PgfViewKind": 604 x 531 full, 604 x 286
// condensed, 345 x 130 cartoon.
int32_t DialogWidth_PgfFill();
int32_t DialogHeight_PgfFill();
// Keeps the full-view places of the six items the condensed view moves.
void StoreItemPos_PgfFill();
// Arranges the items for a view (cartoon wins over condensed, condensed over
// full) and stores the view in "PgfViewKind"; resize sets the window size.
void ShowViewItems_PgfFill(bool full, bool condensed, bool cartoon, bool resize);

// ---- lists -------------------------------------------------------------------
// The list procedure of the editor's dialog: every pop-up list.
void CreateMenuLists_PgfFill();
// The channel rows' output and input lists for the amplifier in use and the
// enabled stimulus-to-DA entries.
void UpdateVxNLists_PgfFill(bool redraw);
// The lock-in, chirp and photometry entries of the four input lists.
void UpdateLockIn_PgfFill();
void UpdateChirp_PgfFill();
void UpdatePhoto_PgfFill();
// Ramp, sine, square and chirp enabled in the six class lists, or not.
void UpdateSegmClassesList_PgfFill(bool enable);
// The stimulus-to-DA entries of one channel row for an output kind 0 to 3.
void UpdateStimIDList_PgfFill(int32_t rowBase, uint8_t kind, bool flag);
// The pool parameters' names in the twelve value and duration source lists.
void UpdateParamLists_PgfFill();
