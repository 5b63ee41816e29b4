// The kinds of the analysis functions: for each kind its menu name, short
// label, unit, group and evaluation route, and the label and unit a
// function takes from its kind.
#pragma once
#include <cstdint>

#include "records/OnlineTree.h"

constexpr int32_t kLastKind_OnlineFill = 115;
// A kind that no menu offers and that gives no value; kinds above the last
// one act as it.
constexpr uint8_t kNoKind_OnlineFill = 69;

// The heading under which the "Function Type" dialog offers a kind.
enum class KindGroup : uint8_t {
  None, Timing, StimProperties, Measurements, LockIn, APAnalysis, TraceParam, SweepParam, Math,
  Trace, Spectra, Histogram, Tipmira
};

// How the per-sweep run computes a kind's value.
enum class KindRoute : uint8_t {
  NoValue,     // trace, spectrum and histogram entries, kind 69
  Timing,      // sweep count, times, analysis index
  Stimulus,    // values of the X segment
  TraceValue,  // values stored with the trace
  LockIn,      // lock-in cycle frequency and sine amplitude
  SweepValue,  // values stored with the sweep
  Scan,        // scan-matrix values and 3D coordinates
  Equation,    // kind 27
  Constant,    // kind 28
  Operator,    // math on earlier results
  Measurement  // samples of the trace between the cursors
};

struct OnlineKindInfo {
  const char* menuName;  // NIL for the user parameters (their names come from the settings)
  const char* label;
  const char* unit;      // NIL: the kind sets no unit
  KindGroup group;
  KindRoute route;
};

// The row of a kind; kinds above the last one get the row of kind 69.
const OnlineKindInfo& KindInfo_OnlineFill(uint8_t kind);
// The kind's menu name in this edition; the user-parameter kinds give the
// name of their user parameter; kind 69 (and above 115) an empty text.
const char* MenuName_OnlineFill(uint8_t kind);
// The user parameter (0..9) of kinds 19, 20, 108..115; -1 for the others.
int32_t UserParamIndex_OnlineFill(uint8_t kind);

// Sets the function's Label and, for the kinds with a fixed unit, its Unit.
void FunctionName_OnlineFill(OnlineFunction& function);

// Installs FunctionName_OnlineFill as the records' naming procedure.
// The n-th function (1-based) of the active method; FALSE (function NIL)
// when there is none.
bool GetFunction_OnlineFill(int32_t n, OnlineFunction*& function);

void InitModule_OnlineFill();

// ---- the "Analysis" window ----------------------------------------------------------------
// The window's items are numbered 1..146 (kItems_OnlineBase); the window
// logic lives above the engine, its layout and the presentation of the
// active function here, so that the engine's editing can refresh it.
struct DialogRecord;
extern DialogRecord Dialog_OnlineDialog;

// Defines the items (without the graph positions, paging, trace rows,
// third graph column and shared X axis when "MultiChannels" is above 1)
// and applies the colour scheme.
void FillDialog_OnlineFill();
// Builds every pop-up list of the window.
void CreateMenuLists_OnlineFill();
// 460 pixels when "MultiChannels" is above 1, else 504.
int32_t DialogHeight_OnlineFill();
// The section frames and the operation text take the background colour.
void CustomColors_OnlineFill();
// Number formats of the numeric fields, then SetMatrixLimits_OnlineFill.
void FillDragFields_OnlineFill();
// The operand fields' maximum from "OnlineResults"; returns it.
int32_t SetMatrixLimits_OnlineFill();
// Visible and enabled both set to show; no redraw.
void HideShow_OnlineFill(int32_t item, bool show);
// Adapts the function items to the kind of the active function.
void ActivateFunctionKind_OnlineFill(bool redraw);
void UpdateFunctionKind_OnlineFill();
// The averaging count of kinds 66, 77, 79, 99 made odd within 3..251.
void MakeAvgPointsOdd_OnlineFill();
// The kinds whose cursors may be relative to the trace or copied.
bool CursorSourceVisible_OnlineFill(const OnlineFunction& function);
// The kind's name as the "Type" item shows it ("Threshold" for the
// operation text of kinds 89..95); NIL for kind 69, which keeps the text.
const char* TypeText_OnlineFill(uint8_t kind, bool operation);
