/*
 * Converts the protocol pool tree to and from its line-based text form. Saving walks the tree
 * depth first from the root and writes one line per record: the header for the root, a blank line
 * and then a PROTOCOL line for each protocol, and one event line for each event. The lines go to a
 * safe-save temporary. Reading, from a file or from the clipboard buffer, runs through one Reader.
 * Its fields carry the open protocol, the nesting depth and the insertion point from one line to
 * the next. ReadProtocol_17 checks the header and version before ReadEvents_16 parses the rest.
 */
#include "protocols/ProtASCII.h"

#include "core/BufferText.h"
#include "core/Decode.h"
#include "core/EncodeNext.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "core/SafeSave.h"
#include "core/TreeBase.h"
#include "dialogs/Alert.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtTree.h"
#include "state/StimBase.h"
#include "window/ScrapUtil.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;

// Indexed by EventKind, so the order must follow the enum in ProtBase.h; for example,
// kKindNames[5] is ";" for Comment_EventKind.
const char* const kKindNames[50] = {
    "Empty",      "Acquire",  "Series",     "Sweep",     "Amplifier",  ";",          "Beep",
    "BREAK",      "ClearKey", "DigFilter",  "SetOsci",   "File",       "GOTO",       "GOTO_MARK",
    "IF",         "ELSIF",    "ELSE",       "LockIn",    "Command",    "Analysis",   "SetPgf",
    "Photometry", "Vistrel",  "REPEAT",     "Serial",    "SetDAC",     "SetOneDig",  "SetAllDig",
    "Solutions",  "SweepLabel", "Value",    "Switch",    "TestPulse",  "Wait",       "WriteValue",
    "END_IF",     "END_REPEAT", "TraceBuffer", "Chain",  "Replay",     "Tipmira",    "Launch",
    "Export",     "SqrVoltamm", "OCP",      "CV",        "EIS",        "Thales_EIS", "Thales",
    "SolChanger"};

// Each line of the file lives in a buffer of 256 characters; a line must
// hold at most 254.
constexpr int32_t kLineCapacity = 256;
constexpr int32_t kLongestLine = 254;

// The login's checksum hooks of the protocol file: this edition writes no
// checksum and accepts every file.
void AddCRC_Login(IOHandle&) {}
bool CheckProtocolCRC_Login(IOHandle&) { return true; }

// ---- Saving ---------------------------------------------------------------------

bool IOWrite_7(IOHandle& file, StrIn text) {
  // Lines longer than 254 are refused before anything is written, so IORead_12 can always read a
  // saved line back. Both failures alert the user, and FALSE stops the whole save.
  int32_t count = Length_Strings(text);
  if (count > kLongestLine) {
    OK_Alert("Saving Protocol: text overflow.");
    return false;
  }
  if (!WriteLine_IOBytes(file, count, text.s)) {
    IOError_Alert("Saving Protocol");
    return false;
  }
  return true;
}

bool SaveRoot_10(IOHandle& file, ProtocolRoot* root) {
  // The keyword followed by the version is exactly what ReadProtocol_17 checks when reading.
  char line[kLineCapacity] = "PROTOCOL-FILE ";
  Integer_Decode(root->version, line, 0);
  return IOWrite_7(file, line);
}

bool SaveProtocol_9(IOHandle& file, ProtocolRecord* protocol) {
  // The blank separator line carries no data, because the reader skips empty lines.
  if (!IOWrite_7(file, "")) return false;
  char line[kLineCapacity] = "PROTOCOL  \"";
  Concat_Strings(line, protocol->name);
  Concat_Strings(line, "\"");
  // Position is written only when it is above 0; the reader leaves 0 when the key is absent, so 0
  // survives a save and read unchanged.
  if (protocol->position > 0) {
    Concat_Strings(line, ", Position=");
    Integer_Decode(protocol->position, line, 0);
  }
  return IOWrite_7(file, line);
}

bool SaveEvent_8(IOHandle& file, ProtocolEvent* event) {
  char line[kLineCapacity];
  DecodeEvent_ProtASCII(event, 0, event->level, line, true);
  return IOWrite_7(file, line);
}

