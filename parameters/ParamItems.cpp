/*
 * Tables of the parameter rows of each section, and a lookup over them. Each row carries an item
 * number and a mask of the editions it is built in. Built_ParamItems tests that mask against an
 * edition and the Secm flag. Find_ParamItems walks the sections in Sections_ParamItems order and
 * returns the first built row whose item matches. Several items, such as 417, 465, 468, 495 and
 * 498, appear in two rows whose edition masks do not overlap, so the edition chooses which one is
 * returned.
 */
#include "parameters/ParamItems.h"

namespace {

// One-letter and three-letter aliases keep each table row on a single line; rows use only these
// aliases and the masks below.
constexpr uint8_t T = Text_ParamKind, N = Number_ParamKind, U = User_ParamKind;
constexpr uint8_t Txt = Text_ParamFormat, Int = Integer_ParamFormat, Eng = Eng_ParamFormat;
// Secm includes every All_Built bit, so a Secm row passes the edition test in any edition and is
// excluded only when the secm flag is off.
constexpr uint16_t All = All_Built, E01 = E0_Built | E1_Built, E012 = E01 | E2_Built, E013 = E01 | E3_Built,
                   E2up = E2_Built | Above3_Built, Secm = All_Built | Secm_Built;

// Root rows, all built in every edition; Count(kRoot) gives 4 for the section table.
const ParamRow kRoot[] = {
    {21, "Date", T, Txt, "", All, 0},
    {24, "Entries", N, Int, "", All, 0},
    {27, "Program Version", T, Txt, "", All, 0},
    {60, "Text", U, Txt, "", All, 0},
};

// The two matrix rows are marked Secm, so they are found only when secm is true.
const ParamRow kGroup[] = {
    {63, "Header", T, Txt, "", All, 0},
    {66, "Label", T, Txt, "", All, 0},
    {69, "Count", N, Int, "", All, 0},
    {72, "Entries", N, Int, "", All, 0},
    {75, "Exp. Number", N, Int, "", All, 0},
    {138, "Text", U, Txt, "", All, 0},
    {78, "MatrixWidth", N, Eng, "m", Secm, 0},
    {81, "MatrixHeight", N, Eng, "m", Secm, 0},
};

// The rows keep their array order rather than item order (Aux6 is item 189, after Method 186 and
// Comment 183). Aux3 to Aux6 are missing in edition 2 and above edition 3.
const ParamRow kSeries[] = {
    {141, "Header", T, Txt, "", All, 0},
    {144, "Label", T, Txt, "", All, 0},
    {147, "Count", N, Int, "", All, 0},
    {150, "Entries", N, Int, "", All, 0},
    {153, "Number Sweeps", N, Int, "", All, 0},
    {156, "User Name", T, Txt, "", All, 0},
    {159, "Date", T, Txt, "", All, 0},
    {162, "Time", T, Txt, "", All, 0},
    {165, "Timer", T, Txt, "", All, 0},
    {168, "Aux1", N, Eng, "", All, 0},
    {171, "Aux2", N, Eng, "", All, 0},
    {174, "Aux3", N, Eng, "", E013, 0},
    {177, "Aux4", N, Eng, "", E013, 0},
    {180, "Aux5", N, Eng, "", E013, 0},
    {189, "Aux6", N, Eng, "", E013, 0},
    {186, "Method", T, Txt, "", All, 0},
    {183, "Comment", U, Txt, "", All, 0},
};

// RMS-Noise and Pipette Pressure are built only in editions 0 and 1, so a lookup of 279 or 276 for
// any other edition returns null.
const ParamRow kSweep[] = {
    {252, "Header", T, Txt, "", All, 0},
    {255, "Label", T, Txt, "", All, 0},
    {258, "Count", N, Int, "", All, 0},
    {261, "Entries", N, Int, "", All, 0},
    {264, "Stim. Count", N, Int, "", All, 0},
    {267, "Time", T, Txt, "", All, 0},
    {270, "Timer", T, Txt, "", All, 0},
    {273, "Temperature", N, Eng, " C", All, 0},
    {282, "User1", N, Eng, "", All, 0},
    {285, "User2", N, Eng, "", All, 0},
    {288, "User3", N, Eng, "", All, 0},
    {291, "User4", N, Eng, "", All, 0},
    {294, "User5", N, Eng, "", All, 0},
    {297, "User6", N, Eng, "", All, 0},
    {300, "User7", N, Eng, "", All, 0},
    {303, "User8", N, Eng, "", All, 0},
    {306, "User9", N, Eng, "", All, 0},
    {309, "User10", N, Eng, "", All, 0},
    {279, "RMS-Noise", N, Eng, " A", E01, 0},
    {276, "Pipette Pressure", N, Eng, "", E01, 0},
    {315, "Digital In", T, Txt, "", All, 0},
    {312, "Digital Out", T, Txt, "", All, 0},
};

// Column 1 ends after "Y-Offset" in editions 2 and 3 and after "Y-max" in
// the others (the section's rule); the probe positions stand in column 3.
const ParamRow kTrace[] = {
    {393, "Header", T, Txt, "", All, 0},
    {396, "Label", T, Txt, "", All, 0},
    {399, "Count", N, Int, "", All, 0},
    {402, "Data Points", N, Int, "", All, 0},
    {504, "File Offset", T, Txt, "", All, 0},
    {405, "Average Count", N, Int, "", All, 0},
    {408, "Leak Count", N, Int, "", E01, 0},
    {411, "Leak Traces", N, Int, "", E01, 0},
    {417, "Recording Mode", T, Txt, "", E01, 0},
    {417, "Amplifier Mode", T, Txt, "", E2_Built, 0},
    {420, "Amplifier", T, Txt, "", E012, 0},
    {414, "Data Kind", T, Txt, "", All, 0},
    {423, "Data Format", T, Txt, "", All, 0},
    {426, "Data Factor", N, Eng, "", All, 0},
    {429, "Time Offset", N, Eng, "", All, 0},
    {435, "Y-unit", T, Txt, "", All, 0},
    {438, "X-unit", T, Txt, "", All, 0},
    {441, "X-interval", N, Eng, "", All, 0},
    {444, "X-start", N, Eng, "", All, 0},
    {450, "Y-Offset", N, Eng, "", All, 0},
    {447, "Y-range", N, Eng, "", All, 0},
    {453, "Y-min", N, Eng, "", All, 0},
    {456, "Y-max", N, Eng, "", All, 0},
    {432, "Zero Offset", N, Eng, "", All, 0},
    {459, "Bandwidth", N, Eng, " Hz", E012, 0},
    {501, "DA Channel", N, Int, "", All, 0},
    {486, "AD Channel", N, Int, "", All, 0},
    {507, "Holding", N, Eng, "", All, 0},
    {465, "OCP", N, Eng, " V", E2_Built, 0},
    {468, "Electrode Area", N, Eng, " cm2", E2_Built, 0},
    {462, "Pip. Resistance", N, Eng, " \xBD", E01, 0},
    {465, "Cell Potential", N, Eng, " V", E01, 0},
    {468, "Seal Resistance", N, Eng, " \xBD", E01, 0},
    {471, "C-slow", N, Eng, " F", E01, 0},
    {474, "R-series", N, Eng, " \xBD", E01, 0},
    {477, "Rs-value", N, Eng, " \xBD", E01, 0},
    {480, "Leak Comp.", N, Eng, " S", E01, 0},
    {483, "M-conductance", N, Eng, " S", E01, 0},
    {489, "Internal Solution", T, Txt, "", E013, 0},
    {492, "Int. Sol. Value", N, Eng, "M", E013, 0},
    {495, "External Solution", T, Txt, "", E013, 0},
    {498, "Ext. Sol. Value", N, Eng, "M", E013, 0},
    {495, "Solution", T, Txt, "", E2up, 0},
    {498, "Solution Value", N, Eng, "M", E2up, 0},
    {510, "X-position", N, Eng, " m", Secm, 3},
    {513, "Y-position", N, Eng, " m", Secm, 3},
    {516, "Z-position", N, Eng, " m", Secm, 3},
};

// Every row is marked Secm, so the whole section drops out of lookups when secm is false.
const ParamRow kTipmira[] = {
    {606, "Scan Mode", T, Txt, "", Secm, 1},
    {609, "Scan Alternate", T, Txt, "", Secm, 1},
    {612, "Scan Axis", T, Txt, "", Secm, 1},
    {654, "Scan Speed", N, Eng, " m/s", Secm, 1},
    {639, "X-origin", N, Eng, " m", Secm, 1},
    {642, "Y-origin", N, Eng, " m", Secm, 1},
    {645, "Z-origin", N, Eng, " m", Secm, 1},
    {693, "X-start", N, Eng, " m", Secm, 1},
    {696, "Y-start", N, Eng, " m", Secm, 1},
    {699, "Z-start", N, Eng, " m", Secm, 1},
    {648, "X_slope", N, Eng, "", Secm, 1},
    {651, "Y_slope", N, Eng, "", Secm, 1},
    {669, "CD Amplitude", N, Eng, " V", Secm, 1},
    {672, "CD Frequency", N, Eng, " Hz", Secm, 1},
    {615, "CD Oper. Mode", T, Txt, "", Secm, 1},
    {618, "CD Reg. Input", T, Txt, "", Secm, 1},
    {621, "CD Distance", N, Eng, "", Secm, 1},
    {624, "CD Slope Dist.", N, Eng, "", Secm, 1},
    {627, "Collision Prev.", T, Txt, "", Secm, 1},
    {684, "PullUp Distance", N, Eng, " m", Secm, 2},
    {687, "Piezo Step Size", N, Eng, " m", Secm, 2},
    {690, "Measure Interval", N, Eng, " s", Secm, 2},
    {675, "Break After Delta", N, Eng, "", Secm, 2},
    {630, "Track SetPoint", N, Eng, "", Secm, 2},
    {633, "Track Slope", N, Eng, "", Secm, 2},
    {636, "Track Kp", N, Eng, "", Secm, 2},
    {657, "Stop Level", N, Eng, " %", Secm, 2},
    {663, "Min. Increment", N, Eng, " m", Secm, 2},
    {666, "HPGL Scaling", N, Eng, "", Secm, 2},
    {681, "X Increment", N, Eng, " m", Secm, 2},
    {678, "Y Increment", N, Eng, " m", Secm, 2},
    {702, "Matrix X-index", N, Int, "", Secm, 2},
    {705, "Matrix Y-index", N, Int, "", Secm, 2},
    {660, "Line Wait", N, Eng, " s", Secm, 2},
};

// The row count is taken from the array type at compile time, so adding or removing a row cannot
// leave the section's count stale.
template <int32_t K>
constexpr int32_t Count(const ParamRow (&)[K]) { return K; }

}  // namespace

