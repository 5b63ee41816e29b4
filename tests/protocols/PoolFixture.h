// The protocol fixture with the pool state reset: buttons at the start,
// hooks at their defaults with their calls forgotten, no flags set, the
// program's file chooser and questions with no answers queued; helpers to make a pool of named
// protocols and a protocol of events, and to answer the string dialogs.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DataDialogsForTest.h"
#include "ProtFixture.h"
#include "protocols/ProtHooks.h"
#include "state/Setup.h"
#include "state/StimBase.h"

class PoolFixture : public ProtFixture {
 protected:
  void SetUp() override {
    ProtFixture::SetUp();
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    ResetDefaults_ProtHooks();
    dialogs.Install(false);
    State_StimBase.ProtocolRunning = false;
    State_StimBase.SetupReadOnly = false;
    State_StimBase.ProtReadOnly = false;
    State_StimBase.Interactive = true;
    Settings_Setup.ProtocolFile[0] = 0;
    InvalidateLast_ProtProcs();
  }
  void TearDown() override {
    ProtFixture::TearDown();
    InitEvents_ProtProcs();
    ResetDefaults_ProtHooks();
    dialogs.Remove();
    State_StimBase.ProtocolRunning = false;
    State_StimBase.SetupReadOnly = false;
    State_StimBase.ProtReadOnly = false;
  }

  DataDialogsForTest dialogs;

  // A pool of the named protocols (made through the pool's own allocation);
  // the first one current, on button 1.
  static void MakePool(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ASSERT_TRUE(AllocateProtocol_ProtProcs());
      Assign_Strings(Protocol_ProtBase->name, StrIn::C(name.c_str()));
    }
    ActiveProtIndex_ProtBase = 1;
    ProtScrollOffset_ProtBase = 0;
    SwitchProtocol_ProtProcs(Protocol(1));
  }
  // n protocols "P1" .. "Pn".
  static void MakePool(int32_t n) {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= n; ++i) names.push_back("P" + std::to_string(i));
    MakePool(names);
  }

  static ProtocolRecord* Protocol(int32_t k) {
    return static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, k));
  }
  static int32_t Protocols() { return Entries_Tree(ProtocolRoot_ProtBase); }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    // A name may fill all 32 characters of its record without a NUL.
    for (int32_t k = 1; k <= Protocols(); ++k)
      out.emplace_back(Protocol(k)->name, strnlen(Protocol(k)->name, sizeof Protocol(k)->name));
    return out;
  }
  static std::string Current() {
    return Protocol_ProtBase ? std::string(Protocol_ProtBase->name, strnlen(Protocol_ProtBase->name, 32)) : "<none>";
  }

  // The current protocol holds these events (kind, level), event 0 current.
  static void MakeEvents(const std::vector<std::pair<EventKind, int16_t>>& events) {
    if (!Protocol_ProtBase) MakePool({"E"});
    for (const auto& [kind, level] : events) AddEvent(Protocol_ProtBase, kind, level);
    CurrentEvent_ProtBase = 0;
    GetMaxEvents_ProtProcs();
  }
  // (kind, level) of every event of the current protocol.
  static std::vector<std::pair<int, int>> Shape() {
    std::vector<std::pair<int, int>> out;
    for (int32_t i = 1; i <= Entries_Tree(Protocol_ProtBase); ++i) {
      ProtocolEvent* e = EventAt(Protocol_ProtBase, i);
      out.emplace_back(e->kind, e->level);
    }
    return out;
  }

  // The string dialog is answered with OK after its field got text.
  static void AnswerText(const std::string& text) {
    PScriptedAnswer a;
    a.button = "OK";
    a.texts = {{4, text}};
    QueueAnswer_PModal(a);
  }
  static void AnswerNumber(int32_t n) { AnswerText(std::to_string(n)); }

  // The modal dialogs shown since the last call, whole.
  static std::vector<PModalRecord> Shown() {
    std::vector<PModalRecord> out = Appeared_PModal();
    ClearAppeared_PModal();
    return out;
  }
};