bool SaveChildren_11(IOHandle& file, void* record) {
  // A record for which GetStore_Tree is false is skipped together with its whole subtree.
  if (!GetStore_Tree(record)) return true;
  bool ok = false;
  switch (GetLevel_Tree(record)) {
    case 0:
      ok = SaveRoot_10(file, static_cast<ProtocolRoot*>(record));
      break;
    case 1:
      ok = SaveProtocol_9(file, static_cast<ProtocolRecord*>(record));
      break;
    case 2:
      ok = SaveEvent_8(file, static_cast<ProtocolEvent*>(record));
      break;
    default:
      WriteAlertLine_TermIO("illegal level in \"ProtASCII.Save\". ");
      return false;
  }
  int32_t n = Entries_Tree(record);
  // Children are visited in entry order and the loop stops at the first failure. The file
  // therefore keeps tree order: the header, then each protocol followed by its events.
  for (int32_t i = 1; ok && i <= n; ++i) ok = SaveChildren_11(file, Get_Tree(record, i));
  return ok;
}

// ---- Reading --------------------------------------------------------------------

struct Reader {
  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
  // TRUE reads through file; FALSE reads the paste buffer starting at pasteLine.
  bool fileMode = true;
  IOHandle* file = nullptr;
  StrIn fileName = StrIn("");
  BufferHandle paste = nullptr;
  int32_t pasteLine = 1;
  // Starts at 1, standing for the header line, and is incremented before each later line, so error
  // messages give the line's number in the source.
  int32_t lineCounter = 1;
  int32_t protocolCount = 0;
  // The protocol that receives events; it stays null until a PROTOCOL line is read or the paste
  // target is chosen.
  ProtocolRecord* open = nullptr;
  int32_t headerLine = 1;
  // 0 appends events at the end. A value above 0 is the entry where the next event is inserted; it
  // is incremented after each insert so pasted events keep their order.
  int32_t insertion = 0;
  int16_t depth = 0;
  // The most recently allocated event, checked after reading for a trailing CRC comment.
  ProtocolEvent* lastEvent = nullptr;
  // Makes the heading naming the source print only once, before the first reported error line.
  bool firstFailure = true;
  bool convert = false;
  // Set by any PROTOCOL line; FromClipboard_ProtASCII chooses its display refresh by it.
  bool newProtocol = false;
};

// Reads one line of the file into line (capacity 256). FALSE at the end, on
// a read error and for a line of 255 characters or more; with alerts the
// last two are shown.
bool IORead_12(IOHandle& file, char (&line)[kLineCapacity], bool alerts) {
  // On input count is the buffer capacity; on return it holds the number of characters read, which
  // terminates the line below.
  int32_t count = kLineCapacity;
  if (!ReadLine_IOBytes(file, count, line)) {
    line[0] = 0;
    // With alerts on, a read failure whose file error is -39 ends reading without an alert.
    if (alerts && GetError_IOFiles() != -39) IOError_Alert("Reading Protocol");
    return false;
  }
  if (count > kLongestLine) {
    line[0] = 0;
    if (alerts) OK_Alert("Reading Protocol: text overflow.");
    return false;
  }
  line[count] = 0;
  return true;
}

// Linear scan over the protocols of root; returns FALSE at the first one whose name is equal.
bool UniqueName_15(ProtocolRoot* root, StrIn name) {
  int32_t n = Entries_Tree(root);
  for (int32_t i = 1; i <= n; ++i) {
    auto* p = static_cast<ProtocolRecord*>(Get_Tree(root, i));
    if (p && Equal_Strings(p->name, name)) return false;
  }
  return true;
}

// Returns null when no protocol is open. It appends when insertion is 0, otherwise inserts at
// insertion and advances it.
ProtocolEvent* AllocateEvent_13(Reader& r) {
  if (!r.open) return nullptr;
  if (r.insertion <= 0) return static_cast<ProtocolEvent*>(Create_Tree(r.tree, r.open));
  return static_cast<ProtocolEvent*>(Insert_Tree(r.tree, r.open, r.insertion++));
}

