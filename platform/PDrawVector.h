// Vector ports: drawing ports (PDraw.h) whose drawing goes into a vector
// surface (a page of a PDF document) instead of into pixels.
//
// A vector port over bounds draws into a context (an opaque cairo_t*
// whose user space is the port's local coordinates) as paths, text and
// images, in the order drawn. Shapes cover what their pixels would: a line
// is the stroke of the pen along it, a rectangle its area, ovals, arcs,
// polygons and regions their outlines; text is text of the same fonts at
// the same places; modes and patterns paint as on pixels (XOR as the
// difference from white); pixels copied in become an image. It holds no
// pixels: pixel reads give nothing, copies from it and scrolling do
// nothing, and it cannot be resized; a picture recorded in it takes pixels
// as usual.
#pragma once
#include "platform/PDraw.h"

// NIL for an empty rectangle or a context in error. The port keeps a
// reference to the context until it is disposed.
PPort* NewVectorPort_PDraw(const PRect& bounds, void* context);
// Lines of one state that follow one another wait to become one path:
// this draws them (disposing the port does too).
void FlushVector_PDraw(PPort* port);
