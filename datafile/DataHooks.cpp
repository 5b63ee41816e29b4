#include "datafile/DataHooks.h"

#include <cstring>

#include "records/MethodProcs.h"

std::vector<QuestionRecord_DataHooks> Questions_DataHooks;
std::vector<int32_t> Answers_DataHooks;
int32_t Beeps_DataHooks = 0;
std::vector<FileRequest_DataHooks> FileRequests_DataHooks;
std::vector<std::string> FileAnswers_DataHooks;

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

void DefaultDeleteMethods(void*& store) {
  auto* methods = static_cast<MethodStore*>(store);
  Shutdown_MethodProcs(methods);
  store = nullptr;
}

bool DefaultSelectFile(char* path, int32_t high, const char* pattern, uint16_t kind,
                       const char* prompt) {
  FileRequests_DataHooks.push_back(
      {path ? path : "", pattern ? pattern : "", kind, prompt ? prompt : ""});
  if (FileAnswers_DataHooks.empty() || !path || high < 0) return false;
  const std::string answer = FileAnswers_DataHooks.front();
  FileAnswers_DataHooks.erase(FileAnswers_DataHooks.begin());
  if (answer.empty() || static_cast<int32_t>(answer.size()) > high) return false;
  std::memcpy(path, answer.c_str(), answer.size() + 1);
  return true;
}

}  // namespace

YesNoProc YesNo_DataHooks = DefaultYesNo;
ChoiceProc Choice_DataHooks = DefaultChoice;
PlainProc Beep_DataHooks = DefaultBeep;
SelectFileProc SelectFile_DataHooks = DefaultSelectFile;

StimRootProc FillDefaultStimRoot_DataHooks = nullptr;
BoolProc UseStateTree_DataHooks = nullptr;
BoolProc ResetSelection_DataHooks = nullptr;
BoolProc Aborted_DataHooks = nullptr;
TextProc WriteEvent_DataHooks = nullptr;
TraceTestProc IsLockInTrace_DataHooks = nullptr;
TraceTestProc IsChirpTrace_DataHooks = nullptr;
AppendTargetProc AppendTargetID_DataHooks = nullptr;
PlainProc UpdateMainMenus_DataHooks = nullptr;
RootProc DeallocateRoot_DataHooks = nullptr;
CreateTreeProc CreateOnlinePlotTree_DataHooks = nullptr;
CreateTreeProc CreateSolTree_DataHooks = nullptr;
CreateStoreProc CreateMethods_DataHooks = nullptr;
DeleteStoreProc DeleteMethods_DataHooks = DefaultDeleteMethods;

PlainProc DataFileUpdated_DataHooks = nullptr;
SelectionProc NewSelection_DataHooks = nullptr;
PlainProc UpdateTreeWindow_DataHooks = nullptr;
PlainProc UpdateMemory_DataHooks = nullptr;
BoolProc OptionKeyDown_DataHooks = nullptr;
PlainProc UpdateFileMenu_DataHooks = nullptr;
PlainProc FileOpened_DataHooks = nullptr;
PlainProc FileOpenedOrMerged_DataHooks = nullptr;
PlainProc FileClosed_DataHooks = nullptr;
PlainProc ClearNotebook_DataHooks = nullptr;
PlainProc CleanAssignedPool_DataHooks = nullptr;
PlainProc ComputeFixed_DataHooks = nullptr;
UserNameProc GetUsername_DataHooks = nullptr;
MoveStatesProc MoveStates_DataHooks = nullptr;
TraceKindProc TraceToTcKind_DataHooks = nullptr;
SweepProc AssignDefaultTraceCounts_DataHooks = nullptr;
KindTextProc TcKindToString_DataHooks = nullptr;
NotebookStoreProc StoreNotebookItem_DataHooks = nullptr;
NotebookLoadProc LoadNotebookItem_DataHooks = nullptr;
NotebookFileProc RevertNotebook_DataHooks = nullptr;
NotebookFileProc SaveNotebook_DataHooks = nullptr;
BoolProc NotebookClearing_DataHooks = nullptr;
NotebookLoadedProc NotebookLoaded_DataHooks = nullptr;

void ResetDefaults_DataHooks() {
  Questions_DataHooks.clear();
  Answers_DataHooks.clear();
  Beeps_DataHooks = 0;
  FileRequests_DataHooks.clear();
  FileAnswers_DataHooks.clear();
}

void InitModule_DataHooks() {}
