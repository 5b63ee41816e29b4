// The "Marker Properties" window: how one plot entry of an analysis graph
// is drawn (marker kind and size, connected points, its colour or the
// colour of its function's trace). The entry's values are shown at the
// opening and written back only by "Done"; the "Set Color" button carries
// the colour being edited as its own colour.
//
// Built once at start-up, hidden, and brought to the front for each entry.
#pragma once
#include <cstdint>

struct DialogRecord;
struct OnlineEntry;
extern DialogRecord Dialog_OnlineEntries;

constexpr int32_t kItems_OnlineEntries = 10;
enum : int32_t {
  Done_OnlineEntries = 1,
  Cancel_OnlineEntries = 2,
  Type_OnlineEntries = 3,
  Color_OnlineEntries = 5,
  Size_OnlineEntries = 6,
  TraceColor_OnlineEntries = 8,
  Connect_OnlineEntries = 9,
};

// Builds and opens the window hidden; TRUE at once when it is open. FALSE
// after the alert "OnlineEntries: setup failed".
bool InitDialog_OnlineEntries();
// Opens the dialog for entry.
void SetEntryProperties_OnlineEntries(OnlineEntry& entry);
// The entry the dialog was opened for (NIL before the first opening).
OnlineEntry* TheEntry_OnlineEntries();
void Shutdown_OnlineEntries();
// Clears the dialog record; the analysis editing opens this dialog from
// now on.
void InitModule_OnlineEntries();
