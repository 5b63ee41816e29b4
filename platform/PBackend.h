// The back ends that show the virtual screen and feed the event queue.
//
// - headless: no display. Events come only from the queue that tests (and
//   later the batch control) fill; waiting for an event sleeps through the
//   platform clock (PClock.h), so a fake clock makes it instant; the
//   screen and every window can be written as PNG files.
// - sdl: one SDL2 window shows the composited screen and turns the user's
//   input into events. Runs on a real X server and under Xvfb.
//
// Chosen at start (Initialize_PBackend): the environment variable
// GALVORA_BACKEND=headless forces headless (=sdl asks for sdl); otherwise
// sdl when DISPLAY is set and SDL's video starts, else headless. Tests
// always start headless (Start_PBackend).
#pragma once
#include <cstdint>
#include <string>

#include "platform/PTypes.h"

enum : int32_t { Headless_PBackend = 0, SDL_PBackend = 1 };

// Starts the screen (width x height; 0 takes GALVORA_SCREEN=WxH or
// 1024 x 768) and the back end chosen as above. TRUE when a screen stands.
bool Initialize_PBackend(int32_t width = 0, int32_t height = 0);
// Starts the given back end; sdl falls back to headless when it cannot
// start. Returns the back end that runs.
int32_t Start_PBackend(int32_t kind, int32_t width, int32_t height);
void Shutdown_PBackend();
// The program's window has a new size: the screen takes it, pixel for
// pixel (windows keep their places, the menu bar spans the width and is
// drawn again). sdl calls it when the user resizes the window; a test calls
// it to stand for that. FALSE (the size kept) for a size outside 64 .. 8192.
bool Resize_PBackend(int32_t width, int32_t height);
int32_t Kind_PBackend();  // headless until started

// With sdl, composites the screen and shows it when anything changed;
// headless, the screen is composited when it is read.
void Present_PBackend();
// Feedback that follows the pointer (a dragged outline) is composited at
// each step with either back end, so that the path can be seen.
void PresentFeedback_PBackend();
// Waits up to `seconds` for input: sdl reads the user's input into the
// event queue; headless sleeps through the platform clock.
void Pump_PBackend(double seconds);
// Moves the real pointer (sdl); nothing for headless.
void WarpPointer_PBackend(PPoint where);
// Brings the program's display window to the front of the desktop's
// windows and gives it the keyboard (sdl); headless it counts as granted.
void BringToFront_PBackend();
// The display is in front with the keyboard: since the back end started,
// granted by BringToFront_PBackend (headless) or the window system's focus
// news (sdl), and not lost to another application since (a suspend event).
bool DisplayHasKeyboard_PBackend();
// The news that the display gained or lost the keyboard (the event layer
// passes on the resume and suspend events it is given).
void DisplayFocus_PBackend(bool gained);
// The modifier keys the user holds (sdl); FALSE for headless.
bool HeldModifiers_PBackend(uint16_t& modifiers);
// Cursor shapes: 0 arrow, 1 wait, 2 watch, 3 edit, 4 cross. The shape is
// kept (tests read it back); sdl also shows it.
void SetCursorShape_PBackend(int32_t shape);
int32_t GetCursorShape_PBackend();
// A cursor image of our own (ARGB pixels row by row, width x height, hot
// spot): sdl shows it in place of the system cursor of the shape set last,
// until the next shape or image. An image is made once per key and kept
// while sdl runs. Headless: nothing (the shape slot stays what tests read).
void SetCursorImage_PBackend(int32_t key, const uint32_t* argb, int32_t width, int32_t height, int32_t hotH,
                             int32_t hotV);
// Shows or hides the pointer (sdl); nothing for headless.
void ShowPointer_PBackend(bool show);
// The system clipboard's text (the program's 8-bit text; line ends as
// stored). Headless keeps it in memory; sdl uses the desktop's clipboard.
void SetClipboardText_PBackend(const std::string& text);
std::string GetClipboardText_PBackend();
// The system beep: counted (tests read the count); sdl, which has no sound
// here, flashes the front window inverted for about 0.1 s instead.
void Beep_PBackend();
int32_t BeepCount_PBackend();

// Writes what the back end shows as a PNG: with sdl the frame read back
// from the SDL renderer, with headless the composited screen.
bool WritePresentedPNG_PBackend(const char* path);
