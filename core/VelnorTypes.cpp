/*
 * Builds four-character codes from their characters and keeps them in globals that stay 0 until
 * InitModule_VelnorTypes runs. MakeFourCharCode_VelnorTypes orders the bytes so that the first
 * character lands in the integer's most significant byte on either byte order. A flag makes the
 * initialization run only once.
 */
#include "core/VelnorTypes.h"

#include <cstring>

#include "core/OSLayer.h"

// Each of these globals holds 0 until InitModule_VelnorTypes assigns it, so a read before
// initialization sees 0.
FourCharCode type_aevt_VelnorTypes = 0;
FourCharCode type_quit_VelnorTypes = 0;
FourCharCode type_odoc_VelnorTypes = 0;
FourCharCode type_none_VelnorTypes = 0;
FourCharCode type_list_VelnorTypes = 0;
FourCharCode type_fsrf_VelnorTypes = 0;
FourCharCode type_fss_VelnorTypes = 0;
FourCharCode type_null_VelnorTypes = 0;
FourCharCode type_cbon_VelnorTypes = 0;
FourCharCode type_menu_VelnorTypes = 0;
FourCharCode type_midx_VelnorTypes = 0;
FourCharCode type_item_VelnorTypes = 0;
FourCharCode type_FONT_VelnorTypes = 0;
FourCharCode type_CURS_VelnorTypes = 0;
FourCharCode type_TEXT_VelnorTypes = 0;
FourCharCode type_PICT_VelnorTypes = 0;
FourCharCode type_BINA_VelnorTypes = 0;
FourCharCode type_VexaN_VelnorTypes = 0;
FourCharCode type_empty_VelnorTypes = 0;

namespace {
bool initialized = false;
}

// For 'q','u','i','t' on a little-endian host, memory gets t,i,u,q, so the integer read back has
// 'q' in its top byte. A big-endian host gets the same integer from q,u,i,t.
void MakeFourCharCode_VelnorTypes(FourCharCode& code, char c1, char c2, char c3, char c4) {
  unsigned char b[4];
  if (IsLittleEndian()) {
    b[0] = static_cast<unsigned char>(c4);
    b[1] = static_cast<unsigned char>(c3);
    b[2] = static_cast<unsigned char>(c2);
    b[3] = static_cast<unsigned char>(c1);
  } else {
    b[0] = static_cast<unsigned char>(c1);
    b[1] = static_cast<unsigned char>(c2);
    b[2] = static_cast<unsigned char>(c3);
    b[3] = static_cast<unsigned char>(c4);
  }
  // Copies the four bytes into code without casting a pointer to the array.
  std::memcpy(&code, b, 4);
}

void InitModule_VelnorTypes() {
  if (initialized) return;
  initialized = true;
  MakeFourCharCode_VelnorTypes(type_aevt_VelnorTypes, 'a', 'e', 'v', 't');
  MakeFourCharCode_VelnorTypes(type_quit_VelnorTypes, 'q', 'u', 'i', 't');
  MakeFourCharCode_VelnorTypes(type_odoc_VelnorTypes, 'o', 'd', 'o', 'c');
  MakeFourCharCode_VelnorTypes(type_none_VelnorTypes, '-', '-', '-', '-');
  MakeFourCharCode_VelnorTypes(type_list_VelnorTypes, 'l', 'i', 's', 't');
  MakeFourCharCode_VelnorTypes(type_fsrf_VelnorTypes, 'f', 's', 'r', 'f');
  // The fourth character is a space, so this code fills all four bytes like the others.
  MakeFourCharCode_VelnorTypes(type_fss_VelnorTypes, 'f', 's', 's', ' ');
  MakeFourCharCode_VelnorTypes(type_null_VelnorTypes, 'n', 'u', 'l', 'l');
  MakeFourCharCode_VelnorTypes(type_cbon_VelnorTypes, 'c', 'b', 'o', 'n');
  MakeFourCharCode_VelnorTypes(type_menu_VelnorTypes, 'm', 'e', 'n', 'u');
  MakeFourCharCode_VelnorTypes(type_midx_VelnorTypes, 'm', 'i', 'd', 'x');
  MakeFourCharCode_VelnorTypes(type_item_VelnorTypes, 'i', 't', 'e', 'm');
  MakeFourCharCode_VelnorTypes(type_FONT_VelnorTypes, 'F', 'O', 'N', 'T');
  MakeFourCharCode_VelnorTypes(type_CURS_VelnorTypes, 'C', 'U', 'R', 'S');
  MakeFourCharCode_VelnorTypes(type_TEXT_VelnorTypes, 'T', 'E', 'X', 'T');
  MakeFourCharCode_VelnorTypes(type_PICT_VelnorTypes, 'P', 'I', 'C', 'T');
  MakeFourCharCode_VelnorTypes(type_BINA_VelnorTypes, 'B', 'I', 'N', 'A');
  MakeFourCharCode_VelnorTypes(type_VexaN_VelnorTypes, 'V', 'X', 'A', 'N');
  // Gives 0 on either byte order, which is also the value every global holds before
  // initialization.
  MakeFourCharCode_VelnorTypes(type_empty_VelnorTypes, 0, 0, 0, 0);
}
