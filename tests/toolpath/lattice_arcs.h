// Arcs for generated tapes between the twelve points of a circle of radius 5 k
// whose coordinates are whole multiples of k: they end exactly on their circle;
// within one quadrant the converter's centre rule gives their centre, over
// several it may not.
#pragma once

#include <random>

struct LatticeArc {
    int du = 0, dv = 0;  // the move from start to end in the plane's two axes
    int ou = 0, ov = 0;  // offsets from the start to the centre, signs at random (the converter takes magnitudes)
};

inline LatticeArc RandomLatticeArc(std::mt19937& rng, int k) {
    static const int kLattice[12][2] = {{5, 0},  {4, 3},   {3, 4},   {0, 5},  {-3, 4}, {-4, 3},
                                        {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int from = pick(0, 11);
    int to = pick(0, 11);
    if (to == from) to = (to + pick(1, 11)) % 12;
    LatticeArc arc;
    arc.du = (kLattice[to][0] - kLattice[from][0]) * k;
    arc.dv = (kLattice[to][1] - kLattice[from][1]) * k;
    arc.ou = -kLattice[from][0] * k * (pick(0, 1) ? 1 : -1);
    arc.ov = -kLattice[from][1] * k * (pick(0, 1) ? 1 : -1);
    return arc;
}

// The letters of a plane's (17, 18, 19) two axes, their offsets and its normal.
struct PlaneLetters {
    const char* axes;
    const char* offsets;
    const char* normal;
};

inline PlaneLetters LettersOf(int plane) {
    if (plane == 17) return {"XY", "IJ", "Z"};
    if (plane == 18) return {"XZ", "IK", "Y"};
    return {"YZ", "JK", "X"};
}
