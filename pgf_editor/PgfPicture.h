// The drawn preview of a stimulus sequence: one channel, or every channel
// with DA output with the active one on top, for the first, the last or all
// sweeps, with the holding, the time before the data start, the output
// range the interface cannot reach, the not-stored cuts and sketches of
// sine, square and chirp segments. Drawing stays bounded in time: at most a
// few lines are drawn per pixel of the window.
#pragma once
#include "datafile/Stim.h"

struct GraphicsWindow;

// Clear the window and draw; nothing more for a NIL sequence or channel.
void DrawChannel_PgfPicture(Stimulation* sequence, StimChannel* channel, GraphicsWindow* window, bool singleSweep,
                            bool lastSweep);
void DrawStimulation_PgfPicture(Stimulation* sequence, StimChannel* activeChannel, GraphicsWindow* window,
                                bool singleSweep, bool lastSweep);

void InitModule_PgfPicture();