// Closes blocks left open when a new PROTOCOL line arrives. For each level d from depth down to 1,
// it appends an event and turns it into END_IF or END_REPEAT at level d, according to the kind
// BlockStartEvent_ProtEncode reports. For example, depth 2 with IF at level 2 inside REPEAT gives
// END_IF at level 2, then END_REPEAT at level 1. If any other start kind is reported, the appended
// event is deleted and the loop stops with TRUE. Only a failed allocation returns FALSE.
bool CreateEnds_14(Reader& r) {
  WriteString_TermIO("Protocol - ");
  WriteInt_TermIO(r.depth, 0);
  WriteString_TermIO(" missing EndRep/EndIf, line[");
  WriteInt_TermIO(r.lineCounter, 0);
  WriteLine_TermIO("]. ");
  for (int32_t d = r.depth; d >= 1; --d) {
    ProtocolEvent* end = AllocateEvent_13(r);
    if (!end) return false;
    r.lastEvent = end;
    EventKind start = BlockStartEvent_ProtEncode(r.open, end, d);
    if (start != If_EventKind && start != Repeat_EventKind) {
      void* record = end;
      Delete_Tree(r.tree, record);
      r.lastEvent = nullptr;
      break;
    }
    end->kind = start == If_EventKind ? EndIf_EventKind : EndRepeat_EventKind;
    end->delay = 0.0;
    end->level = int16_t(d);
    EventToString_ProtASCII(end);
  }
  return true;
}

bool ReadEvents_16(Reader& r) {
  char line[kLineCapacity];
  // The paste line count is taken once; reading stops after the last line.
  int32_t pasteCount = r.fileMode ? 0 : RecordCount_BufferText(r.paste);
  for (;;) {
    if (r.fileMode) {
      if (!IORead_12(*r.file, line, true)) break;
    } else {
      if (r.pasteLine > pasteCount) break;
      Get_BufferText(r.paste, r.pasteLine++, line);
    }
    ++r.lineCounter;
    // Empty lines are counted but skipped.
    if (line[0] == 0) continue;
    int32_t pos = 0;
    SkipSpaces_ProtEncode(pos, line);
    // start keeps the first non-blank column, where the encoder begins parsing the event text.
    const int32_t start = pos;
    char capital[kLineCapacity];
    // Keywords are matched in a capitalized copy, while the name and event text are taken from the
    // original line with their letter case.
    Capitalize_Strings(line, capital);
    if (DoesMatch_ProtEncode(pos, "PROTOCOL", capital)) {
      // The previous protocol's open blocks are closed before a new header starts.
      if (r.open && r.depth > 0 && !CreateEnds_14(r)) {
        OK_Alert("Protocol: syntax error in header.");
        return false;
      }
      // 32 characters, the size of ProtocolRecord::name.
      char name[32];
      name[0] = 0;
      if (!GetString_ProtEncode(nullptr, nullptr, pos, name, line, r.lineCounter, false) ||
          name[0] == 0) {
        OK_Alert("Protocol: illegal protocol name.");
        return false;
      }
      if (!UniqueName_15(r.root, name)) {
        char message[80] = "Protocol - name is not unique: \"";
        Concat_Strings(message, name);
        Concat_Strings(message, "\"");
        OK_Alert(message);
        return false;
      }
      auto* protocol = static_cast<ProtocolRecord*>(Create_Tree(r.tree, r.root));
      if (!protocol) {
        OK_Alert("Protocol: could not allocate protocol record.");
        return false;
      }
      protocol->firstShownEvent = 0;
      protocol->currentEvent = 0;
      protocol->position = 0;
      Assign_Strings(protocol->name, name);
      // The new protocol, appended at the end of the root, becomes the target. Resetting depth and
      // insertion makes its events append from level 0.
      r.open = protocol;
      r.depth = 0;
      r.insertion = 0;
      r.headerLine = r.lineCounter;
      r.newProtocol = true;
      // Position is optional; it stays 0 when missing or unreadable.
      if (DoesMatch_ProtEncode(pos, "POSITION=", capital)) {
        int32_t position = 0;
        if (Int32_EncodeNext(line, pos, position)) protocol->position = position;
      }
      ++r.protocolCount;
      continue;
    }
    // An event line before any header is an error in a file. In pasted text it goes into the
    // current protocol, after the current event when that event belongs to it. An END_IF or
    // END_REPEAT at level 2 gives depth 1, so the following lines sit outside the block it closed.
    if (!r.open) {
      if (r.fileMode) {
        OK_Alert("Protocol: protocol name missing before event string.");
        return false;
      }
      r.open = Protocol_ProtBase;
      r.depth = 0;
      r.insertion = 0;
      if (r.open && Event_ProtBase && GetParent_Tree(Event_ProtBase) == r.open) {
        r.insertion = GetEntry_Tree(Event_ProtBase) + 1;
        r.depth = Event_ProtBase->level;
        if (Event_ProtBase->kind == EndIf_EventKind || Event_ProtBase->kind == EndRepeat_EventKind) {
          --r.depth;
        }
      }
    }
    ProtocolEvent* event = AllocateEvent_13(r);
    if (!event) {
      OK_Alert("Protocol: could not allocate event record.");
      return false;
    }
    r.lastEvent = event;
    // A line that fails to encode is reported, and reading continues with the next line.
    if (!EncodeEvent_ProtEncode(r.tree, r.open, event, start, r.lineCounter, r.headerLine, r.convert,
                                r.depth, line)) {
      if (r.firstFailure) {
        r.firstFailure = false;
        if (r.fileMode) {
          WriteString_TermIO("Protocol: ");
          WriteLine_TermIO(r.fileName);
        } else {
          WriteLine_TermIO("Pasted text:");
        }
      }
      WriteString_TermIO("   error in line[");
      WriteInt_TermIO(r.lineCounter, 0);
      WriteString_TermIO("] \"");
      WriteString_TermIO(line);
      WriteLine_TermIO("\". ");
    }
  }
  // A file must hold at least one PROTOCOL line; pasted text may hold bare events only.
  if (r.fileMode && r.protocolCount == 0) {
    OK_Alert("Protocol: no protocol found in file.");
    return false;
  }
  // Only the last event is checked: a final comment containing "CRC:" is deleted.
  if (r.lastEvent && r.lastEvent->kind == Comment_EventKind &&
      Search_Strings(Params_ProtBase<CommentParams>(r.lastEvent).text, "CRC:", 0) >= 0) {
    void* record = r.lastEvent;
    Delete_Tree(r.tree, record);
    r.lastEvent = nullptr;
  }
  return true;
}

