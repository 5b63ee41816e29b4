#include "tracewin/ParserDialog.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/Load.h"
#include "core/Store.h"
#include "datafile/FileIO.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"

ParserDialogState State_ParserDialog{};

namespace {

constexpr int32_t kMaxText = 1023;

void ClearErrors(ParserDialogState& s) {
  s.ParserError[0] = '\0';
  s.ErrorFlagged = false;
  s.ErrorPiece = -1;
  s.ErrorPosition = -1;
}

bool Mark(ParserDialogState& s, int32_t piece, int32_t position) {
  s.ErrorFlagged = true;
  s.ErrorPiece = piece;
  s.ErrorPosition = position;
  return false;
}

bool Fail(ParserDialogState& s, const char* text, int32_t piece, int32_t position) {
  Assign_Strings(s.ParserError, StrIn::C(text));
  return Mark(s, piece, position);
}

void SetPiece(char* piece, const char* from, size_t n) {
  if (n > static_cast<size_t>(kMaxText)) n = kMaxText;
  std::memcpy(piece, from, n);
  piece[n] = '\0';
  Trim_ParserProcs(StrOut(piece, kMaxText));
}

bool Split(ParserDialogState& s, StrIn text) {
  for (int32_t i = 0; i < kPieces_ParserDialog; ++i) {
    s.SubString[i][0] = '\0';
    s.SubResult[i] = 0.0;
  }
  s.CommentString[0] = '\0';
  const std::string t(text.s, static_cast<size_t>(Length_Strings(text)));
  size_t pos = 0;
  for (int32_t i = 0; i < kPieces_ParserDialog; ++i) {
    const size_t found = t.find(i % 2 == 0 ? '{' : '}', pos);
    if (found == std::string::npos) {
      const size_t semicolon = t.find(';', pos);
      const size_t end = semicolon == std::string::npos ? t.size() : semicolon;
      SetPiece(s.SubString[i], t.data() + pos, end - pos);
      if (semicolon != std::string::npos)
        Assign_Strings(s.CommentString, StrIn::C(t.c_str() + semicolon));
      return true;
    }
    if (i == kPieces_ParserDialog - 1) break;  // a tenth delimiter
    SetPiece(s.SubString[i], t.data() + pos, found - pos);
    pos = found + 1;
  }
  return Fail(s, "## Error in Parser: too many ranges! ## ", -1, -1);
}

bool Combine(ParserDialogState& s) {
  ClearErrors(s);
  std::string combined;
  int32_t total = 0;
  bool emptyLimit = false;
  for (int32_t e = 0; e < kPieces_ParserDialog; e += 2) {
    char* eq = s.SubString[e];
    char* limit = s.SubString[e + 1];
    Trim_ParserProcs(StrOut(eq, kMaxText));
    Trim_ParserProcs(StrOut(limit, kMaxText));
    const int32_t el = static_cast<int32_t>(std::strlen(eq));
    const int32_t rl = static_cast<int32_t>(std::strlen(limit));
    if (el > 0) {
      if (emptyLimit) return Fail(s, "An empty range string precedes equation string", e, 0);
      combined += eq;
      total += el;
      if (total > s.TargetStringLength)
        return Fail(s, "Input string too long", e, el - (total - s.TargetStringLength));
    }
    if (rl > 0) {
      if (el == 0) return Fail(s, "A range string must have a valid equation string", e + 1, 0);
      combined += " {";
      combined += limit;
      combined += "} ";
      total += rl + 4;
      if (total > s.TargetStringLength) {
        int32_t p = rl - (total - s.TargetStringLength);
        return Fail(s, "Input string too long", e + 1, p < 0 ? 0 : p);
      }
    } else {
      emptyLimit = true;
    }
  }
  combined += s.CommentString;
  Assign_Strings(s.TotString, StrIn::C(combined.c_str()));
  return true;
}

bool EvaluatePiece(ParserDialogState& s, int32_t piece) {
  int32_t position = 0;
  char error[1024] = "";
  const bool ok = StringToReal_Parser(StrIn::C(s.SubString[piece]), s.SubResult[piece], error,
                                      position, s.ParseExtensionProc, &s.ParseExtensionArgs);
  if (!ok) {
    Assign_Strings(s.ParserError, error);
    return Mark(s, piece, position);
  }
  return true;
}

bool Evaluate(ParserDialogState& s, bool all) {
  if (!Combine(s)) return false;
  int32_t selected = 5;
  bool found = false;
  s.ParseExtensionArgs.RangeXAllowed = false;
  for (int32_t i = 1; i <= 4; ++i) {
    const int32_t piece = 2 * i - 1;
    if (s.SubString[piece][0] != '\0') {
      if (!EvaluatePiece(s, piece)) return false;
      if (s.ParseExtensionArgs.RangeX <= s.SubResult[piece] && !found) {
        selected = i;
        found = true;
      }
    } else {
      s.SubResult[piece] = 0.0;
      if (!found) {
        selected = i;
        found = true;
      }
    }
    if (!all && found) break;
  }
  s.ParseExtensionArgs.RangeXAllowed = true;
  for (int32_t i = 1; i <= 5; ++i) {
    if (!all && i != selected) continue;
    const int32_t piece = 2 * (i - 1);
    if (s.SubString[piece][0] == '\0') {
      s.SubResult[piece] = 0.0;
    } else if (!EvaluatePiece(s, piece)) {
      return false;
    }
  }
  s.TotResult = s.SubResult[2 * (selected - 1)];
  return true;
}

void SplitAndEvaluate(ParserDialogState& s, StrIn text) {
  if (!Split(s, text)) {
    WriteLine_Hooks(s.ParserError);
    return;
  }
  Evaluate(s, true);
}

BufferHandle MakeStore() {
  if (!EquationsHandle_Parser) EquationsHandle_Parser = Create_Buffer("ParserEquations", 3);
  return EquationsHandle_Parser;
}

// Reads the file of "EquationsFile" into the store; the store is kept as
// it was when the file cannot be read.
bool LoadFile() {
  const char* name = Settings_Setup.EquationsFile;
  if (name[0] == '\0') return EquationsHandle_Parser != nullptr;
  BufferHandle fresh = Create_Buffer("ParserEquations.new", 3);
  if (!fresh) return false;
  const bool ok = Text_Load(StrIn::C(name), nullptr, fresh, 1024, false) == 0 && MakeStore();
  if (ok) {
    Remove_BufferText(EquationsHandle_Parser, 1, RecordCount_BufferText(EquationsHandle_Parser));
    const int32_t n = RecordCount_BufferText(fresh);
    for (int32_t i = 1; i <= n; ++i) {
      char line[1024];
      Get_BufferText(fresh, i, line);
      Append_BufferText(EquationsHandle_Parser, line);
    }
  }
  Delete_Buffer(fresh);
  return ok;
}

bool SaveFile() {
  const char* name = Settings_Setup.EquationsFile;
  if (name[0] == '\0' || !EquationsHandle_Parser) return false;
  return Text_Store(EquationsHandle_Parser, StrIn::C(name), nullptr) == 0;
}

void ResetPointers(ParserDialogState& s) {
  s.DoneProc = nullptr;
  s.ParseExtensionProc = EmptyExtensionProc_Parser;
  s.ResultPtr = nullptr;
  s.TargetStringPtr = nullptr;
}

}  // namespace

