// The microscope's hardware layer: how the instrument is built (the
// configuration read from "Tipmira.config"), its module flags and the user
// settings it holds.
#pragma once
#include <cstdint>

// ---- The hardware configuration -------------------------------------------

// One microscope as "Tipmira.config" stores it: 504 bytes, little-endian,
// reals as 8-byte doubles, texts padded with NUL. The file offset of each
// field is given; ConvertHardware_SECMGlobal moves the fields between the
// file image and this record.
struct SECMHardware {
  int32_t Version;            // 0: 12
  int32_t Length;             // 4: 504
  int32_t ControllerVersion;  // 8
  int32_t Reserved12;         // 12
  char Name[32];              // 16
  double ZPiezoRange;         // 48, micrometres
  double ZPiezoVoltMin;       // 56, volts
  double ZPiezoVoltMax;       // 64
  double XYPiezoRange;        // 72
  double XYPiezoVoltMin;      // 80
  double XYPiezoVoltMax;      // 88
  double XPiezoZeroVolt;      // 96
  double YPiezoZeroVolt;      // 104
  bool HasZPiezo;             // 112
  bool HasXYPiezo;            // 113
  uint8_t Reserved114[7];     // 114
  // Board slots: [1] counter, [2] AD, [3] DA, [4] shear-force AD (0 none);
  // [0] and [5] only for the real-time programs.
  uint8_t ModuleSlots[6];     // 121
  bool UseLimits;             // 127
  int32_t BaudRate;           // 128
  uint8_t Reserved132[4];     // 132
  double AxisLimits[4][2];    // 136: X, Y, Z, F as (low, high), micrometres
  double AxisRange[4];        // 200: X, Y, Z, F
  double StepResolution[4];   // 232: Z, Y, X, F
  double CounterResolution;   // 264: micrometres per count
  int32_t AxisSign[4];        // 272: X, Y, Z, F
  uint8_t BoardNumber;        // 288
  uint8_t SFScalingMode;      // 289
  bool HasXYMotors;           // 290
  uint8_t Reserved291;        // 291
  bool HasFocusAxis;          // 292
  bool HasJoystick;           // 293
  bool HasAutoFocus;          // 294
  uint8_t Reserved295;        // 295
  bool ShearForceEnabled;     // 296
  uint8_t Reserved297;        // 297
  bool HasSVET;               // 298
  uint8_t Reserved299[5];     // 299
  double SFCalibration[3][7]; // 304
  uint8_t PositionDecimals;   // 472
  bool HasLED;                // 473
  uint8_t Reserved474[2];     // 474
  uint8_t ServoMode[4];       // 476: X, Y, Z, F
  double Reserved480;         // 480
  double SFAmplitudeOffset;   // 488, volts
  int16_t PiezoDirX;          // 496
  int16_t PiezoDirY;          // 498
  int16_t PiezoDirZ;          // 500
  uint8_t Reserved502[2];     // 502
};

constexpr int32_t kHardwareBytes_SECMGlobal = 504;
constexpr int32_t kHardwareVersion_SECMGlobal = 12;

// Between the 504-byte file image and the record: toFile FALSE reads the
// image into the record, TRUE writes the record into the image.
void ConvertHardware_SECMGlobal(uint8_t* image, SECMHardware& hardware, bool toFile);
// The configuration of demo mode (no file): version 12, "SECM Demo mode".
void DefaultHardware_SECMGlobal(SECMHardware& hardware);

// ---- The user settings ----------------------------------------------------

struct SECMSettings {
  char medium[24];
  char tip_material[24];
  char sample_material[24];
  double tip_diameter;     // metres
  double sample_diameter;  // metres
  double RG_value;
  double HPGLScale;        // micrometres per millimetre
  double MinIncrement;     // micrometres
  double XX_UserStartPos, YY_UserStartPos, ZZ_UserStartPos, FF_UserStartPos;  // micrometres
  double DefaultSpeed;     // micrometres per second
  bool ControllerSignals[7];
  bool LedLight;
  int16_t SECMMotorsLeft, SECMMotorsTop;
  bool SECMMotorsShow;
  int16_t SECMPositionLeft, SECMPositionTop;
  bool SECMPositionShow;
  int16_t SECMAutoFocusLeft, SECMAutoFocusTop;
  bool SECMAutoFocusShow;
  int16_t SECMSFLeft, SECMSFTop;
  int16_t SECMSFHeight;
  bool SECMSFShow;
  int16_t SECMScanLeft, SECMScanTop;
  bool SECMScanShow;
  bool SECMCorrection;  // motor position correction
  double SECMPosRange;  // metres
  bool SECMPosOverlay;
  uint8_t SECMPosLabelling;
};

