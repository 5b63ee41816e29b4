/*
 * Answers login, rights and audit queries with constants for one anonymous user. Only a few
 * procedures do real work: one installs the menu before-procedure, one reads the configured user
 * name, and one takes the data path from the configured data file. Audit, timer and access
 * procedures do nothing.
 */
#include "shell/Login.h"

#include "dialogs/Alert.h"
#include "dialogs/ModMenus.h"
#include "state/Setup.h"

bool InitialLogin_Login() {
  BeforeProc_ModMenus = BeforeMenu_Login;
  return true;
}
bool BeforeMenu_Login(int32_t, int32_t) { return true; }
void GetUsername_Login(StrOut name) { Assign_Strings(name, Settings_Setup.Username); }

bool GetDataPath_Login(StrOut path) {
  const char* file = Settings_Setup.DataFile;
  int32_t end = 0;
  // end is one past the last '/'. For "/data/run.dat" it is 6, so the folder is "/data/". A name
  // without '/' leaves end at 0 and an empty folder.
  for (int32_t i = 0; file[i] != 0; ++i)
    if (file[i] == '/') end = i + 1;
  char folder[256] = "";
  // The copy is capped at 255 characters so that the terminator always fits in folder.
  for (int32_t i = 0; i < end && i < 255; ++i) folder[i] = file[i];
  folder[end < 255 ? end : 255] = 0;
  // path is assigned before the check, so a caller gets the folder, possibly empty, even when
  // FALSE is returned.
  Assign_Strings(path, folder);
  if (Length_Strings(folder) > 1) return true;
  OK_Alert("No data file path found!");
  return false;
}

bool IsGLP_Login() { return false; }
bool IsAdmin_Login() { return false; }
bool IsQMAdmin_Login() { return false; }
bool IsLocked_Login() { return false; }
bool IsReadOnly_Login() { return false; }
bool CheckPgf_Login() { return true; }
bool CheckProtocolCRC_Login(StrIn) { return true; }
void AddCRC_Login(StrOut) {}
void AddMenu_Login() {}
void SetFunctionAccess_Login() {}
void Logout_Login() {}
bool SetEncryption_Login(StrIn) { return true; }
bool OpeningDataFile_Login(StrIn) { return true; }
void DataFileOpened_Login() {}
void CloseAuditFile_Login() {}
void DeleteAuditFile_Login(StrIn) {}
// Both outputs are set on every call, so callers never read stale values.
bool AppendAuditFile_Login(StrIn, int32_t& error, bool& appended) {
  error = 0;
  appended = false;
  return true;
}
bool Login_Login(StrIn, StrIn) { return false; }
bool WriteToAudit_Login(StrIn) { return false; }
bool WriteItemToAudit_Login(StrIn) { return false; }
void StartInactivityTimer_Login() {}
void UpdateInactivityTimer_Login() {}
void CheckForInactivity_Login() {}
void InitModules_Login() {}
void Shutdown_Login() {}
