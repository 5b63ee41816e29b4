// The start procedures of the editions.
#pragma once

// The start procedure of this edition. For now it returns at once, so the
// program starts and shuts down again; the application run comes here.
bool StartGalvora_ExecCellora();

void InitModule_ExecCellora();
