// A headless screen, the protocol modules, an empty Notebook and no alerts
// yet; a fresh protocol tree with its root and one protocol "Test".
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Tree.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "window/TermIO.h"
#include "tests/window/ScreenLinesFixture.h"

class ProtFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    // The Notebook writer, which a whole-program run before this test shut
    // down with the program.
    InitModule_TermIO();
    InitModule_ProtASCII();
    InitModule_ProtFile();
    InitModule_ProtRun();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    VersionNumber_ProtTree = 9;
    NewPool();
    Notebook();  // drops what earlier tests wrote
  }

  void TearDown() override {
    VersionNumber_ProtTree = 9;
    Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolRoot_ProtBase = nullptr;
    Protocol_ProtBase = nullptr;
    Event_ProtBase = nullptr;
    CurrentEvent_ProtBase = 0;
  }

  // A new, empty tree whose root holds one protocol "Test" (current).
  void NewPool() {
    if (ProtocolTree_ProtBase) Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolTree_ProtBase = NewTree();
    ASSERT_NE(ProtocolTree_ProtBase, nullptr);
    ProtocolRoot_ProtBase = static_cast<ProtocolRoot*>(Create_Tree(ProtocolTree_ProtBase, nullptr));
    ProtocolRoot_ProtBase->version = VersionNumber_ProtTree;
    Protocol_ProtBase = AddProtocol("Test");
    Event_ProtBase = nullptr;
    CurrentEvent_ProtBase = 0;
  }

  // A second tree (to read a file into beside the pool) needs a buffer of
  // its own: a tree's records live in the named buffer of its definition.
  static TreeHandle NewTree(const char* name = "Protocol.VR") {
    return Define_Tree(StrIn::C(name), 3, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
  }

  static ProtocolRecord* AddProtocol(const char* name) {
    auto* p = static_cast<ProtocolRecord*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
    Assign_Strings(p->name, StrIn::C(name));
    return p;
  }

  static ProtocolEvent* AddEvent(ProtocolRecord* p, EventKind kind, int16_t level = 0) {
    auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, p));
    FillDefaultEvent_ProtProcs(e, kind, level);
    return e;
  }

  static ProtocolEvent* EventAt(ProtocolRecord* p, int32_t n) {
    return static_cast<ProtocolEvent*>(Get_Tree(p, n));
  }

  // Parses text as line `lineNumber` of protocol Test (header on line 1)
  // into a new event appended to it.
  bool Parse(const std::string& text, ProtocolEvent*& event, int16_t& level, int32_t lineNumber = 2,
             bool convert = false) {
    char line[256];
    Assign_Strings(line, StrIn::C(text.c_str()));
    event = AddEvent(Protocol_ProtBase, Empty_EventKind);
    *event = ProtocolEvent{};
    int32_t start = 0;
    SkipSpaces_ProtEncode(start, line);
    return EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, event, start, lineNumber, 1,
                                  convert, level, line);
  }

  static std::string FileLine(ProtocolEvent* e) {
    char line[256];
    DecodeEvent_ProtASCII(e, 0, e->level, line, true);
    return line;
  }

  // The Notebook lines written since the last call.
  static std::vector<std::string> Notebook() { return TakeNotebookLines(); }

  // The texts of the alerts shown since the last call.
  static std::vector<std::string> Alerts() { return TakeAlertTexts(); }
};
