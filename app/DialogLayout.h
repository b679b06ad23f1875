#pragma once

// How both dialogs lay their controls out when the window is resized: each
// control keeps its place in the layout of the smallest window, and the
// extra width and height go to the controls that can use them (the fields,
// the progress bar, the status and the log grow; the browse buttons move
// with the right edge; the log also takes the extra height).

#include <algorithm>

namespace dialog {

enum class Anchor {
    Fixed,  // stays where it is
    Right,  // moves with the right edge
    Wide,   // grows with the width
    Whole,  // grows with the width and the height
};

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Box&) const = default;
};

// Where a control laid out at `base` in the smallest window goes in one
// `extraWidth` wider and `extraHeight` taller (never less than the base:
// the window is never smaller than that).
inline Box Anchored(const Box& base, Anchor anchor, int extraWidth, int extraHeight) {
    const int dx = std::max(extraWidth, 0);
    const int dy = std::max(extraHeight, 0);
    Box box = base;
    switch (anchor) {
        case Anchor::Fixed:
            break;
        case Anchor::Right:
            box.x += dx;
            break;
        case Anchor::Wide:
            box.width += dx;
            break;
        case Anchor::Whole:
            box.width += dx;
            box.height += dy;
            break;
    }
    return box;
}

}  // namespace dialog
