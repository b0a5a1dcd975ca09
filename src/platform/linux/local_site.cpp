// Starting the weather site on Linux: the site installed beside the program (a build tree's
// weather-site, or /usr/libexec/lanchuan-weather/weather-site for /usr/bin/lanchuan-weather),
// detached into a session of its own so that it outlives the program and ends when idle.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/local_site.h"

namespace {

// How long an idle site started by the program stays; the next start of the program starts it
// again.
constexpr const char* kIdleExitSeconds = "600";
constexpr auto kStartWait = std::chrono::seconds(5);

// Whether something accepts a connection at the site's address within a short while.
bool Answers(const LoopbackSite& site) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(site.port));
    bool answered = false;
    if (inet_pton(AF_INET, site.host.c_str(), &address.sin_addr) == 1) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            answered = poll(&waiting, 1, 500) == 1 &&
                       getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    close(fd);
    return answered;
}

// The site's program beside ours, if there is one we may run.
std::string SiteProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const std::filesystem::path folder = self.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / "weather-site",
          folder / ".." / "libexec" / "lanchuan-weather" / "weather-site"}) {
        if (std::filesystem::is_regular_file(candidate, error) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate.lexically_normal().string();
        }
    }
    return {};
}

std::vector<std::string> SiteArguments(const std::string& program, const LoopbackSite& site) {
    std::vector<std::string> arguments = {
        program,    "--bind", site.host,     "--port",        std::to_string(site.port),
        "--source", "auto",   "--idle-exit", kIdleExitSeconds};
    if (const char* extra = std::getenv("LANCHUAN_SITE_OPTIONS")) {
        std::string word;
        for (const char* at = extra;; ++at) {
            if (*at == ' ' || *at == '\0') {
                if (!word.empty()) {
                    arguments.push_back(word);
                }
                word.clear();
                if (*at == '\0') {
                    break;
                }
            } else {
                word += *at;
            }
        }
    }
    return arguments;
}

// Runs the site in a session of its own, its output to /dev/null; the middle process ends at once
// so that the site is never the program's child (no zombie, no signal from the program's group).
// Returns the read end of a pipe whose other end only the site holds (as its descriptor 3): it
// reports the end of the site, or of a start that failed, as end of file. -1 when nothing started.
int StartDetached(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int life[2];
    if (pipe2(life, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t middle = fork();
    if (middle < 0) {
        close(life[0]);
        close(life[1]);
        return -1;
    }
    if (middle == 0) {
        setsid();
        if (fork() == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            dup2(life[1], 3);  // dup2 clears close-on-exec
            closefrom(4);
            execv(argv[0], argv.data());
        }
        _exit(0);
    }
    close(life[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return life[0];
}

// Whether the process holding the pipe's other end has ended (end of file on the read end).
bool HasEnded(int life) {
    pollfd end{life, POLLIN, 0};
    return poll(&end, 1, 0) == 1;
}

}  // namespace

bool PlatformEnsureLocalSite(std::string_view siteBase) {
    const std::optional<LoopbackSite> site = LoopbackSiteOf(siteBase);
    if (!site) {
        return false;  // a site elsewhere: nothing of ours to start
    }
    if (Answers(*site)) {
        return true;
    }
    const char* start = std::getenv("LANCHUAN_SITE_START");
    const std::string program = SiteProgram();
    if ((start != nullptr && std::string(start) == "off") || program.empty()) {
        return false;
    }
    const int life = StartDetached(SiteArguments(program, *site));
    if (life < 0) {
        return false;
    }
    // A site that could not start (say, another program's site took the port first) ends at
    // once: stop waiting then, and use whatever answers.
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    bool answers = false;
    while (!answers && std::chrono::steady_clock::now() < deadline) {
        answers = Answers(*site);
        if (!answers && HasEnded(life)) {
            answers = Answers(*site);
            break;
        }
        if (!answers) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    close(life);
    return answers;
}
