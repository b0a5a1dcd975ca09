// The weather site binary as a separate process on the loopback port the city table points at.
#pragma once

#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

class SiteProcess {
  public:
    // Starts SITE_BINARY on SITE_PORT with its request log in logPath and the options in
    // extraArgs (shell words); false when it ends or does not answer within 30 seconds.
    bool Start(const std::string& logPath, const std::string& extraArgs = "") {
        log = logPath;
        const std::string command = "exec '" + std::string(SITE_BINARY) + "' --port " +
                                    std::to_string(SITE_PORT) + " --log '" + log + "' " +
                                    extraArgs + " >/dev/null 2>&1";
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // The site ends with this test however the test ends (a time-out's kill too): one
            // left behind would hold the machine's site port for every later test.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(127);
            }
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) {
            pid = 0;
            return false;
        }
        // Only an answer that our own site logged counts: another one may hold the port. A busy
        // machine may take long to start it; one that has ended is not waited for.
        for (int round = 0; round < 600 && Running(); ++round) {
            if (SetFault("none") && Logged("/control/fault")) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // False once the site has ended (it is then reaped here).
    bool Running() {
        if (pid <= 0) {
            return false;
        }
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            return true;
        }
        pid = 0;
        return false;
    }
    // A polite end first, then a kill after about five seconds.
    void Stop() {
        if (pid <= 0) {
            return;
        }
        kill(pid, SIGTERM);
        for (int round = 0; round < 100 && Running(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
    ~SiteProcess() { Stop(); }

    // Switches the site's fault mode through its loopback control address.
    bool SetFault(const std::string& mode) {
        httplib::Client control("127.0.0.1", SITE_PORT);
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

    // The request lines the site has logged so far.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("GET\t", 0) == 0 && line.find("/control/") == std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

  private:
    std::string log;
    pid_t pid = 0;
};
