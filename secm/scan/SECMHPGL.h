// The HP-GL path interpreter of the template scan: reads a plotter file,
// interprets a subset of HP-GL (IN, DF, SC, PU, PD, PA, PR, AA, AR, CI, EA,
// ER, EW), breaks every line, rectangle, arc, wedge and circle into steps no
// longer than the minimal increment, and fills the instrument layer's table
// of template positions (HPGLPosition_SECMGlobal). The interpreter is a step
// function: each call gives at most one new pen position, so the same code
// drives a test mode that logs every step and previews the path in the
// Positions window.
#pragma once
#include <cstdint>
#include <string>

// Status of a scan over a text (kept by the caller between calls).
enum : uint8_t {
  Start_SECMHPGL = 0,    // position 0, state reset
  Ready_SECMHPGL = 1,    // ready for the next instruction
  Drawing_SECMHPGL = 2,  // a movement is being drawn
  Error_SECMHPGL = 3,
  End_SECMHPGL = 4,      // end of the text
};

// Instruction codes.
enum : uint8_t {
  None_HPGL = 0, DF_HPGL, IN_HPGL, SC_HPGL, PU_HPGL, PD_HPGL, PA_HPGL, PR_HPGL, AA_HPGL, AR_HPGL, CI_HPGL,
  EA_HPGL, ER_HPGL, EW_HPGL, Other_HPGL,
};

// The interpreter's state; it persists between calls, and status 0 resets
// what belongs to one text.
struct HPGLState {
  double xPen, yPen;          // pen position, plotter units
  double x1, y1;              // start of the current segment
  double x2, y2;              // target of the current segment
  double xStart, yStart;      // centre of an arc, circle or wedge; first corner of a rectangle
  double radius;
  double sweep, chord;        // degrees, of the current arc, circle or wedge
  double startAngle;          // degrees, where a wedge's outline begins
  double argument[4];
  int32_t arguments;
  int32_t runPhase, maxRunPhases;
  uint8_t lastInstruction;    // PU, PD, PA or PR that may go on with more pairs; 0
  uint8_t activeInstruction;  // the instruction being drawn; 0
  bool relative;              // PR: coordinates relative to the pen
  bool penDown;
  bool firstStep;             // nothing logged yet
  bool testMode;
  double minIncrement;        // longest step, plotter units (0: one step per segment)
  double scalingRange;        // SC without arguments: ±range
  double xScale, yScale;      // metres (test mode: window units) per plotter unit
  double xOffset, yOffset;    // added to the pen position before scaling
  int32_t points;             // positions stored by the last file scan
};
extern HPGLState State_SECMHPGL;

// The Positions window as the interpreter's test mode and the Scan window
// use it (its owner installs these; until then: axes ±100 µm, nothing
// drawn, the template's point count kept nowhere).
struct PositionsView_SECMHPGL {
  void (*axes)(double& xmin, double& xmax, double& ymin, double& ymax);
  void (*marker)(double x, double y);          // metres
  void (*structure)();                         // the template's points anew
  void (*templatePoints)(int32_t count);       // of the template loaded
};
extern PositionsView_SECMHPGL Positions_SECMHPGL;

// Test mode off, scaling range 1, minimal increment 0, state reset.
void InitModule_SECMHPGL();

// One step over text (NUL-terminated) from position. TRUE when a new pen
// position was produced: x, y scaled, pen TRUE when the pen draws there.
// Each recognised instruction's name or the error goes into log.
bool Scan_SECMHPGL(const char* text, int32_t& position, double& x, double& y, bool& pen, uint8_t& status,
                   std::string& log);

// Lets the user choose an HP-GL file ("HPGL file") and reads it into the
// template positions. 0: nothing chosen or the file could not be opened;
// -1: the scan failed (alert "Parsing HPGL file failed: " and the reason);
// else the number of positions. fileName: the chosen file.
int32_t ScanFile_SECMHPGL(std::string& fileName);
// The same for a file already chosen.
int32_t ScanPath_SECMHPGL(const std::string& path);

// Offsets of the template in micrometres.
void SetOffset_SECMHPGL(double xOffset, double yOffset);

// The test entry points of the "Tipmira" menu (tell-tale "SECMHPGL.On"):
// a file, or typed texts, parsed in test mode.
void TestScan_SECMHPGL();
void Test_SECMHPGL();
