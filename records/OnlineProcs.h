// Defaults of the analysis tree's records and the reset of the variables
// through which the rest of the program reaches the active tree.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"
#include "records/OnlineTree.h"

// Label and unit of a function from its kind, and the check of a function
// and of an equation; installed by the analysis engine (NIL: label and
// unit stay empty, every function and equation passes).
using FunctionNameProc = void (*)(OnlineFunction& function);
using FunctionCheckProc = void (*)(OnlineFunction& function);
using EquationCheckProc = bool (*)(const OnlineFunction& function);
extern FunctionNameProc FunctionName_OnlineProcs;
extern FunctionCheckProc CheckFunction_OnlineProcs;
extern EquationCheckProc CheckEquation_OnlineProcs;

// The active trees (OnlineBase's module variables).
extern TreeHandle OnlinePool_OnlineBase;
extern OnlineRoot* OnlineRoot_OnlineBase;
extern OnlineMethod* OnlineMethod_OnlineBase;
extern OnlineFunction* OnlineFunction_OnlineBase;
extern TreeHandle MasterPool_OnlineBase;
extern OnlineRoot* MasterRoot_OnlineBase;
extern OnlineMethod* MasterMethod_OnlineBase;
extern int32_t ActiveMethodIndex_OnlineBase, MethodScrollOffset_OnlineBase;
extern int32_t ActiveFunctionIndex_OnlineBase, FunctionScrollOffset_OnlineBase;
extern int32_t ActiveGraphIndex_OnlineBase, GraphScrollOffset_OnlineBase;
extern int32_t AbsoluteXSegOffset_OnlineBase, AbsoluteYSegOffset_OnlineBase;
// TRUE while a just-acquired sweep is analysed; what is sent to batch
// control after an online and an offline analysis (0 nothing, 1 the
// functions with Notebook set, 2 all functions).
extern bool IsOnlineAnalysis_OnlineBase;
extern uint8_t SendOnlineAnalysis_OnlineBase, SendOfflineAnalysis_OnlineBase;

// The "Analysis" window's item vector (items 1..146 and the defaults in
// entry 0), filled when the window opens.
struct DialogItem;
constexpr int32_t kItems_OnlineBase = 146;
extern DialogItem* ItemVector_OnlineBase[kItems_OnlineBase + 1];
// TRUE when the data file's own analysis methods may be used (the
// tell-tale file "EnableAssignedPool.On" existed at start).
extern bool UseAssignedPool_OnlineBase;
// The graph-entry list of the window chosen last (124..133, 0 none), and
// the function numbers its X and Y entry lists show.
extern int32_t LastEntrySelection_OnlineBase;
extern uint8_t XWaveDisp_OnlineBase[4], YWaveDisp_OnlineBase[4];

// Analysis control mode of the settings that names new methods "unnamed".
constexpr int8_t kAssignedControl_OnlineProcs = 2;

void FillDefaultRoot_OnlineProcs(OnlineRoot* root);
// Defaults of a new method; root is the method's root in its tree (its
// methods are counted for the name "Def-N").
void FillDefaultMethod_OnlineProcs(OnlineRoot* root, OnlineMethod* method);
void FillDefaultFunction_OnlineProcs(OnlineFunction* function, uint8_t kind);
void InitVariables_OnlineProcs();

// The defaults of one axis scaling and of plot entry k (0..3).
void InitScalingRecord_OnlineProcs(OnlineScaling& scaling);
void InitEntryRecord_OnlineProcs(OnlineEntry& entry, int32_t k);
// RightOp 0 for the kinds that name a trace or no operand there.
int16_t DefaultRightOp_OnlineProcs(uint8_t kind);
// The trace-producing kinds (cursors relative to the trace, no fit).
bool IsTraceKind_OnlineProcs(uint8_t kind);
