// Writes an archive of benchmark tapes: TAPES tapes in FOLDERS folders, each
// tape between MIN and MAX blocks, the sizes spread by a fixed sequence so that
// every run writes the same archive.
//
//   gen_archive DIR [TAPES [FOLDERS [MIN MAX]]]   (defaults 10000 100 200 5000)
//
// With --replace, the file system's share of a run over existing CLS files:
// every file below TREE is written anew beside itself (a new file of the same
// bytes) and renamed over the old one, as a conversion replaces a CLS file, on
// THREADS threads in the order of the tree, without converting anything.
// Prints the seconds it took.
//
//   gen_archive --replace TREE THREADS
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tape_generator.h"

namespace {

// Rewrites `path` through `path.~replace.tmp`; false when a step failed.
bool Replace(const std::filesystem::path& path, std::vector<char>& buffer) {
    std::FILE* in = std::fopen(path.string().c_str(), "rb");
    if (in == nullptr) return false;
    std::size_t size = 0;
    for (std::size_t n; (n = std::fread(buffer.data() + size, 1, buffer.size() - size, in)) > 0;) {
        size += n;
        if (size == buffer.size()) buffer.resize(buffer.size() * 2);
    }
    std::fclose(in);
    const std::string temp = path.string() + ".~replace.tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wbx");
    if (out == nullptr) return false;
    const bool written = std::fwrite(buffer.data(), 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return false;
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

int ReplaceTree(const std::filesystem::path& tree, unsigned threads) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    if (ec || files.empty()) {
        std::fprintf(stderr, "gen_archive: no files below %s\n", tree.string().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::vector<char> buffer(1 << 20);
            for (std::size_t i = next++; i < files.size(); i = next++) {
                if (!Replace(files[i], buffer)) failed = true;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) {
        std::fprintf(stderr, "gen_archive: replacing a file below %s failed\n", tree.string().c_str());
        return 1;
    }
    std::printf("%.4f\n", seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--replace") == 0) {
        const long threads = argc == 4 ? std::atol(argv[3]) : 0;
        if (threads < 1 || threads > 1024) {
            std::fprintf(stderr, "usage: gen_archive --replace TREE THREADS\n");
            return 2;
        }
        return ReplaceTree(argv[2], static_cast<unsigned>(threads));
    }
    if (argc < 2 || argc > 6 || argc == 5) {
        std::fprintf(stderr, "usage: gen_archive DIR [TAPES [FOLDERS [MIN MAX]]]\n"
                             "       gen_archive --replace TREE THREADS\n");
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