EquationsFileProc_ParserDialog LoadEquations_ParserDialog = LoadFile;
EquationsFileProc_ParserDialog SaveEquations_ParserDialog = SaveFile;

void ResetHooks_ParserDialog() {
  LoadEquations_ParserDialog = LoadFile;
  SaveEquations_ParserDialog = SaveFile;
}

void LoadFile_ParserDialog() {
  char path[256];
  Assign_Strings(path, Settings_Setup.EquationsFile);
  if (!SelectFile_FileIO(path, "Equations file", ".txt", 3, true)) return;
  Assign_Strings(Settings_Setup.EquationsFile, path);
  LoadEquations_ParserDialog();
}

void SaveFile_ParserDialog() {
  char path[256];
  Assign_Strings(path, Settings_Setup.EquationsFile);
  if (!SelectFile_FileIO(path, "Equations file", ".txt", 0, true)) return;
  Assign_Strings(Settings_Setup.EquationsFile, path);
  if (!MakeStore()) {
    OK_Alert("Save Equations: buffer allocation error.");
    return;
  }
  SaveEquations_ParserDialog();
}

void InitModule_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  s = ParserDialogState{};
  ResetPointers(s);
  InitExtensionArgs_ParserProcs(s.ParseExtensionArgs);
  s.DialogHeight = 128;
  s.TargetStringLength = kMaxText;
  s.TotResult = std::nan("");
  ClearErrors(s);
}