// ---- Module state ---------------------------------------------------------

extern SECMHardware HW_SECMGlobal;
// No real-time board and no motor controller: the operations answer
// without touching hardware.
extern bool SECM_Demo_SECMGlobal;
extern bool DebugMode_SECMGlobal;  // extra Notebook lines of scans and relaxation
extern bool MaxDebug_SECMGlobal;   // "max: " and the operation before each library call
extern bool ComCheck_SECMGlobal;   // echo of every motor controller command and reply
extern bool IsThales_SECMGlobal;
// 0, or the first failure of the state update: 1 procedure call, 2 reading.
extern int16_t SECMGlobalError_SECMGlobal;
extern bool TipmiraIsActive_SECMGlobal;
extern bool GoBackWaiting_SECMGlobal;
extern bool RelaxPiezoIsRunning_SECMGlobal;
extern bool RT_Scan_IsRunning;
extern int32_t HandleCPU_SECMGlobal;
extern int32_t HandleBuffer_SECMGlobal;
extern int32_t HandleADBoard_SECMGlobal;
extern int32_t HandleCounterBoard_SECMGlobal;
extern int32_t HandleDABoard_SECMGlobal;
extern int32_t HandleSFADBoard_SECMGlobal;
extern SECMSettings SECMSettings_SECMGlobal;
extern bool SECMskipUpdate_SECMGlobal;

// Points of the template scan: metres relative to the origin, pen flag.
struct HPGLPoint_SECMGlobal {
  double x, y, z;
  bool pen;
};
constexpr int32_t kHPGLPoints_SECMGlobal = 10000;
extern HPGLPoint_SECMGlobal HPGLPosition_SECMGlobal[kHPGLPoints_SECMGlobal];

// ---- Operations -----------------------------------------------------------

// Fills HW_SECMGlobal from CommonPath "Tipmira.config", or from the
// defaults. TRUE when the file was read and accepted, or in demo mode
// (where the file is not looked for). A file that cannot be opened turns
// demo mode on; a short, wrong-version or wrong-length file leaves the
// defaults with an alert.
bool LoadSECMHardware_SECMGlobal();
// The shear-force AD slot is set and the detection is enabled.
bool ShearforceActive_SECMGlobal();
// Clears the flags, the settings and the configuration.
void InitModule_SECMGlobal();
// Closes the real-time library at shutdown ("Error: max_exit_lib").
void MAX_Exit_Library_SECMGlobal();

// ---- Motor controller link and motor operations ---------------------------
// Axis codes: 1 piezo X, 2 piezo Y, 3 piezo Z, 4 motor X, 5 motor Y, 6 motor
// Z, 7 motor F (focus); positions in micrometres, speeds in micrometres per
// second.

extern double motor_xxpos_SECMGlobal, motor_yypos_SECMGlobal, motor_zzpos_SECMGlobal, motor_ffpos_SECMGlobal;
extern double xx_sollpos_SECMGlobal, yy_sollpos_SECMGlobal, zz_sollpos_SECMGlobal, ff_sollpos_SECMGlobal;
extern double xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal, ffpos_offset_SECMGlobal;
extern double motor_x_drift_comp_SECMGlobal, motor_y_drift_comp_SECMGlobal, motor_z_drift_comp_SECMGlobal;
extern double motor_xpos_SECMGlobal, motor_ypos_SECMGlobal, motor_zpos_SECMGlobal;
extern bool JoystickIsActive_SECMGlobal;

// Longest wait for the motors to stop in a move or a calibration.
constexpr double kMotorStopTimeout_SECMGlobal = 60.0;

