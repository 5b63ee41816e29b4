// What the sources of StimGen share.
#pragma once

// The template builder's state at start-up: no buffers, the defaults and
// the tell-tale files "ADWait.On" and "AfterStimPoints.On".
void InitTemplates_StimGen();
