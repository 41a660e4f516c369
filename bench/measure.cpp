// Runs a command and prints its wall time, peak resident memory and processor time:
//   measure [-o OUTFILE] CMD ARGS...
//     ->   "<wall seconds> <peak RSS KiB> <exit status> <processor seconds, user + system>"
// The command's own output goes to OUTFILE (default /dev/null).
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int arg = 1;
    const char* outPath = "/dev/null";
    if (arg + 1 < argc && std::strcmp(argv[arg], "-o") == 0) {
        outPath = argv[arg + 1];
        arg += 2;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: measure [-o OUTFILE] CMD ARGS...\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        const int fd = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (in >= 0) dup2(in, 0);
        execvp(argv[arg], argv + arg);
        std::perror("execvp");
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::printf("%.4f %ld %d %.4f\n", seconds, usage.ru_maxrss, code, cpu);
    return 0;
}
