// Start-up of the Stato K: where the scale record comes from.
#pragma once

// TRUE: the scale record is read from the scale file on disk even when the
// head has a large EEPROM.
extern bool ScaleFromDisk_StKInit;
