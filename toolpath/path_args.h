// Option values of the path commands, read independently of the C locale.
#pragma once

#include <string>

#include "job_inputs.h"
#include "tool_path.h"

// "X,Y,Z" in mm, each within -999999.9999..999999.9999 as the dialog allows.
bool ParseStartPoint(const std::string& text, Vec3& start, std::string& reason);
