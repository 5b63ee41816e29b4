// The "Function Type" window: one radio button per analysis function kind
// that this edition offers, grouped under headings, for the active
// function of the active method. Each click gives the function the
// defaults of the kind clicked (the record of the opening when that kind
// is clicked again) and lets the Analysis window follow at once; "Done"
// keeps the choice, "Cancel" restores the function of the opening and
// deletes a function that was created for this dialog.
//
// Built once at start-up, hidden, and brought to the front for each
// function. Kind k is item k + 3.
#pragma once
#include <cstdint>

#include "records/OnlineTree.h"

struct DialogRecord;
extern DialogRecord Dialog_OnlineFunction;

constexpr int32_t kItems_OnlineFunction = 131;
constexpr int32_t kDone_OnlineFunction = 1;
constexpr int32_t kCancel_OnlineFunction = 2;
constexpr int32_t KindItem_OnlineFunction(int32_t kind) { return kind + 3; }

// Builds and opens the window hidden; TRUE at once when it is open. FALSE
// after the alert "OnlineFunctions: setup failed".
bool InitDialog_OnlineFunction();
// Opens the dialog for the active function (nothing without one);
// newFunction: it was created just before and Cancel deletes it.
void SetFunctionKind_OnlineFunction(bool newFunction);
// The copy of the active function taken at the last opening.
const OnlineFunction& OldFunction_OnlineFunction();
void Shutdown_OnlineFunction();
// Clears the dialog record; the analysis editing opens this dialog from
// now on.
void InitModule_OnlineFunction();
