// Draws a tool path as an SVG picture: true arcs, feed colours with a legend,
// start point and origin, millimetre grid with a scale, extents, flagged arcs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cls_writer.h"
#include "path_follower.h"
#include "path_input.h"
#include "path_view.h"
#include "tool_path.h"

struct SvgOptions {
    PathView view = PathView::XY;
    double size = 1000;     // pixels of the drawing's longer side
    std::string title;      // shown above the drawing (UTF-8); the path's name when empty
};

// What went into the picture after merging and thinning.
struct SvgStats {
    std::size_t lineCommands = 0;  // straight pieces (L)
    std::size_t arcCommands = 0;   // elliptical arc pieces (A)
    std::size_t flaggedArcs = 0;
};

// Draws the path of `input`, read twice (the first time for its extents and
// feeds), to `out` as it goes; arcs are flagged when their start or end lies off
// their circle by more than `tolerance`. `onMessage` and `onUnreadable` (may be
// empty) are told, once, the conversion's messages and the lines of a CLS file
// that are no record.
PathRead PlotSvg(const CPathInput& input, const SvgOptions& options, double tolerance, CByteSink& out,
                 SvgStats* stats = nullptr, const std::function<void(const CPathMessage&)>& onMessage = {},
                 const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable = {});

// The same for a path held whole (its arcs flagged at the default tolerance).
std::string PlotSvg(const CToolPath& path, const SvgOptions& options, SvgStats* stats = nullptr);

// Colours of the drawing, as "#rrggbb".
inline constexpr int kFeedColours = 10;
inline constexpr const char* kNoFeedColourText = "#9a9a9a";  // moves before the first feed
inline constexpr const char* kWarningColourText = "#e00000"; // arcs whose end is off the circle
const char* FeedColour(int feedClass);

// Feed classes: one colour per feed, or per range of feeds when there are many.
struct FeedClasses {
    std::vector<int> classOf;         // by feed index of the path
    std::vector<std::string> labels;  // "F 500", or "F 100 – 250" for a range
};
FeedClasses ClassifyFeeds(const std::vector<double>& feeds);

// Grid spacing: the smallest 1, 2 or 5 times a power of ten not below `minimum`.
double NiceStep(double minimum);

// Text made safe for XML character data and attribute values; bytes that are not
// UTF-8 become '?'.
std::string XmlEscape(std::string_view text);
