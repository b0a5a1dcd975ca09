// Socket activation: the handed listening socket, and waiting for a stop signal or the idle
// clock.
#include "site_activation.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// A whole decimal number, nothing around it; -1 for anything else.
long ParseCount(const char* text) {
    // The first character must be a digit, which turns away a sign, leading spaces and empty text
    // that strtol alone would accept: "12" gives 12, while "+12", " 12" and "" give -1.
    if (text == nullptr || *text < '0' || *text > '9') {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    // errno reports overflow past LONG_MAX, and end must reach the terminator, so "12x" also gives
    // -1.
    return errno == 0 && *end == '\0' ? value : -1;
}

bool IntOption(int fd, int name, int& value) {
    socklen_t length = sizeof(value);
    // A returned length other than an int's size counts as failure, so the caller reads value only
    // after a full answer.
    return getsockopt(fd, SOL_SOCKET, name, &value, &length) == 0 && length == sizeof(value);
}

}  // namespace

int InheritedListenSocketFrom(const char* listenPid, const char* listenFds, pid_t self, int firstFd,
                              std::string& error) {
    // Cleared first, so -1 with an empty error means no socket was handed to this process, and -1
    // with text means a handed socket was refused.
    error.clear();
    // Variables left behind for another process (a parent that was handed sockets and started
    // us) name that process: they are not ours to take.
    if (listenPid == nullptr || listenFds == nullptr) {
        return -1;
    }
    long pid = ParseCount(listenPid);
    // A pid of 0, or one that is not a number, is reported as an error rather than taken as
    // another process's.
    if (pid <= 0) {
        error = std::string("LISTEN_PID is not a process id: ") + listenPid;
        return -1;
    }
    if (pid != self) {
        return -1;
    }
    long count = ParseCount(listenFds);
    if (count < 0) {
        error = std::string("LISTEN_FDS is not a count: ") + listenFds;
        return -1;
    }
    // Zero sockets means nothing was handed: -1 without an error.
    if (count == 0) {
        return -1;
    }
    if (count != 1) {
        error = "handed " + std::to_string(count) + " sockets; the site listens on exactly one";
        return -1;
    }
    struct stat info {};
    int type = 0;
    int listening = 0;
    // fstat confirms a socket before getsockopt is asked about it.
    if (fstat(firstFd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        error = "descriptor " + std::to_string(firstFd) + " is not a socket";
        return -1;
    }
    // SO_ACCEPTCONN is nonzero only after listen(), so a datagram socket, or a stream socket that
    // is bound but not listening, is refused.
    if (!IntOption(firstFd, SO_TYPE, type) || type != SOCK_STREAM ||
        !IntOption(firstFd, SO_ACCEPTCONN, listening) || listening == 0) {
        error = "descriptor " + std::to_string(firstFd) + " is not a listening stream socket";
        return -1;
    }
    // SocketPort gives -1 for any family but IPv4 and IPv6, so a listening Unix-domain socket
    // stops here.
    if (SocketPort(firstFd) < 0) {
        error = "descriptor " + std::to_string(firstFd) + " is not a TCP socket";
        return -1;
    }
    // Closed on exec, so programs this process starts do not hold the listening socket.
    fcntl(firstFd, F_SETFD, FD_CLOEXEC);
    return firstFd;
}

int InheritedListenSocket(std::string& error) {
    int fd = InheritedListenSocketFrom(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"),
                                       getpid(), ActivationFirstFd, error);
    // Removed whatever the outcome, including on refusal or when the variables named another pid.
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    return fd;
}

int SocketPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    // Fails for a descriptor that is not a socket, giving -1.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET) {
        // The port is kept in network byte order: the bytes 0x1F 0x90 become 8080.
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return -1;
}

int WaitForStopOrIdle(const sigset_t& signals, const SiteIdleClock* idle) {
    for (;;) {
        if (idle == nullptr) {
            int number = 0;
            // Without a clock this blocks until a signal comes; a failed sigwait just waits again.
            if (sigwait(&signals, &number) == 0) {
                return number;
            }
            continue;
        }
        // Checked before each pause, so a clock already expired returns 0 without waiting.
        if (idle->Expired(SiteIdleClock::Clock::now())) {
            return 0;
        }
        // Looked at again every second: a connection that closes moves the deadline on.
        timespec pause{1, 0};
        // -1 comes back after the second has passed or on EINTR; either way the loop checks the
        // clock again. Signal numbers are positive.
        int number = sigtimedwait(&signals, nullptr, &pause);
        if (number > 0) {
            return number;
        }
    }
}
