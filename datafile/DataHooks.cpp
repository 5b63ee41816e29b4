#include "datafile/DataHooks.h"

std::vector<QuestionRecord_DataHooks> Questions_DataHooks;
std::vector<int32_t> Answers_DataHooks;
int32_t Beeps_DataHooks = 0;

namespace {

bool NextAnswer(int32_t& answer) {
  if (Answers_DataHooks.empty()) return false;
  answer = Answers_DataHooks.front();
  Answers_DataHooks.erase(Answers_DataHooks.begin());
  return true;
}

bool DefaultYesNo(const char* text, bool yesIsDefault) {
  Questions_DataHooks.push_back({text ? text : "", yesIsDefault, -1});
  int32_t a = 0;
  if (NextAnswer(a)) return a == 1;
  return yesIsDefault;
}

int32_t DefaultChoice(const char* text, const char*, const char*, const char*,
                      int32_t defaultButton) {
  Questions_DataHooks.push_back({text ? text : "", false, defaultButton});
  int32_t a = 0;
  if (NextAnswer(a)) return a;
  return defaultButton > 0 ? defaultButton : 1;
}

void DefaultBeep() { ++Beeps_DataHooks; }

}  // namespace

YesNoProc YesNo_DataHooks = DefaultYesNo;
ChoiceProc Choice_DataHooks = DefaultChoice;
PlainProc Beep_DataHooks = DefaultBeep;

StimRootProc FillDefaultStimRoot_DataHooks = nullptr;
BoolProc UseStateTree_DataHooks = nullptr;
BoolProc ResetSelection_DataHooks = nullptr;
BoolProc Aborted_DataHooks = nullptr;
TextProc WriteEvent_DataHooks = nullptr;
TraceTestProc IsLockInTrace_DataHooks = nullptr;
TraceTestProc IsChirpTrace_DataHooks = nullptr;
AppendTargetProc AppendTargetID_DataHooks = nullptr;
RootProc DeallocateRoot_DataHooks = nullptr;
CreateTreeProc CreateOnlinePlotTree_DataHooks = nullptr;
CreateTreeProc CreateSolTree_DataHooks = nullptr;
CreateStoreProc CreateMethods_DataHooks = nullptr;
DeleteStoreProc DeleteMethods_DataHooks = nullptr;

void ResetDefaults_DataHooks() {
  Questions_DataHooks.clear();
  Answers_DataHooks.clear();
  Beeps_DataHooks = 0;
}

void InitModule_DataHooks() {}
