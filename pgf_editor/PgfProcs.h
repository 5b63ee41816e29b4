// Procedures of the pulse generator editor that other windows share: the
// scroll of a row of pool buttons (the stimulus pool's and the protocol
// pool's) and the trimming of a typed name.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;

void InitModule_PgfProcs();

// Scrolls a row of `buttons` pool buttons over `entries` entries. The
// current entry is active + offset (1-based). Mode 0 pages back and 1
// forward by min(page, entries) entries, 2 shows the first entries with
// the first one current, 3 the last ones with the last one current, any
// other mode only holds the values in their limits. The offset stays
// between 0 and entries - buttons (entries - min(entries, buttons - 1)
// with `spare`, which leaves room for one empty button after the last
// entry); active ends between 1 and `buttons`, on the same entry while it
// stays visible. A page back that goes more than one entry before the
// start shows the first entries with the first one current.
void DoScroll_PgfProcs(int32_t& active, int32_t& offset, int32_t entries, int32_t buttons,
                       int32_t page, bool spare, int32_t mode);

// The first pool sequence whose name equals name exactly (case counts);
// NIL when there is none.
Stimulation* FindSequence_PgfProcs(StrIn name);

// Removes leading and trailing blanks.
void TrimName_PgfProcs(StrOut name);