bool ReadProtocol_17(Reader& r) {
  char line[kLineCapacity];
  // The header is read without alerts, so every failure gives this one format message.
  if (!IORead_12(*r.file, line, false)) {
    OK_Alert("Protocol - format error: first line too long.");
    return false;
  }
  int32_t pos = 0;
  if (!DoesMatch_ProtEncode(pos, "PROTOCOL-FILE", line)) {
    OK_Alert("Protocol: file does not begin with \"PROTOCOL-FILE\".");
    return false;
  }
  int32_t version = 0;
  bool ok = Integer_EncodeNext(line, pos, version);
  // Versions of 1000 or more are accepted and set convert. Any other version must equal
  // VersionNumber_ProtTree exactly; the root is then stamped with the current version.
  if (ok && version >= 1000) {
    r.convert = true;
  } else if (!ok || version != VersionNumber_ProtTree) {
    OK_Alert("Protocol: wrong version number.");
    return false;
  }
  r.root->version = VersionNumber_ProtTree;
  if (!ReadEvents_16(r)) return false;
  // The checksum hook runs after all events; here it always returns TRUE.
  return CheckProtocolCRC_Login(*r.file);
}

}  // namespace

void InitModule_ProtASCII() {
  // Runs only once; the modules this file calls are initialized first.
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
  InitModule_ProtTree();
  InitModule_TreeBase();
  InitModule_IOBytes();
  InitModule_SafeSave();
  InitModule_BufferText();
  InitModule_EncodeNext();
  InitModule_Alert();
  InitModule_TermIO();
  InitModule_ScrapUtil();
  InitModule_StimBase();
  InitModule_ProtDecode();
  InitModule_ProtEncode();
  InitModule_ProtProcs();
}

void EventToString_ProtASCII(ProtocolEvent* event) {
  if (!event) return;
  // Kinds above 49 get "Invalid" instead of indexing past the table.
  Assign_Strings(event->kindName,
                 StrIn::C(event->kind <= LastKind_EventKind ? kKindNames[event->kind] : "Invalid"));
}

void StringToEvent_ProtASCII(ProtocolEvent* event) {
  if (!event) return;
  // Case-insensitive linear search; the first match in table order wins.
  for (int32_t k = 0; k <= LastKind_EventKind; ++k) {
    if (EqualCap_Strings(event->kindName, StrIn::C(kKindNames[k]))) {
      event->kind = EventKind(k);
      return;
    }
  }
  // "SweepMark" is accepted as a second name of SweepLabel; anything else becomes 50.
  event->kind = EqualCap_Strings(event->kindName, "SweepMark") ? SweepLabel_EventKind : NoKind_EventKind;
}

