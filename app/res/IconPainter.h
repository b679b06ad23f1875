#pragma once

#include <QImage>

// Draws the Dravik application icon: a teal rounded tile holding a white phone
// whose screen shows an amber arrow pointing down into an open tray (the
// 16 px icon leaves the tray out).
//
// Returns a square ARGB32 (premultiplied) image of `size` x `size` pixels with
// a transparent background. Sizes 16, 24 and 32 use hand-placed, pixel-aligned
// layouts so that they stay crisp; every other size scales the 256 px design.
// Returns a null image for sizes outside 1..kMaxDravikIconSize.
inline constexpr int kMaxDravikIconSize = 4096;

QImage PaintDravikIcon(int size);
