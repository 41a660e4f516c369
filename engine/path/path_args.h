// Option values of the path commands, read independently of the C locale.
#pragma once

#include <string>

#include "tool_path.h"

// A plain decimal number ("-1.5", "+2", "0.03"); false for anything else.
bool ParseMillimetres(const std::string& text, double& value);
// "X,Y,Z" in mm, each within -999999.9999..999999.9999 as the dialog allows.
bool ParseStartPoint(const std::string& text, Vec3& start, std::string& reason);
