// What the start-up and memory benchmarks share: the memory of a process tree read from /proc,
// the weather site on loopback, and the end of every process a benchmark started, on every way
// out (a normal end, an exception, Ctrl-C or a kill of the benchmark).
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC, the clock the program reports with. (Not <chrono>: its "\u00b5s" does not
// compile into GBK, the literal charset of a bench that names the program's controls.)
inline long long MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The memory of one process, in kilobytes, from /proc/PID/smaps_rollup. Rss counts a shared
// library's pages in every process that maps them; Pss shares them out (so it moves with what
// else runs on the machine); Private_Dirty is what this process alone has written.
struct ProcessMemory {
    int pid = 0;
    std::string name;  // /proc/PID/comm
    long long rss = 0;
    long long pss = 0;
    long long privateDirty = 0;
};

inline ProcessMemory ReadProcessMemory(int pid) {
    ProcessMemory memory;
    memory.pid = pid;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream(dir + "/comm") >> memory.name;
    std::ifstream in(dir + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        for (auto [field, value] : {std::pair<const char*, long long*>{"Rss:", &memory.rss},
                                    {"Pss:", &memory.pss},
                                    {"Private_Dirty:", &memory.privateDirty}}) {
            if (line.rfind(field, 0) == 0) {
                *value = std::atoll(line.c_str() + std::char_traits<char>::length(field));
            }
        }
    }
    return memory;
}

inline std::vector<int> ChildrenOf(int pid) {
    std::vector<int> children;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "children");
        for (int child = 0; in >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

// The process and every process below it (WebKit's web and network processes, a sandbox
// helper between them), the process itself first.
inline std::vector<ProcessMemory> TreeMemory(int pid) {
    std::vector<ProcessMemory> tree{ReadProcessMemory(pid)};
    for (int child : ChildrenOf(pid)) {
        for (const ProcessMemory& below : TreeMemory(child)) {
            tree.push_back(below);
        }
    }
    return tree;
}

inline ProcessMemory TreeTotal(const std::vector<ProcessMemory>& tree) {
    ProcessMemory total;
    total.name = "total";
    for (const ProcessMemory& each : tree) {
        total.rss += each.rss;
        total.pss += each.pss;
        total.privateDirty += each.privateDirty;
    }
    return total;
}

// One line per process and the total, in MiB, for a human reading the run.
inline void PrintTree(std::FILE* out, const std::vector<ProcessMemory>& tree) {
    std::fprintf(out, "  %-8s %-18s %9s %9s %14s\n", "pid", "process", "RSS MiB", "PSS MiB",
                 "private dirty");
    std::vector<ProcessMemory> rows = tree;
    rows.push_back(TreeTotal(tree));
    for (const ProcessMemory& each : rows) {
        std::fprintf(out, "  %-8s %-18s %9.1f %9.1f %14.1f\n",
                     each.pid > 0 ? std::to_string(each.pid).c_str() : "", each.name.c_str(),
                     double(each.rss) / 1024, double(each.pss) / 1024,
                     double(each.privateDirty) / 1024);
    }
}

// Processes this benchmark started; a signal ends them before the benchmark goes.
inline std::atomic<pid_t>* StartedProcesses() {
    static std::atomic<pid_t> pids[8];
    return pids;
}

inline void EndStartedProcesses(int) {
    for (int i = 0; i < 8; ++i) {
        pid_t pid = StartedProcesses()[i].exchange(0);
        if (pid > 0) {
            kill(pid, SIGKILL);
        }
    }
    _exit(2);
}

inline void Remember(pid_t pid) {
    static bool handlersSet = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, EndStartedProcesses);
        }
        return true;
    }();
    (void)handlersSet;
    for (int i = 0; i < 8; ++i) {
        pid_t none = 0;
        if (StartedProcesses()[i].compare_exchange_strong(none, pid)) {
            return;
        }
    }
}

inline void Forget(pid_t pid) {
    for (int i = 0; i < 8; ++i) {
        pid_t same = pid;
        StartedProcesses()[i].compare_exchange_strong(same, 0);
    }
}

extern "C" char** environ;

// A process started with its stdout on a pipe (when asked), killed and reaped when this goes out
// of scope or the benchmark is stopped by a signal.
struct StartedProcess {
    pid_t pid = -1;
    int output = -1;

    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
               bool pipeOutput) {
        int pipeEnds[2] = {-1, -1};
        if (pipeOutput && pipe(pipeEnds) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipeOutput) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        std::vector<std::string> extra = extraEnv;
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.push_back(*entry);
        }
        for (std::string& entry : extra) {
            environment.push_back(entry.data());
        }
        environment.push_back(nullptr);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (std::string& argument : args) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeOutput) {
            close(pipeEnds[1]);
            output = pipeEnds[0];
        }
        if (failed != 0) {
            pid = -1;
            return false;
        }
        Remember(pid);
        return true;
    }

    // False once the process has ended (it is then reaped here).
    bool Running() {
        if (pid <= 0) {
            return false;
        }
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            return true;
        }
        Forget(pid);
        pid = -1;
        return false;
    }

    // A polite end first (SIGTERM, as a user closing the window or a service manager would),
    // then a kill after about a second.
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            bool ended = false;
            for (int waited = 0; waited < 50 && !ended; ++waited) {
                ended = waitpid(pid, nullptr, WNOHANG) == pid;
                if (!ended) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            Forget(pid);
            pid = -1;
        }
        if (output >= 0) {
            close(output);
            output = -1;
        }
    }

    ~StartedProcess() { Stop(); }
};

// The project's weather site (sample pages only) on a loopback address.
struct LoopbackSite {
    std::string bind;
    int port = 0;
    std::string log;
    StartedProcess process;

    // False when it ends or does not answer within 30 seconds; only an answer that this site
    // logged counts, since another one may hold the port.
    bool Start(const std::string& binary, const std::string& bindAddress, int bindPort,
               const std::string& logPath) {
        bind = bindAddress;
        port = bindPort;
        log = logPath;
        std::filesystem::remove(log);
        if (!process.Start({binary, "--bind", bind, "--port", std::to_string(port), "--log", log},
                           {}, false)) {
            return false;
        }
        for (int round = 0; round < 600 && process.Running(); ++round) {
            if (SetFault("none") && Logged("/control/fault")) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool SetFault(const std::string& mode) {
        httplib::Client control(bind, port);
        control.set_connection_timeout(1);
        auto answer = control.Get(("/control/fault?mode=" + mode).c_str());
        return answer && answer->status == 200;
    }

    bool Logged(const std::string& what) const {
        std::ifstream file(log);
        const std::string all{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
        return all.find(what) != std::string::npos;
    }
};

// Median, least and greatest of a benchmark's repetitions, for ComputeStatistics.
inline double Least(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}
inline double Greatest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace bench