bool Split_ParserDialog(StrIn text) { return Split(State_ParserDialog, text); }
bool Combine_ParserDialog() { return Combine(State_ParserDialog); }
bool Evaluate_ParserDialog(bool all) { return Evaluate(State_ParserDialog, all); }

void SetRangeX_ParserDialog(double x) {
  State_ParserDialog.ParseExtensionArgs.RangeX = x;
  Evaluate(State_ParserDialog, true);
}

void GetTargetParams_ParserDialog(StrOut params) {
  Assign_Strings(params, State_ParserDialog.EquationParams);
}

void LoadEquation_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  if (s.EquationName[0] == '\0') return;
  const std::string key = std::string("@") + s.EquationName;
  bool found = false;
  char formula[1024] = "";
  char params[1024] = "";
  if (EquationsHandle_Parser && LoadEquations_ParserDialog() && EquationsHandle_Parser) {
    if (s.EquationParams[0] != '\0')
      found = FindEquationAndParams_Parser(StrIn::C(key.c_str()), formula, params) > 0;
    else
      found = FindEquation_Parser(StrIn::C(key.c_str()), formula) > 0;
  }
  if (!found) {
    OKAlert_Hooks(("Equation not found: \"" + key + "\"").c_str());
    return;
  }
  s.TotResult = std::nan("");
  const std::string text = std::string(formula) + "; " + key;
  if (s.EquationParams[0] != '\0') Assign_Strings(s.EquationParams, params);
  ClearErrors(s);
  SplitAndEvaluate(s, StrIn::C(text.c_str()));
}

void SaveEquation_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  if (s.EquationName[0] == '\0' || !Combine(s)) return;
  const std::string key = std::string("@") + s.EquationName;
  const bool params = s.EquationParams[0] != '\0';
  bool stored = (params ? ReplaceEquationAndParams_Parser(StrIn::C(key.c_str()), s.TotString,
                                                          s.EquationParams)
                        : ReplaceEquation_Parser(StrIn::C(key.c_str()), s.TotString)) > 0;
  if (!stored && EquationsHandle_Parser &&
      YesNo_Alert("Equation not found. Save as new entry?", true)) {
    if (params)
      AppendEquationAndParams_Parser(StrIn::C(key.c_str()), s.TotString, s.EquationParams);
    else
      AppendEquation_Parser(StrIn::C(key.c_str()), s.TotString);
    stored = true;
  }
  if (stored) SaveEquations_ParserDialog();
  ClearErrors(s);
}

void EquationList_ParserDialog(char (&entries)[32][81]) {
  Assign_Strings(entries[0], "Select Equation");
  int32_t k = 1;
  const int32_t n = EquationsHandle_Parser ? RecordCount_BufferText(EquationsHandle_Parser) : 0;
  for (int32_t i = 1; i <= n && k < 32; ++i) {
    char line[1024];
    Get_BufferText(EquationsHandle_Parser, i, line);
    if (line[0] != '@') continue;
    size_t end = std::strcspn(line + 1, " \t;");
    if (end > 80) end = 80;
    std::memcpy(entries[k], line + 1, end);
    entries[k][end] = '\0';
    ++k;
  }
  for (; k < 32; ++k) Assign_Strings(entries[k], "n.a.");
}

