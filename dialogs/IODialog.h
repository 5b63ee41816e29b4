// Dialog layout files (".dia"): the window's place and packed state and,
// for every item, its rectangle, texts, font, colours, key, flags and
// kind-specific settings, so that a rearranged or restyled dialog keeps its
// look. A dialog's file is loaded after its client has built the items and
// before the window is made; items are matched by name, so a file stays
// usable when items are added, removed or reordered.
//
// File layout (numbers in the byte order of the computer that wrote it; a
// reader refuses the other order):
//   a header of HeaderSize_IODialog bytes, then one record per item, item 0
//   (the defaults item: title, default font, background) first, then items
//   1..itemCount, each in a slot of the record length given in the header
//   (RecordSize_IODialog bytes used, RecordSlot_IODialog bytes written).
// Rectangles are in design units (screen factor 1): a store divides the
// screen's coordinates by the screen factor, a load takes them as stored
// and the dialog core scales them when it opens the window.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

constexpr int32_t HeaderSize_IODialog = 512;
constexpr int32_t RecordSize_IODialog = 310;  // bytes of a record in use
constexpr int32_t RecordSlot_IODialog = 312;  // the record rounded up to the heap's alignment

// Folder prefix of the default file names (set by the configuration).
extern char DiaFilesPath_IODialog[256];

// Runs the initialisers of the modules used here (once).
void InitModule_IODialog();

// Writes the dialog's file. An empty name gets the default name built into
// it: DiaFilesPath_IODialog, the dialog's name with blanks turned into "_"
// and "\", "/" and ":" left out, and ".dia". TRUE when everything was written; failures are alerted.
bool Store_IODialog(DialogRecord& dialog, StrOut name);

// Loads the dialog's file (an empty name: the default name). TRUE when it
// was loaded or, without alerts, when there is no file to open. A wrong
// header (length, byte order) is always alerted and fails; a version other
// than the dialog's (when that is not 0) asks whether to load.
bool Load_IODialog(DialogRecord& dialog, StrOut name, bool alerts);
