// The site's sockets over POSIX calls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "site_os.h"

bool SocketsReady() {
    // POSIX sockets need no start-up step, so this is always true.
    return true;
}

bool WaitSocket(int fd, SocketWait what, int timeoutMs) {
    short events = what == SocketWait::Readable ? POLLIN : POLLOUT;
    pollfd p{fd, events, 0};
    int r;
    do {
        // EINTR restarts poll with the full timeout again.
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    // Hang-up and error count as ready, so a waiter on a dead socket wakes and learns why from its
    // next read or write. A timeout or a poll failure gives false.
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

bool PeerGone(int fd) {
    // POLLRDHUP, a Linux flag, reports that the peer closed its writing side; the zero timeout
    // only looks and never blocks.
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                 : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // On failure ip and port keep their earlier values. For a family other than IPv4 or IPv6, ip
    // becomes empty and port is untouched.
    if (r != 0) {
        return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

long ReceiveSome(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = recv(fd, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    // 0 means the peer closed in order; -1 leaves errno set.
    return n;
}

long SendSome(int fd, const char* data, std::size_t size) {
    ssize_t n;
    do {
        // MSG_NOSIGNAL makes a closed peer give -1 with EPIPE instead of raising SIGPIPE.
        n = send(fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void ShutdownSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd) {
    ::close(fd);
}

void SetNoDelay(int fd) {
    int one = 1;
    // Turns Nagle's algorithm off, so small writes go out without waiting for acknowledgements.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

void SetListenOptions(int fd) {
    // Only SO_REUSEADDR: SO_REUSEPORT would let a second site share the port unnoticed.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void WidenBacklog(int fd, int backlog) {
    ::listen(fd, backlog);
}

void ResetConnection(int fd) {
    // The send queue is checked up to 100 times 10 ms apart, about one second, so written data
    // leaves before the reset. A failed ioctl ends the wait early.
    for (int i = 0; i < 100; ++i) {
        int unsent = 0;
        if (ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Disconnecting a TCP socket (AF_UNSPEC) sends RST on Linux and leaves the descriptor for
    // the connection loop to close.
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    connect(fd, &unspec, sizeof(unspec));
}
