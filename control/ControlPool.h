// The Control window's pool rows: six buttons of stimulus sequences and six
// of protocols, each row paged by four arrows and started by number from
// its field, and the fixed-protocol buttons with their Assign button. The
// rows mirror the pools and are refilled after every change of a pool or
// its page. Starting here never waits: the acquisition and the protocol
// runner advance from the main event filter.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;
struct ProtocolRecord;

// Items of the rows.
enum : int32_t {
  PgfIndex_ControlPool = 16,
  FirstSeqButton_ControlPool = 17,  // 17, 19, .. 27; labels one above
  SeqBegin_ControlPool = 29,
  SeqLeft_ControlPool = 30,
  SeqRight_ControlPool = 31,
  SeqEnd_ControlPool = 32,
  ProtIndex_ControlPool = 34,
  FirstProtButton_ControlPool = 35,  // 35, 37, .. 45; labels one above
  ProtBegin_ControlPool = 47,
  ProtLeft_ControlPool = 48,
  ProtRight_ControlPool = 49,
  ProtEnd_ControlPool = 50,
};

// ---- sequence row ----
// Refills the sequence row and redraws it.
void UpdatePGFPool_ControlDialog();
void SetPGFPoolItems(bool redraw);
// Makes sequence current (turning to its page) unless it is already;
// returns sequence when it was current already, else NIL.
Stimulation* UpdateSeqPool_ControlDialog(Stimulation* sequence);
// Starts pool sequence n; FALSE (with a Notebook alert line while busy)
// when it cannot.
bool ExecSequence_ControlDialog(int32_t n);
void DoBeginSeqScroll_ControlDialog();

// ---- protocol row and fixed protocols ----
// Refills the protocol row and the fixed buttons, repairing the protocols'
// fixed-button numbers (duplicates and out-of-range ones cleared, free
// buttons filled in pool order).
void UpdateProtocolPool_ControlDialog(bool redraw);
// Starts pool protocol n from its first event; FALSE with message.
bool ExecProtocol_ControlDialog(int32_t n, StrOut message);
// TRUE when no event that is not skipped is a blocking one.
bool IsNonblockingProtocol_ControlDialog(ProtocolRecord* protocol);
// Runs every event of a non-blocking protocol at once; NIL is TRUE.
bool RunNonblockingProtocol_ControlDialog(ProtocolRecord* protocol, StrIn prefix, bool log, StrOut message);
bool RunNonblockingProtocolbyName_ControlDialog(StrIn name, StrIn prefix, bool log, StrOut message);
// The Assign button: asks for a fixed button and a protocol's name.
void AssignProtocol();

// The protocol editor's list of sequences follows the sequence row (set by
// the editor; default nothing).
extern void (*UpdatePgfList_ControlPool)();

// The rows' items get their variables and procedures (the window's build).
void BindItems_ControlPool();
// The pools, the protocol runner and the editors reach the rows through
// their procedure variables.
void Install_ControlPool();
