// The protocol pool as text: the names of the event kinds, the ".pro" file
// (header "PROTOCOL-FILE" and the version, a "PROTOCOL" line per protocol,
// one line per event in the event text form) and pasting protocol text from
// the clipboard into the pool.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"
#include "protocols/ProtBase.h"

void InitModule_ProtASCII();

// kindName := the name of kind ("Invalid" above 49).
void EventToString_ProtASCII(ProtocolEvent* event);
// kind := the kind whose name equals kindName, letter case ignored;
// "SweepMark" gives SweepLabel; 50 when nothing matches.
void StringToEvent_ProtASCII(ProtocolEvent* event);
// The event's line of protocol text (ProtDecode).
bool DecodeEvent_ProtASCII(ProtocolEvent* event, int32_t number, int32_t level, StrOut line,
                           bool fileForm);

// Writes the pool below root to the file. The lines go to a temporary file
// beside it that replaces the file only when every line was written, so a
// failed save leaves the old file as it was. TRUE when saved; clears the
// root's modified flag then.
bool Save_ProtASCII(StrIn fileName, ProtocolRoot* root);
// Creates the root of tree and reads the file into it. TRUE on success;
// after a failure the root keeps what was read (NIL when the file could not
// be opened).
bool Read_ProtASCII(StrIn fileName, TreeHandle& tree, ProtocolRoot*& root);
// Pastes the clipboard text into the pool: bare event lines into the
// current protocol after its current event, whole protocols at the end.
void FromClipboard_ProtASCII();
