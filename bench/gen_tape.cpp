// Writes a realistic tape for benchmarks (see tape_generator.h).
//
//   gen_tape BLOCKS OUT.up
#include <cstdio>
#include <cstdlib>

#include "tape_generator.h"

// Turns BLOCKS and a path into a tape file through bench::WriteTape, with status 2 for wrong usage
// and 1 for failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_tape BLOCKS OUT.up\n");
        return 2;
    }
    const long long blocks = std::atoll(argv[1]);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || blocks < 8) {
        std::fprintf(stderr, "gen_tape: cannot write %s (or BLOCKS < 8)\n", argv[2]);
        return 1;
    }
    const bool written = bench::WriteTape(f, blocks);
    // fclose stands first so that the file is closed even after a failed write.
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "gen_tape: write failed\n");
        return 1;
    }
    return 0;
}
