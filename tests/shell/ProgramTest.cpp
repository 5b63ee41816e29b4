/*
 * Checks that Define_Program, run after InitModule_Program, sets the program's edition: its
 * creator code, short and long names, startup procedure and the three buffer heap defaults.
 */
#include <gtest/gtest.h>

#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"

TEST(ProgramTest, DefineProgramSetsTheGalvoraEdition) {
  InitModule_Program();
  Define_Program();
  EXPECT_EQ(Creator_MacEnv, 0x47767261u);  // "Gvra"
  EXPECT_STREQ(ShortName_MacEnv, "Galvora");
  EXPECT_STREQ(LongName_MacEnv, "Galvora");
  EXPECT_EQ(StartupProc_MacEnv, &StartGalvora_ExecCellora);
  EXPECT_EQ(DefBufferHeap_Buffer, 16000);
  EXPECT_EQ(DefBufferHeapMin_Buffer, 3600);
  EXPECT_EQ(DefAllocHeapMin_Buffer, 400);
}
