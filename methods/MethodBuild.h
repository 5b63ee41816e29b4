// What the methods share when they start: the pool sequence and its
// channels and segments taken or made by name and position, surplus ones
// deleted, the editor redrawn, the event's text added to the open data
// file's method store, and the analysis method of the method's name taken
// or appended in the analysis pool with the Analysis window brought up to
// date afterwards.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"
#include "protocols/ProtBase.h"
#include "records/OnlineTree.h"

struct Stimulation;
struct StimChannel;
struct StimSegment;

// TRUE while a protocol runs.
bool ProtocolRunning_MethodBuild();

// The pool sequence called name, or a new one appended to the pool (kept
// out of the stored pool unless the amplifier's debug mode is on); NIL
// when there is no pool or no record.
Stimulation* PoolSequence_MethodBuild(StrIn name);
// Child n (1-based) of parent in the stimulus pool, made (with the ones
// before it) when missing; NIL when a record cannot be made.
void* PoolChild_MethodBuild(void* parent, int32_t n);
// Deletes the children of parent after the first keep.
void CutChildren_MethodBuild(TreeHandle tree, void* parent, int32_t keep);
// The pulse generator editor shows sequence anew when it is the editor's
// current one and neither an acquisition nor a protocol runs.
void RedrawEditor_MethodBuild(Stimulation* sequence);

// Renders event as its one-line text and adds it (with its NUL) to the
// open data file's method store; index := the new entry. FALSE after the
// alert decodeError (rendering) or the store's message.
bool StoreText_MethodBuild(ProtocolEvent* event, const char* decodeError, int32_t& index);

// The analysis pool's method called name, or a new one appended; FALSE
// after an alert: prefix + "Analysis pool has not been created." without a
// pool, prefix + "Error creating analysis method. " without a record.
bool AnalysisMethod_MethodBuild(StrIn name, const char* prefix, OnlineMethod*& method, bool& created);
// Function n (1-based) of method, made with those before it when missing.
OnlineFunction* Function_MethodBuild(OnlineMethod* method, int32_t n);
// Resets function to the defaults of kind.
void ResetFunction_MethodBuild(OnlineFunction* function, uint8_t kind);
// Graph 1's common settings: active, overlaid, title, entry 1 plotting
// function y against function x in black points; GraphWinNr 1 when it is
// unassigned in the tree in use and in the pool.
void FirstGraph_MethodBuild(OnlineMethod* method, StrIn title, int16_t x, int16_t y);
// Deletes the functions after the first count, names every function
// after its kind and brings the Analysis window up to date.
void FinishAnalysis_MethodBuild(OnlineMethod* method, int32_t count, bool created);