// Sends text and CR, waits 0.1 s, and with replyFlag reads the reply (the
// statuses added). 0 on success.
uint8_t Send_String_SECMGlobal(const char* text, bool replyFlag);
// What arrived since the last read, without the two terminators.
uint8_t Rcv_String_SECMGlobal(char* reply, int32_t size);

double motor_get_pos_SECMGlobal(int32_t axis);
void motor_lauf_SECMGlobal(int32_t axis, double position);
void motor_setPosition_SECMGlobal(double x, double y, double z, double f);
void motor_move_all_SECMGlobal(double x, double y, double z, double f, double zPiezo);
void motor_move_by_SECMGlobal(int32_t axis, double speed, double start, double distance);
void motor_move_sequentially_SECMGlobal(double x, double y, double z, double zPiezo);
void motor_tipup_SECMGlobal();
void SingleUp_SECMGlobal();
void SingleDown_SECMGlobal();
uint8_t motor_halt_SECMGlobal();
bool motor_IsMoving_SECMGlobal();
// Waits (1 s per poll) until the motors stop or timeout seconds passed.
void WaitForIdleState_SECMGlobal(double timeout);
void motor_compensate_drift_SECMGlobal();
void motor_update_positions_SECMGlobal();

void motor_init_vars_SECMGlobal();
void motor_setOrigin_SECMGlobal();
void motor_set_limits_SECMGlobal();
bool motor_calibrate_SECMGlobal();
void motor_getPosition_SECMGlobal(double& x, double& y, double& z, double& f);
bool motor_check_limits_SECMGlobal(double x, double y, double z, double f);

// The speed the controller reports for Z afterwards (0 when its reply
// holds no number; LastSpeedRead_SECMGlobal then is FALSE).
double motor_set_velocity_SECMGlobal(double speed);
extern bool LastSpeedRead_SECMGlobal;
double motor_set_reasonable_velocity_SECMGlobal(double speed);

void ASI_InitialSettings_SECMGlobal();
uint8_t ASI_setServoAxis_SECMGlobal(int32_t axis, int32_t mode);
uint8_t ASI_setServoDefaults_SECMGlobal();
uint8_t ASI_EnableJoystick_SECMGlobal(bool on);
void ASI_LedLight_SECMGlobal(bool on);
void motor_write_info_SECMGlobal(const char* label, const char* command);
double motor_getPitch_SECMGlobal(int32_t axis);

// ---- Piezo stage, counter and analog inputs ------------------------------

extern int16_t counter_input_SECMGlobal;  // 0 motor X, 1 motor Y, 2 motor Z
extern double ASI_EncoderDir_SECMGlobal;
extern int32_t MaxCounterStart_SECMGlobal;
extern double relax_end_pos_SECMGlobal;
extern double MerkTime_SECMGlobal;

double piezo_get_x_pos_SECMGlobal();
double piezo_get_y_pos_SECMGlobal();
double piezo_get_z_pos_SECMGlobal();
double motor_get_piezopos_SECMGlobal(int32_t axis);
void piezo_set_x(double position);
void piezo_set_y(double position);
void piezo_set_z(double position);
int32_t piezo_get_uvolts(int32_t axis);
double uV_to_piezopos(double microvolts);
int32_t piezo_z_pos_to_uvolts(double position);
double piezo_XY_get_max_SECMGlobal(int32_t axis);
bool piezo_exceeds_range_SECMGlobal(double distance);
void piezo_up_SECMGlobal();
void piezo_z_relax_SECMGlobal(double distance, double endPosition, double speed, bool moveMotor);
void rt_relax_z_piezo_SECMGlobal();

uint8_t Do_Counter_Initialize_SECMGlobal();
void motor_set_counter_input_SECMGlobal(int32_t axis);
void motor_reset_counter_SECMGlobal(int32_t value);
void motor_sync_counter_SECMGlobal(int32_t axis);
int32_t motor_get_pos_counts_SECMGlobal();
double Get_timer_SECMGlobal();

double analog_read_volt_SECMGlobal(int32_t count);
double adInput_to_Volts(double value, int32_t input);
int32_t adInput_to_microVolts(double value, int32_t input);
int32_t MapToRT_Input(int32_t input);
double getAmplGain_SECMGlobal(int32_t mode);
double getAmplRange_SECMGlobal(int32_t mode);
bool CheckADRange_SECMGlobal(int32_t module);

