// Writes an archive of benchmark tapes: TAPES tapes in FOLDERS folders, each
// tape between MIN and MAX blocks, the sizes spread by a fixed sequence so that
// every run writes the same archive.
//
//   gen_archive DIR [TAPES [FOLDERS [MIN MAX]]]   (defaults 10000 100 200 5000)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tape_generator.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 6 || argc == 5) {
        std::fprintf(stderr, "usage: gen_archive DIR [TAPES [FOLDERS [MIN MAX]]]\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const long long tapes = argc > 2 ? std::atoll(argv[2]) : 10000;
    const long long folders = argc > 3 ? std::atoll(argv[3]) : 100;
    const long long least = argc > 4 ? std::atoll(argv[4]) : 200;
    const long long most = argc > 5 ? std::atoll(argv[5]) : 5000;
    if (tapes < 1 || folders < 1 || least < 8 || most < least) {
        std::fprintf(stderr, "gen_archive: TAPES and FOLDERS from 1, 8 <= MIN <= MAX\n");
        return 2;
    }
    std::uint64_t state = 0x9e3779b97f4a7c15u;  // splitmix64: the same sizes on every machine
    auto next = [&state] {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    };
    long long blocksTotal = 0;
    for (long long i = 0; i < tapes; ++i) {
        char folder[32], name[32];
        std::snprintf(folder, sizeof folder, "d%03lld", i % folders);
        std::snprintf(name, sizeof name, "t%05lld.up", i);
        const std::filesystem::path dir = root / folder;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const long long blocks = least + static_cast<long long>(next() % static_cast<std::uint64_t>(most - least + 1));
        std::FILE* f = std::fopen((dir / name).string().c_str(), "wb");
        const bool written = f != nullptr && bench::WriteTape(f, blocks);
        if (f == nullptr || std::fclose(f) != 0 || !written) {
            std::fprintf(stderr, "gen_archive: cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
        blocksTotal += blocks;
    }
    std::printf("%lld %lld\n", tapes, blocksTotal);
    return 0;
}
