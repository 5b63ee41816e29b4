// Four-character codes shared by all modules: 32-bit values built from four
// characters so that they equal the system's four-character constants.
#pragma once
#include <cstdint>

using FourCharCode = uint32_t;

// code := c1 × 2^24 + c2 × 2^16 + c3 × 2^8 + c4 on every host (the bytes
// are stored in the host's order).
void MakeFourCharCode_VelnorTypes(FourCharCode& code, char c1, char c2, char c3, char c4);

extern FourCharCode type_aevt_VelnorTypes;   // "aevt": class of the core events
extern FourCharCode type_quit_VelnorTypes;   // "quit": quit event
extern FourCharCode type_odoc_VelnorTypes;   // "odoc": open-documents event
extern FourCharCode type_none_VelnorTypes;   // "----": key of the direct parameter
extern FourCharCode type_list_VelnorTypes;   // "list": list descriptor
extern FourCharCode type_fsrf_VelnorTypes;   // "fsrf": file reference descriptor
extern FourCharCode type_fss_VelnorTypes;    // "fss ": file location descriptor
extern FourCharCode type_null_VelnorTypes;   // "null": null descriptor
extern FourCharCode type_cbon_VelnorTypes;   // "cbon": system library version query
extern FourCharCode type_menu_VelnorTypes;   // "menu": menu features, menu event class
extern FourCharCode type_midx_VelnorTypes;   // "midx": menu item index parameter
extern FourCharCode type_item_VelnorTypes;   // "item": menu item parameter
extern FourCharCode type_FONT_VelnorTypes;   // "FONT": font resource type
extern FourCharCode type_CURS_VelnorTypes;   // "CURS": cursor resource type
extern FourCharCode type_TEXT_VelnorTypes;   // "TEXT": text clipboard type
extern FourCharCode type_PICT_VelnorTypes;   // "PICT": picture clipboard type
extern FourCharCode type_BINA_VelnorTypes;   // "BINA": binary file type
extern FourCharCode type_VexaN_VelnorTypes;  // "VXAN": amplifier file type
extern FourCharCode type_empty_VelnorTypes;  // four zero bytes: no type

void InitModule_VelnorTypes();