// ---- Real-time programs ----------------------------------------------------

// The utility program's 40-byte state block.
struct SECMState {
  int32_t counter;     // 0, with MaxCounterStart_SECMGlobal
  float regInput;      // 4, raw regulation input
  uint8_t unused8[4];  // 8
  int32_t zUV;         // 12, piezo outputs in microvolts
  int32_t xUV;         // 16
  int32_t yUV;         // 20
  uint8_t unused24[2]; // 24
  int16_t trigger;     // 26
  float lockIn2;       // 28
  float lockIn1;       // 32
  float adValue;       // 36, raw AD value of the measured signal
};
static_assert(sizeof(SECMState) == 40, "the state block as the program delivers it");
extern SECMState SECMState_SECMGlobal;
extern uint8_t measure_mode_SECMGlobal;  // 0 to 5

void Do_Init_RT_Parameters_SECMGlobal(int32_t counterOffset, double increment, double slope, double distance,
                                      double rate, double level1, double level2, uint32_t samples, uint8_t input1,
                                      uint8_t input2, uint8_t input3, uint8_t mode);
// The loop frequency of the last parameter set (0 when none was written).
extern double RTFrequency_SECMGlobal;
void DoStopScanTask_SECMGlobal();
uint8_t GetScanState_SECMGlobal();
void Update_SECM_State_SECMGlobal();

int32_t create_data_buffer_SECMGlobal(int32_t& buffer, int32_t size, uint16_t parameter);
void clear_data_buffer_SECMGlobal(int32_t buffer);
void Do_get_buffer_status_SECMGlobal(int32_t buffer, int32_t& second, int32_t& waiting);
// Reads bytes bytes into destination, which holds room bytes: whole 12-byte
// triples, never more than room; in demo mode the triples for the bytes
// reported are zeros. The bytes delivered.
int32_t get_data_buffer_SECMGlobal(int32_t bytes, void* destination, int32_t room);
double read_buffer_SECMGlobal(int32_t buffer, int32_t index);
int32_t write_data_buffer_SECMGlobal(int32_t buffer, float value);
int32_t read_data_buffer_SECMGlobal(int32_t buffer, int32_t count, float* destination);
int32_t xpos_read_buffer_SECMGlobal(int32_t buffer, int32_t index);

void Do_set_measure_mode_SECMGlobal(int32_t mode);
bool measure_mode_to_tcount_SECMGlobal(int32_t kind, int32_t& divider, int32_t& channel, int32_t& code);
double scale_RT_value_SECMGlobal(double raw, int32_t input);
double getScaledRegInput_SECMGlobal(int32_t input);

void Controller_SetSignal_SECMGlobal(int32_t signal, bool on);
void Update_Calibration_SECMGlobal(const double calibration[7]);
void SF_set_reset_trigger_SECMGlobal(bool on);
void SF_set_trigger_SECMGlobal(bool on);
void SF_set_scaling_mode_SECMGlobal(uint8_t mode);
void SF_set_approach_state_SECMGlobal(uint8_t state);
uint8_t SF_get_approach_state_SECMGlobal();
void SF_set_freq_volt_SECMGlobal(double volts);
void SF_set_ampl_volt_SECMGlobal(double volts);
void SF_get_LockIn_SECMGlobal(double& first, double& second);
void SF_get_approach_data_SECMGlobal(double& z, double& signal);
int32_t SF_get_cycleCount_SECMGlobal();
uint16_t RT_setRegAD_SECMGlobal(uint8_t index);
uint16_t Set_LED_SECMGlobal(bool on);
void Wait_SECMGlobal(double seconds);
bool Get_trigger_state_SECMGlobal(int32_t level);
int32_t Get_RT_Error_SECMGlobal();
void RT_write_data_SECMGlobal(uint16_t task, int32_t offset, int32_t length, const void* data);
bool Get_RT_Util_Version_SECMGlobal(int32_t& major, int32_t& minor);
bool Get_RT_Scan_Version_SECMGlobal(int32_t& major, int32_t& minor);
bool Write_hw_version_to_RT_SECMGlobal();
bool Write_slot_info_to_RT_SECMGlobal();
