// Where a second window goes so that it does not hide the first one.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The frame of a window of `wanted` size beside `anchor` (a frame too) on the
// screen area `screen`: to the right when it fits there, else to the left, else
// on the side with more room, narrowed to that room but never below `minimum`.
// Its top is the anchor's, moved up as far as the window needs to end on the
// screen; a window taller than the screen gets the screen's height.
QRect PlaceBeside(const QRect& anchor, const QSize& wanted, const QSize& minimum, const QRect& screen);

// Where the dialog of window slot `slot` (TakeWindowSlot) opens: centred on
// `screen` for slot 0, each further slot 32 pixels down and to the right,
// starting over at the centre when it would leave the screen.
QPoint SlotPlace(const QRect& screen, const QSize& window, int slot);
