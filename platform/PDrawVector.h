// Vector ports: drawing ports (PDraw.h) whose drawing goes into a page of
// a PDF document (PPdf.h) instead of into pixels.
//
// A vector port over bounds draws into the page (whose user space is the
// port's local coordinates) as paths, text and images, in the order
// drawn. Shapes cover what their pixels would: a line is the stroke of the
// pen along it, a rectangle its area, ovals, arcs, polygons and regions
// their outlines; text is text of the standard font of the same family, at
// the same places with the same advances; modes and patterns paint as on
// pixels (XOR as the difference from white); pixels copied in become an
// image. It holds no pixels: pixel reads give nothing, copies from it and
// scrolling do nothing, and it cannot be resized; a picture recorded in
// it takes pixels as usual.
#pragma once
#include "platform/PDraw.h"

class PPdfPage;

// NIL for an empty rectangle or no page. The page must outlive the port.
PPort* NewVectorPort_PDraw(const PRect& bounds, PPdfPage* page);
// Lines of one state that follow one another wait to become one path:
// this draws them (disposing the port does too).
void FlushVector_PDraw(PPort* port);
