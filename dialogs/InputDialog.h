// One to four numbers asked for in one modal dialog: a title, and for each
// number a label, an edit field and the caller's variable with its type.
// A value is written back only in a form its variable can hold; a field
// that cannot be stored is selected and the beep sounds, and the user
// corrects it or cancels. Cancel gives every variable back the contents it
// had when the dialog opened.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "platform/PModal.h"

// Value types of the fields (their own numbering).
enum : uint8_t {
  ShortInt_InputDialog = 0,  // signed 16-bit
  LongInt_InputDialog = 1,   // signed 32-bit
  Real_InputDialog = 2,      // 32-bit real
  LongReal_InputDialog = 3,  // 64-bit real
};

// The dialogs for one to four fields: made from layouts 2010..2013 when
// first used, then only hidden between uses.
extern PDialog* OptionsDPtr1_4;
extern PDialog* OptionsDPtr2_5;
extern PDialog* OptionsDPtr3_6;
extern PDialog* OptionsDPtr4_7;

// TRUE when the user ended with OK and every value was stored; FALSE after
// Cancel, for a NIL value address, or when the dialog cannot be made.
bool One_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1);
bool Two_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1, StrIn label2, void* value2,
                     uint8_t type2);
bool Three_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1, StrIn label2, void* value2,
                       uint8_t type2, StrIn label3, void* value3, uint8_t type3);
bool Four_InputDialog(StrIn title, StrIn label1, void* value1, uint8_t type1, StrIn label2, void* value2,
                      uint8_t type2, StrIn label3, void* value3, uint8_t type3, StrIn label4, void* value4,
                      uint8_t type4);

// Forgets the four dialogs and defines their layouts (once).
void InitModule_InputDialog();
