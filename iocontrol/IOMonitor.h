// The monitor pass in the form this program runs it until the amplifier
// front end brings its own: reads the AD inputs and the digital input word,
// turns the readings into the monitored parameters and refreshes the I/O
// Control window.
#pragma once

// readAd: read the inputs first. The other arguments belong to the front
// end's pass and are not used here.
void AllParameters_IOMonitor(double interval, bool readAd, bool second, bool third);

struct ChannelParam;
// The value of one parameter from the present readings: source 16 its
// stored value; an AD channel through the channel's table when the record
// names one (unconverted when the table is not loaded), else reading x
// Scale + Offset, and stored as its value; other sources keep the value.
void ComputeParameter_IOMonitor(ChannelParam& record);