bool DecodeEvent_ProtASCII(ProtocolEvent* event, int32_t number, int32_t level, StrOut line,
                           bool fileForm) {
  return DecodeEvent_ProtDecode(event, number, level, line, fileForm);
}

bool Save_ProtASCII(StrIn fileName, ProtocolRoot* root) {
  if (!root) {
    OK_Alert("Save Protocol: root = NIL.");
    return false;
  }
  // Mended: the lines go to a temporary beside the file, which replaces it
  // only when all were written; a failed save no longer leaves a cut file.
  IOHandle file;
  SafeSave save;
  // The hooks and writes below all go to the temporary, which replaces fileName only on
  // Commit_SafeSave.
  if (!Begin_SafeSave(fileName, EncryptionKey_StimBase, IOWrite, file, save)) {
    IOError_Alert("Opening Protocol File");
    return false;
  }
  if (!SaveChildren_11(file, root)) {
    // A write failure discards the temporary, leaving any existing file untouched.
    Abort_SafeSave(file, save);
    return false;
  }
  AddCRC_Login(file);
  if (!Commit_SafeSave(file, save, false)) {
    IOError_Alert("Saving Protocol");
    return false;
  }
  // modified is cleared only after the commit succeeded.
  root->modified = false;
  return true;
}

bool Read_ProtASCII(StrIn fileName, TreeHandle& tree, ProtocolRoot*& root) {
  if (!tree) {
    OK_Alert("Read Protocol: tree = NIL.");
    return false;
  }
  // The root is created before opening the file; if the open fails, it is deleted and root becomes
  // null.
  root = static_cast<ProtocolRoot*>(Create_Tree(tree, nullptr));
  if (!root) {
    OK_Alert("Read Protocol: root = NIL.");
    return false;
  }
  root->version = VersionNumber_ProtTree;
  root->isLittleEndian = IsLittleEndian();
  root->modified = false;
  IOHandle file;
  if (!Open_IOBytes(fileName, EncryptionKey_StimBase, IORead, file)) {
    int16_t error = GetError_IOFiles();
    char message[256] = "## ";
    char text[128];
    Message_IOFiles(error, text);
    Concat_Strings(message, text);
    Concat_Strings(message, ": \"");
    Concat_Strings(message, fileName);
    Concat_Strings(message, "\". ## ");
    WriteAlertLine_TermIO(message);
    // The terminal line is always written; the dialog appears only when interactive.
    if (State_StimBase.Interactive) IOError_Alert("Opening Protocol");
    void* record = root;
    Delete_Tree(tree, record);
    root = nullptr;
    return false;
  }
  Reader r;
  r.tree = tree;
  r.root = root;
  r.fileMode = true;
  r.file = &file;
  r.fileName = fileName;
  bool ok = ReadProtocol_17(r);
  // The file is closed whether reading succeeded or not; a failed read keeps what was already
  // built under root.
  Close_IOBytes(file);
  return ok;
}

void FromClipboard_ProtASCII() {
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  // With no paste buffer the call returns silently.
  if (!paste) return;
  if (!ProtocolTree_ProtBase) {
    OK_Alert("Paste Protocol: tree = NIL.");
    return;
  }
  if (!ProtocolRoot_ProtBase) {
    OK_Alert("Read Protocol: root = NIL.");
    return;
  }
  Reader r;
  r.tree = ProtocolTree_ProtBase;
  r.root = ProtocolRoot_ProtBase;
  r.fileMode = false;
  r.paste = paste;
  bool ok = ReadEvents_16(r);
  // The pool is marked modified only when every pasted line was accepted.
  if (ok) ProtocolRoot_ProtBase->modified = true;
  // If only events were pasted, the list limits are refreshed and scrolled to the event after the
  // current one. After a failure or a pasted protocol, the current protocol is activated again.
  if (ok && !r.newProtocol) {
    GetMaxEvents_ProtProcs();
    DoScroll_ProtProcs(CurrentEvent_ProtBase + 1);
  } else {
    ActivateProtocol_ProtProcs(Protocol_ProtBase);
  }
}