void Edit_ParserDialog(StrIn title, StrOut text, StrIn parameters, double x, bool traceMode,
                       double traceX, double traceY, double traceQ, double traceDt,
                       int32_t traceIndex, bool amplitudeMode, double amplitude, double* result,
                       ParserExtensionProc extension, void (*done)(), bool rangeMode) {
  ParserDialogState& s = State_ParserDialog;
  Assign_Strings(s.EditTitle, title);
  s.IncludeRanges = rangeMode;
  ResetPointers(s);
  ParserExtensionArgs& a = s.ParseExtensionArgs;
  InitExtensionArgs_ParserProcs(a);
  a.RangeMode = rangeMode;
  a.RangeXAllowed = false;
  a.RangeX = x;
  a.TraceMode = traceMode;
  a.TraceX = traceX;
  a.TraceY = traceY;
  a.TraceQ = traceQ;
  a.TraceDt = traceDt;
  a.TraceIndex = traceIndex;
  a.AmplitudeMode = amplitudeMode;
  a.Amplitude = amplitude;
  Assign_Strings(s.EquationParams, parameters);
  s.TargetStringLength = text.high < kMaxText ? text.high : kMaxText;
  s.DialogHeight = rangeMode ? 306 : 128;
  ClearErrors(s);
  s.DoneProc = done;
  s.ParseExtensionProc = extension ? extension : EmptyExtensionProc_Parser;
  s.TargetStringPtr = text.s;
  s.ResultPtr = result;
  s.TotResult = std::nan("");
  s.Done = false;
  s.Cancelled = false;
  if (text.s[0] == '@') {
    Assign_Strings(s.EquationName, StrIn::C(text.s + 1));
    Trim_ParserProcs(s.EquationName);
    LoadEquation_ParserDialog();
    return;
  }
  SplitAndEvaluate(s, text);
  s.EquationName[0] = '\0';
  const char* at = std::strchr(s.CommentString, '@');
  if (at) {
    const size_t n = std::strcspn(at + 1, " \t;");
    const std::string name(at + 1, n < 80 ? n : 80);
    Assign_Strings(s.EquationName, StrIn::C(name.c_str()));
  }
}

bool DoDone_ParserDialog() {
  ParserDialogState& s = State_ParserDialog;
  if (!Evaluate(s, true) || s.ErrorFlagged) return false;
  if (s.TargetStringPtr) {
    std::memcpy(s.TargetStringPtr, s.TotString,
                std::min<size_t>(std::strlen(s.TotString), static_cast<size_t>(s.TargetStringLength)));
    s.TargetStringPtr[std::min<size_t>(std::strlen(s.TotString), static_cast<size_t>(s.TargetStringLength))] = '\0';
  }
  if (s.ResultPtr) *s.ResultPtr = s.TotResult;
  s.Done = true;
  s.Cancelled = false;
  if (s.DoneProc) s.DoneProc();
  if (s.Done) ResetPointers(s);
  return true;
}

void DoCancel_ParserDialog() {
  State_ParserDialog.Done = true;
  State_ParserDialog.Cancelled = true;
}

bool ParseString_ParserDialog(StrOut text, StrOut errorText, double& result,
                              ParserExtensionProc extension, ParserExtensionArgs* args) {
  auto local = std::make_unique<ParserDialogState>();
  ParserDialogState& s = *local;
  ClearErrors(s);
  s.ParseExtensionProc = extension ? extension : EmptyExtensionProc_Parser;
  if (args)
    s.ParseExtensionArgs = *args;
  else
    InitExtensionArgs_ParserProcs(s.ParseExtensionArgs);
  s.TargetStringLength = text.high < kMaxText ? text.high : kMaxText;
  result = std::nan("");
  if (!Split(s, text)) {
    WriteLine_Hooks(s.ParserError);
    Assign_Strings(errorText, s.ParserError);
    return false;
  }
  const bool ok = Evaluate(s, false);
  if (args) args->FunctionIndex = s.ParseExtensionArgs.FunctionIndex;
  if (!ok) {
    Assign_Strings(errorText, s.ParserError);
    return false;
  }
  result = s.TotResult;
  Clear_Strings(errorText);
  Assign_Strings(text, s.TotString);
  return true;
}
