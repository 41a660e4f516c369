// Runs the morvex executable as a child process for the fault tests: captured
// output, an optional working folder, an optional drop to the user nobody, a
// time limit, and control of a running child (stop, continue, kill).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"

namespace faults {

inline constexpr uid_t kNobody = 65534;

inline bool IsRoot() { return geteuid() == 0; }

struct RunOptions {
    std::string cwd;          // empty: the test's own
    bool asNobody = false;    // setgid/setuid 65534 in the child before exec
    int timeoutSeconds = 60;  // the child is killed after this
    // LC_ALL of the child: the C locale's English texts and reasons by default.
    std::string locale = "C";
};

struct RunOutput {
    int exitCode = -1;  // exit status, or 128 + signal
    bool timedOut = false;
    std::string out;
    std::string err;
};

class CChild {
public:
    CChild() = default;
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;
    ~CChild() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        CloseFds();
    }

    // Starts `exe args...`; false when fork or pipe failed.
    bool Start(const std::string& exe, const std::vector<std::string>& args, const RunOptions& opt) {
        int outPipe[2], errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
        if (pipe2(errPipe, O_CLOEXEC) != 0) return false;
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);

        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(126);
            setenv("LC_ALL", opt.locale.c_str(), 1);
            unsetenv("LANGUAGE");
            if (opt.asNobody) {
                if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
            }
            execv(exe.c_str(), cargv.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        m_out = outPipe[0];
        m_err = errPipe[0];
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeoutSeconds);
        return true;
    }

    pid_t Pid() const { return m_pid; }

    // True while the child has not exited.
    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_status = status;
            m_reaped = true;
            return false;
        }
        return r == 0;
    }

    void Signal(int sig) {
        if (m_pid > 0) kill(m_pid, sig);
    }

    // Collects the output until the child ends or the time limit passes.
    RunOutput Wait() {
        RunOutput result;
        Drain(result);
        if (!m_reaped) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_status = status;
        }
        m_pid = -1;
        result.timedOut = m_timedOut;
        if (WIFEXITED(m_status)) result.exitCode = WEXITSTATUS(m_status);
        else if (WIFSIGNALED(m_status)) result.exitCode = 128 + WTERMSIG(m_status);
        CloseFds();
        return result;
    }

private:
    void Drain(RunOutput& result) {
        char buf[4096];
        while (m_out >= 0 || m_err >= 0) {
            pollfd fds[2];
            nfds_t n = 0;
            if (m_out >= 0) fds[n++] = {m_out, POLLIN, 0};
            if (m_err >= 0) fds[n++] = {m_err, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                m_timedOut = true;
                kill(m_pid, SIGKILL);
                break;
            }
            if (poll(fds, n, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
            for (nfds_t i = 0; i < n; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = read(fds[i].fd, buf, sizeof buf);
                std::string& sink = fds[i].fd == m_out ? result.out : result.err;
                if (got > 0) {
                    sink.append(buf, static_cast<std::size_t>(got));
                } else {
                    close(fds[i].fd);
                    (fds[i].fd == m_out ? m_out : m_err) = -1;
                }
            }
        }
    }
    void CloseFds() {
        if (m_out >= 0) close(m_out);
        if (m_err >= 0) close(m_err);
        m_out = m_err = -1;
    }

    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    int m_status = 0;
    bool m_reaped = false;
    bool m_timedOut = false;
    std::chrono::steady_clock::time_point m_deadline;
};

inline RunOutput Run(const std::string& exe, const std::vector<std::string>& args,
                     const RunOptions& opt = {}) {
    CChild child;
    if (!child.Start(exe, args, opt)) return {};
    return child.Wait();
}

using test_files::ReadAll;
using test_files::WriteAll;

// Names of the entries of a folder, sorted.
inline std::vector<std::string> List(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder under the system's temporary folder, removed with everything
// in it (write bits restored first) when the test ends.
class CTempDir {
public:
    CTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvex-faults-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
        // Reachable by nobody, for the tests that run morvex as that user.
        chmod(m_path.c_str(), 0755);
    }
    ~CTempDir() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            chmod(it->path().c_str(), 0755);
        }
        chmod(m_path.c_str(), 0755);
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace faults
