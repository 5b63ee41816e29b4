// The Protocols menu's view of the protocol pool.
#include <cstdio>
#include <cstring>

#include "core/Tree.h"
#include "dialogs/ModMenus.h"
#include "protocols/ProtBase.h"
#include "shell/MainMenus.h"
#include "shell/MainMenusItems.h"

// With no pool read at all, the pool counts as unmodified.
bool ProtocolPoolModified_MainMenusItems() {
  return ProtocolRoot_ProtBase != nullptr && ProtocolRoot_ProtBase->modified;
}

// Relabels each of the 28 execute items. Item n names the nth protocol; otherwise it reads
// "Execute n" and is disabled. For example, with 3 protocols, items 4 to 28 read "Execute 4" to
// "Execute 28" and are disabled.
void InsertProtocolNames_MainMenus() {
  const MainMenuBar& b = Bar_MainMenus;
  if (b.ProtocolMenu == 0 || b.FirstExecuteIndex == 0) return;
  void* root = ProtocolRoot_ProtBase;
  const int32_t count = root != nullptr ? Entries_Tree(root) : 0;
  for (int32_t n = 1; n <= kProtocolItems_MainMenusItems; ++n) {
    char text[48] = "Execute ";
    const ProtocolRecord* protocol =
        n <= count ? static_cast<const ProtocolRecord*>(Get_Tree(root, n)) : nullptr;
    if (protocol != nullptr) {
      char name[33];
      // Exactly 32 bytes are copied and then terminated, so a name that fills its field still ends
      // properly.
      std::memcpy(name, protocol->name, 32);
      name[32] = 0;
      Concat_Strings(text, StrIn::C(name));
    } else {
      char number[12];
      std::snprintf(number, sizeof number, "%d", int(n));
      Concat_Strings(text, StrIn::C(number));
    }
    const int32_t item = b.FirstExecuteIndex + n - 1;
    SetItemText_ModMenus(b.ProtocolMenu, item, StrIn::C(text));
    EnableItem_ModMenus(b.ProtocolMenu, item, protocol != nullptr);
  }
}
