// The microscope's Motors window ("Tipmira: Motors"): where the probe is
// (motor stage, piezo stage, their sum), the travel limits of every axis,
// and the manual operations: relative or absolute moves of each motor axis
// and of the Z piezo, "Set Origin", "Move to Origin", "Tip Up", "Relax
// Piezo", single Z steps, "STOP", the joystick, the autofocus lock and,
// with "ComCheck.On", a free text line to the motor controller. Every
// action calls the motor and piezo operations of the hardware layer; the
// window holds no hardware logic of its own. Positions are micrometres.
//
// Built once when the microscope is installed; closing it only hides it.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

extern DialogRecord MotorsDescr_SECMMotors;
// The window's joystick switch is on (the motor layer reads it while it
// switches the joystick off).
extern bool IsJoystickEnabled_SECMMotors;

// Item numbers (28 and 29 are never defined).
enum : int32_t {
  PosH_SECMMotors = 1,
  PiezoH_SECMMotors = 2,
  MotorH_SECMMotors = 3,
  XPosH_SECMMotors = 4,
  XPos_SECMMotors = 5,
  YPosH_SECMMotors = 6,
  YPos_SECMMotors = 7,
  ZPosH_SECMMotors = 8,
  ZPos_SECMMotors = 9,
  FPosH_SECMMotors = 10,
  FPos_SECMMotors = 11,
  MoveMode_SECMMotors = 12,
  XMove_SECMMotors = 13,
  YMove_SECMMotors = 14,
  ZMove_SECMMotors = 15,
  FMove_SECMMotors = 16,
  PiezoMove_SECMMotors = 17,
  PiezoPosH_SECMMotors = 18,
  XPiezoPos_SECMMotors = 19,
  YPiezoPos_SECMMotors = 20,
  PiezoPos_SECMMotors = 21,
  XTotalPos_SECMMotors = 22,
  YTotalPos_SECMMotors = 23,
  ZTotalPos_SECMMotors = 24,
  FTotalPos_SECMMotors = 25,
  SetOrigin_SECMMotors = 26,
  MoveToOrigin_SECMMotors = 27,
  Send_SECMMotors = 30,
  SendText_SECMMotors = 31,
  RS232_SECMMotors = 32,
  RelaxPiezo_SECMMotors = 33,
  TipUp_SECMMotors = 34,
  SingleUp_SECMMotors = 35,
  SingleDown_SECMMotors = 36,
  Joystick_SECMMotors = 37,
  AutoFocus_SECMMotors = 38,
  LowerXLimit_SECMMotors = 39,
  LowerYLimit_SECMMotors = 40,
  LowerZLimit_SECMMotors = 41,
  LowerFLimit_SECMMotors = 42,
  LowerPiezoLimit_SECMMotors = 43,
  UpperXLimit_SECMMotors = 44,
  UpperYLimit_SECMMotors = 45,
  UpperZLimit_SECMMotors = 46,
  UpperFLimit_SECMMotors = 47,
  UpperPiezoLimit_SECMMotors = 48,
  Limit1H_SECMMotors = 49,
  Limit2H_SECMMotors = 50,
  ClearMove_SECMMotors = 51,
  Stop_SECMMotors = 52,
  kItems_SECMMotors = 52
};

// Clears the window's record and takes the window's places in the hardware
// layer and the scan engine.
void InitModule_SECMMotors();
// Builds the window; FALSE with "Cannot setup MotorsDialog" or "Cannot
// initialize MotorsDialog".
bool InitDialog_SECMMotors();
void Shutdown_SECMMotors();

// Piezo positions on every call, motor positions at most once a second;
// nothing while the window is hidden or packed.
void DisplayPos_SECMMotors();
// The limit fields; nothing while the window is hidden or packed.
void DisplayLimits_SECMMotors();
// The move, origin, button and text-line controls while a scan runs; a
// joystick that is on is switched off first.
void DisableControls_SECMMotors();
void EnableControls_SECMMotors();
// Sends "be x=0" (the controller's own buttons off).
void ControllerBtnsDisable_SECMMotors();
// "Set Origin": the present position becomes the origin.
void DoSetOrigin_SECMMotors();
// The autofocus unit's hold on the Autofocus switch.
void AF_Enable_SECMMotors(bool on);
void AF_TurnOff_SECMMotors();
// The end of a Z piezo relaxation: the piezo to endPos, the switch off.
void relax_piezo_finished_SECMMotors(double endPos);
// The stage to the motor targets x, y, z and the Z piezo to piezoZ;
// "Desired position is out of range." when the targets lie outside the
// limits (the piezo has moved, no motor command is sent).
void InsertPositions_SECMMotors(double x, double y, double z, double piezoZ);
