// User login, rights and audit trail in the form of this build: one
// anonymous user, no audit (GLP) mode. Every operation keeps its interface
// and gives the fixed answer its callers branch on.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Installs BeforeMenu_Login as the menus' before-procedure; TRUE.
bool InitialLogin_Login();
bool BeforeMenu_Login(int32_t menu, int32_t item);  // TRUE: every command allowed
void GetUsername_Login(StrOut name);                // the configuration's "Username"
// The folder of the configuration's data file; FALSE with the alert
// "No data file path found!" when it is one character or less.
bool GetDataPath_Login(StrOut path);
bool IsGLP_Login();       // FALSE
bool IsAdmin_Login();     // FALSE
bool IsQMAdmin_Login();   // FALSE
bool IsLocked_Login();    // FALSE
bool IsReadOnly_Login();  // FALSE
bool CheckPgf_Login();    // TRUE
bool CheckProtocolCRC_Login(StrIn protocol);  // TRUE
void AddCRC_Login(StrOut text);
void AddMenu_Login();
void SetFunctionAccess_Login();
void Logout_Login();
bool SetEncryption_Login(StrIn name);    // TRUE
bool OpeningDataFile_Login(StrIn name);  // TRUE
void DataFileOpened_Login();
void CloseAuditFile_Login();
void DeleteAuditFile_Login(StrIn name);
// Both results 0 and FALSE; TRUE.
bool AppendAuditFile_Login(StrIn name, int32_t& error, bool& appended);
bool Login_Login(StrIn user, StrIn password);  // FALSE
bool WriteToAudit_Login(StrIn text);           // FALSE
bool WriteItemToAudit_Login(StrIn text);       // FALSE
void StartInactivityTimer_Login();
void UpdateInactivityTimer_Login();
void CheckForInactivity_Login();
void InitModules_Login();
void Shutdown_Login();
