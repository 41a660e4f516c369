/*
 * Computes where windows go on a screen, from rectangles alone and without touching a widget. One
 * function puts a frame beside another; the other staggers windows by slot number. Both calculate
 * sizes as x plus width, since QRect::right() is one less than that.
 */
#include "window_placement.h"

#include <algorithm>

namespace {
constexpr int kGap = 8;  // between the two frames
}

QRect PlaceBeside(const QRect& anchor, const QSize& wanted, const QSize& minimum, const QRect& screen) {
    const int rightRoom = screen.x() + screen.width() - (anchor.x() + anchor.width() + kGap);
    const int leftRoom = anchor.x() - kGap - screen.x();
    bool right = true;
    int width = wanted.width();
    if (width > rightRoom) {
        if (width <= leftRoom) {
            right = false;
        } else {
            // Neither side holds the wanted width. On a screen 1000 wide with the anchor at x 500
            // and width 400, the right has 92 and the left 492, so 600 becomes 492 at x 0.
            right = rightRoom >= leftRoom;
            width = std::max(std::max(right ? rightRoom : leftRoom, minimum.width()), 1);
        }
    }
    const int height = std::max(std::min(wanted.height(), screen.height()), std::min(minimum.height(), screen.height()));
    int x = right ? anchor.x() + anchor.width() + kGap : anchor.x() - kGap - width;
    // Only a window wider than its room comes over the anchor; it stays on the screen.
    x = std::clamp(x, screen.x(), std::max(screen.x(), screen.x() + screen.width() - width));
    const int y = std::clamp(anchor.y(), screen.y(), std::max(screen.y(), screen.y() + screen.height() - height));
    return QRect(x, y, width, height);
}

QPoint SlotPlace(const QRect& screen, const QSize& window, int slot) {
    constexpr int kStep = 32;
    const QPoint centre(screen.x() + (screen.width() - window.width()) / 2,
                        screen.y() + (screen.height() - window.height()) / 2);
    const int roomX = screen.x() + screen.width() - window.width() - centre.x();
    const int roomY = screen.y() + screen.height() - window.height() - centre.y();
    // A room of 250 gives 250 / 32 + 1 = 8 places, so slot 8 is back at the centre.
    const int steps = std::max(1, std::min(roomX, roomY) / kStep + 1);
    const int n = std::max(slot, 0) % steps;
    return centre + QPoint(n * kStep, n * kStep);
}
