// The limit files of the Stato P self test as a test writes them into its
// folder: open limits everywhere (a file written without limits), or with
// one limit a head 2.5 % high in current range 6 misses (at most 0.99).
#pragma once
#include <gtest/gtest.h>

#include "measure/Protocol.h"
#include "potentiostat/stato_p/StPProtocol.h"

inline void WriteLimitFile_SelftestFiles(const char* name, bool missed) {
  InitModule_StPProtocol();
  ShowLimits_Protocol = false;
  ASSERT_TRUE(Write_StPProtocol(StrIn::C(name), false, false));
  if (missed) {
    ASSERT_TRUE(Read_StPProtocol(StrIn::C(name)));
    Results_StPProtocol.CurrentOutFactor[6].Gain.Upper = 0.99;
    ShowLimits_Protocol = true;
    ASSERT_TRUE(Write_StPProtocol(StrIn::C(name), false, false));
    ShowLimits_Protocol = false;
  }
  InitModule_StPProtocol();
}
