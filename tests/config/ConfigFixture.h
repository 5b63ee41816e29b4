// Tests of the configuration file and the settings' life: a fresh temporary
// folder as the default directory (switch files are looked for there), the
// headless screen for the alerts, the edition's names, the defaults in the
// record; afterwards everything given back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/SetupFile.h"
#include "config/SetupHooks.h"
#include "config/SetupStart.h"
#include "config/SetupStore.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/TempFolderFixture.h"
#include "core/TextFile.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

class ConfigFixture : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Alert();
    InitModule_SetupStart();
    InitModule_SetupStore();
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    ResetServices_SetupProcs();
    Assign_Strings(LongName_MacEnv, "Galvora");
    Assign_Strings(ProgramName_StimBase, "Galvora");
    Assign_Strings(TextVersion_StimBase, "v0.1, 12-Dec-2026");
    ProgramKind_StimBase = 2;
    AmplOnly_StimBase = false;
    State_StimBase.GLP = false;
    State_StimBase.SetupReadOnly = false;
    ScreenFactor_MacEnv = 1.0;
    FontFactor_MacEnv = 1.0;
    LineEndMode_IOBase = 2;
    InitSettings_SetupProcs(false);
    Clear_Strings(RefusedFile_SetupProcs);
    ResetDefaults_Hooks();
    saved = {WriteString_Hooks, WriteLine_Hooks, WriteLn_Hooks, WriteAlertLine_Hooks};
    notebook.clear();
    alertLines.clear();
    current.clear();
    WriteString_Hooks = [](const char* t) { current += t; };
    WriteLine_Hooks = [](const char* t) {
      notebook.push_back(current + t);
      current.clear();
    };
    WriteLn_Hooks = [] {
      notebook.push_back(current);
      current.clear();
    };
    WriteAlertLine_Hooks = [](const char* t) { alertLines.push_back(t); };
  }

  void TearDown() override {
    WriteString_Hooks = saved.string;
    WriteLine_Hooks = saved.line;
    WriteLn_Hooks = saved.ln;
    WriteAlertLine_Hooks = saved.alertLine;
    Shutdown_SetupProcs();
    CloseEquations_SetupProcs();
    ResetServices_SetupProcs();
    Clear_Strings(SettingsFile_StimBase);
    Clear_Strings(RefusedFile_SetupProcs);
    ConfigLoaded_2 = false;
    SettingsValid_SetupProcs = false;
    Shutdown_PBackend();
    SetDirectory_IOBase("");
    InitSettings_SetupProcs(false);
    ResetDefaults_Hooks();
    TempFolderFixture::TearDown();
  }

  // The Notebook as the hooks received it: complete lines, and alert lines.
  struct SavedHooks {
    NotebookTextProc string;
    NotebookTextProc line;
    NotebookProc ln;
    NotebookTextProc alertLine;
  } saved{};
  static inline std::vector<std::string> notebook;
  static inline std::vector<std::string> alertLines;
  static inline std::string current;

  // Writes the record as a configuration file; TRUE when written.
  bool Write(const std::string& path) {
    IOHandle file;
    if (!Create_TextFile(StrIn::C(path.c_str()), file)) return false;
    const bool ok = Save_SetupFile(file);
    return Close_TextFile(file) && ok;
  }

  // Reads a configuration file into the record.
  bool Read(const std::string& path, bool& defaultsSet) {
    IOHandle file;
    if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, file)) return false;
    const bool ok = Read_SetupFile(StrIn::C(path.c_str()), file, defaultsSet);
    Close_IOBytes(file);
    return ok;
  }
  bool Read(const std::string& path) {
    bool defaultsSet = false;
    return Read(path, defaultsSet);
  }

  // The record's bytes.
  static std::string Record() {
    return std::string(reinterpret_cast<const char*>(&Settings_Setup), sizeof Settings_Setup);
  }

  // The offsets at which two records differ (at most 8), for the message.
  static std::string Differences(const std::string& a, const std::string& b) {
    std::string out;
    int shown = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size() && shown < 8; ++i)
      if (a[i] != b[i]) {
        out += std::to_string(i) + " ";
        ++shown;
      }
    return out;
  }

  // Every alert text shown so far, joined.
  static std::string AlertTexts() {
    std::string all;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) all += t + "\n";
    return all;
  }

  // The file's lines without their line ends.
  static std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = temp_folder::Slurp(path), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  static void PutLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    temp_folder::Put(path, text);
  }

  // The line of key (whole word at the start), or "".
  static std::string LineOf(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& l : lines)
      if (l.compare(0, key.size() + 1, key + " ") == 0) return l;
    return "";
  }

  // Replaces (or with an empty text removes) the line of key, and writes the
  // CRC line as 0, which a reader accepts outside GLP mode.
  static void Edit(const std::string& path, const std::string& key, const std::string& replacement) {
    std::vector<std::string> lines = Lines(path), out;
    for (const std::string& l : lines) {
      if (l.compare(0, 4, "CRC ") == 0) {
        out.push_back("CRC 0");
      } else if (l.compare(0, key.size() + 1, key + " ") == 0) {
        if (!replacement.empty()) out.push_back(replacement);
      } else {
        out.push_back(l);
      }
    }
    PutLines(path, out);
  }
};
