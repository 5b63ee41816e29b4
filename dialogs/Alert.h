// Modal message boxes and the small modal question and edit dialogs that
// every part of the program uses: messages with OK, yes/no and
// yes/no/cancel questions, a choice among three buttons titled by the
// caller, a message of four paragraphs, the editing of one or two short
// strings or of one long string, the editing of an integer or a real, the
// message for a failed file operation, and the beep.
//
// Each box is built from a numbered layout (see the table in Alert.cpp)
// and blocks until it is answered; while it is up, the program's event
// loop, its filters and its periodic tasks wait. Nothing is written to the
// Notebook. Tests script the answers through platform/PModal.h
// (QueueButton_PModal, QueueAnswer_PModal); in headless, an unscripted box
// takes its default button.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Set FALSE when a string dialog opens and TRUE when it ends with Cancel.
extern bool Cancelled_Alert;
// A carriage return: begins a new line in an alert text.
extern char LF_Alert[4];
// Three blanks: alert texts show no tab characters.
extern char TAB_Alert[4];

// Switches a running tone off and beeps once.
void Beep_Alert();
// Switches a running tone off and beeps count times (at least once); the
// interval is not used.
void Bell_Alert(double interval, int32_t count);
void OK_Alert(StrIn message);
// A box left unanswered because the program is ending (Ending_PModal)
// answers as none could be shown: No, Cancel, 0, or a cancelled edit.
// TRUE for Yes.
bool YesNo_Alert(StrIn message, bool yesIsDefault);
// 1 Yes, 2 Cancel, 3 No; defaultAnswer uses the same numbers.
int16_t YesNoCancel_Alert(StrIn message, int32_t defaultAnswer);
// 1, 2 or 3 for the button pressed; a button shows when its title is not
// empty. 0 when the dialog cannot be made or no button would show.
int16_t Choice_Alert(StrIn message, StrIn title1, StrIn title2, StrIn title3, int32_t defaultButton);
// TRUE when the user ended with OK and the text was stored. A text longer
// than the target holds brings the dialog back with "Truncated: " before
// the prompt.
bool EditString_Alert(StrIn prompt, StrOut text);
bool Edit2Strings_Alert(StrIn prompt1, StrOut text1, StrIn prompt2, StrOut text2);
// Show the texts in the edit dialogs without reading anything back; TRUE
// for OK.
bool ShowString_Alert(StrIn prompt, StrIn text);
bool Show2Strings_Alert(StrIn prompt1, StrIn text1, StrIn prompt2, StrIn text2);
// The number entered, or value after Cancel or an unreadable entry.
int32_t Number_Alert(StrIn prompt, int32_t value);
double Real_Alert(StrIn prompt, double value);
double Fixed_Alert(StrIn prompt, double value, int32_t decimals);
// Beeps and shows text, ": " and the message of the last file error.
void IOError_Alert(StrIn text);
// Four paragraphs in one alert.
void Big_Alert(StrIn text1, StrIn text2, StrIn text3, StrIn text4);
// Edits a long text (Return ends the dialog only with returnEnds; Enter
// always does); Revert brings back the text given. TRUE when stored.
bool EditBigString_Alert(StrIn prompt, StrOut text, bool returnEnds);
void ShowBigString_Alert(StrIn prompt, StrIn text);

// Runs the imported initialisers, sets LF_Alert, TAB_Alert and
// Cancelled_Alert, defines the layouts and installs OK_Alert as the core's
// OK alert (OKAlert_Hooks) and the program's beep as the modal layer's.
void InitModule_Alert();
// Gives the core's alert hook back to what the start replaced (if it still
// holds ours); the next start installs ours again.
void Shutdown_Alert();
