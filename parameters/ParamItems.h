// The rows of the Parameters window: one table of every field row of the
// root, group, series, sweep, trace and Tipmira levels (item, label, kind,
// number format, the editions or configuration that build it) in the order
// the rows are created, and the sections that hold them. The builders of
// the window, the filling of a shown target and the listing all read this
// one table. The Amplifier rows are the potentiostat front end's.
//
// Item numbers are fixed: the flag bytes of the settings key "WriteFlags"
// are indexed by them.
#pragma once
#include <cstdint>

// The kind of a row's value item.
enum : uint8_t { Text_ParamKind = 7, Number_ParamKind = 8, User_ParamKind = 17 };
// Its number format.
enum : uint8_t { Text_ParamFormat, Integer_ParamFormat, Eng_ParamFormat };
// Where the row is built: editions as bits (bit e for edition e, bit 4 for
// the editions above 3), and the rows of the microscope only with its
// setting on.
enum : uint16_t {
  E0_Built = 1, E1_Built = 2, E2_Built = 4, E3_Built = 8, Above3_Built = 16,
  All_Built = 31, Secm_Built = 32,
};

struct ParamRow {
  int16_t item;       // value item n; n+1 title check box, n+2 line-feed check box
  const char* label;
  uint8_t kind;
  uint8_t format;
  const char* unit;   // of the engineering format
  uint16_t built;
  uint8_t column;     // 0: the section's rule decides; 1 to 3 fixed
};

// A section: its triple t, t+1, t+2, its pane and its rows.
struct ParamSection {
  int16_t triple;       // t
  const char* name;     // item name of t
  const char* text;     // text of t
  const char* prefix;   // of the rows' item names
  int16_t first, last;  // first and last value item of the pane's rows
  int16_t paneItem;
  int16_t pane;
  const ParamRow* rows;  // in creation order; nullptr for the Amplifier section
  int32_t rowCount;
};

enum : int32_t {
  Root_ParamSection, Group_ParamSection, Series_ParamSection, Sweep_ParamSection, Trace_ParamSection,
  Amplifier_ParamSection, Tipmira_ParamSection, kCount_ParamSection
};
extern const ParamSection Sections_ParamItems[kCount_ParamSection];

// The row is built in this edition and configuration.
bool Built_ParamItems(const ParamRow& row, int32_t edition, bool secm);
// The row of a value item that is built in this edition and configuration;
// nullptr for items of no such row (the Amplifier rows included).
const ParamRow* Find_ParamItems(int32_t item, int32_t edition, bool secm);
// Item numbers of the control block and of special items.
enum : int32_t {
  EditIntSol_ParamItems = 1,
  MarkedItems_ParamItems = 2,
  Flag1_ParamItems = 3,
  InfoBlock_ParamItems = 7,
  InfoBlockH_ParamItems = 8,
  EditExtSol_ParamItems = 9,
  CopyFlag1_ParamItems = 10,
  CopyFlagH_ParamItems = 14,
  TargetToBook_ParamItems = 15,
  MarkedToBook_ParamItems = 16,
  TargetToFile_ParamItems = 17,
  MarkedToFile_ParamItems = 18,
  DefaultFlags_ParamItems = 19,
  ClearAllFlags_ParamItems = 20,
  RootText_ParamItems = 60,
  GroupLabel_ParamItems = 66,
  GroupText_ParamItems = 138,
  SeriesComment_ParamItems = 183,
  SecmWithSeries_ParamItems = 754,
  AmplWithTrace_ParamItems = 925,
  AmplSection_ParamItems = 927,
  TipmiraSection_ParamItems = 930,
  TraceSection_ParamItems = 933,
  SweepSection_ParamItems = 936,
  SeriesSection_ParamItems = 939,
  GroupSection_ParamItems = 942,
  RootSection_ParamItems = 945,
  RootPane_ParamItems = 948,
  WindowSwitch_ParamItems = 955,
  Items_ParamItems = 955,
};
// A value item: 21 to 924 in steps of 3.
inline bool IsValueItem_ParamItems(int32_t item) { return item >= 21 && item <= 924 && (item - 21) % 3 == 0; }