// Each entry holds its rows together with their count. AmplifierState has no rows and a count of
// 0, so Find's inner loop never reads its null pointer. Array order decides which section wins
// when an item occurs in more than one.
const ParamSection Sections_ParamItems[kCount_ParamSection] = {
    {945, "ROOT", "ROOT", "Root", 21, 60, 948, 1, kRoot, Count(kRoot)},
    {942, "GROUP", "GROUP", "Grp", 63, 138, 949, 2, kGroup, Count(kGroup)},
    {939, "SERIES", "SERIES", "Ser", 141, 249, 950, 3, kSeries, Count(kSeries)},
    {936, "SWEEP", "SWEEP", "Swp", 252, 390, 951, 4, kSweep, Count(kSweep)},
    {933, "TRACE", "TRACE", "Tra", 393, 603, 952, 5, kTrace, Count(kTrace)},
    {927, "AmplifierState", "Amplifier State", "Ampl", 756, 921, 953, 6, nullptr, 0},
    {930, "Tipmira", "Tipmira", "Secm", 606, 753, 954, 7, kTipmira, Count(kTipmira)},
};

bool Built_ParamItems(const ParamRow& row, int32_t edition, bool secm) {
  // The Secm gate comes before the edition test: a Secm row is rejected without secm, whatever its
  // edition bits.
  if ((row.built & Secm_Built) != 0 && !secm) return false;
  // Editions 0 to 3 select bit 1 << edition, so edition 2 selects 4. Any other edition, including
  // a negative one or 4 and up, selects Above3_Built. The bounds check also keeps the shift from
  // going out of range for large editions.
  const uint16_t bit = edition >= 0 && edition <= 3 ? uint16_t(1u << edition) : uint16_t(Above3_Built);
  return (row.built & bit) != 0;
}

// This is a linear scan over all rows, with no index. Its cost grows with the total row count of
// all sections.
const ParamRow* Find_ParamItems(int32_t item, int32_t edition, bool secm) {
  // Matching needs both the item and the built test. A row with the right item that is excluded
  // for this edition is skipped, and the scan goes on to its edition-specific twin. For example,
  // item 417 returns Amplifier Mode for edition 2 and Recording Mode for edition 0.
  for (const ParamSection& s : Sections_ParamItems)
    for (int32_t i = 0; i < s.rowCount; ++i)
      if (s.rows[i].item == item && Built_ParamItems(s.rows[i], edition, secm)) return &s.rows[i];
  // Null means no section holds a built row with this item for the given edition and secm setting.
  return nullptr;
}
