/*
 * Reads three coordinates through the array overload; `start` changes only on success.
 */
#include "path_args.h"

bool ParseStartPoint(const std::string& text, Vec3& start, std::string& reason) {
    double values[3];
    if (!ParseStartPoint(text, values, reason)) return false;
    start = {values[0], values[1], values[2]};
    return true;
}
