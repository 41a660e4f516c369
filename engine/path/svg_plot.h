// Draws a tool path as an SVG picture: true arcs, feed colours with a legend,
// start point and origin, millimetre grid with a scale, extents, flagged arcs.
#pragma once

#include <cstddef>
#include <string>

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

std::string PlotSvg(const CToolPath& path, const SvgOptions& options, SvgStats* stats = nullptr);

// Text made safe for XML character data and attribute values; bytes that are not
// UTF-8 become '?'.
std::string XmlEscape(std::string_view text);
