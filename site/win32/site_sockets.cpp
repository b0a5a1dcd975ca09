// The site's sockets over Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "site_os.h"

bool SocketsReady() {
    // Started once and never cleaned up: the site's sockets live as long as the process.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

bool WaitSocket(socket_t fd, SocketWait what, int timeoutMs) {
    // WSAPoll refuses POLLHUP and POLLERR among the events asked for, but reports them.
    WSAPOLLFD p{};
    p.fd = fd;
    p.events = what == SocketWait::Readable ? POLLRDNORM : POLLWRNORM;
    int r = WSAPoll(&p, 1, timeoutMs);
    return r > 0 && (p.revents & (p.events | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool PeerGone(socket_t fd) {
    // Windows has no POLLRDHUP: a readable socket whose peek finds no byte has been closed.
    WSAPOLLFD p{};
    p.fd = fd;
    p.events = POLLRDNORM;
    if (WSAPoll(&p, 1, 0) <= 0) {
        return false;
    }
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return true;
    }
    char byte;
    int n = recv(fd, &byte, 1, MSG_PEEK);
    return n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK);
}

void AddressOf(socket_t fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    int len = sizeof(addr);
    int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                 : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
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

long ReceiveSome(socket_t fd, char* buffer, std::size_t size) {
    int n = recv(fd, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long SendSome(socket_t fd, const char* data, std::size_t size) {
    // Winsock raises no signal on a closed peer; the send just fails.
    int n = send(fd, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

void ShutdownSocket(socket_t fd) {
    ::shutdown(fd, SD_BOTH);
}

void CloseSocket(socket_t fd) {
    closesocket(fd);
}

void SetNoDelay(socket_t fd) {
    BOOL one = TRUE;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
}

void SetListenOptions(socket_t fd) {
    // Windows' SO_REUSEADDR would let another program take the port from under the site;
    // exclusive use is what SO_REUSEADDR alone gives on Linux.
    BOOL yes = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof(yes));
}

void WidenBacklog(socket_t fd, int backlog) {
    ::listen(fd, backlog);
}

void ResetConnection(socket_t fd) {
    // Windows cannot tell how much is unsent; loopback delivers within this.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An abortive close: the connection loop's closesocket then sends RST instead of FIN.
    linger abortive{};
    abortive.l_onoff = 1;
    abortive.l_linger = 0;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof(abortive));
}

int SocketPort(socket_t fd) {
    sockaddr_storage address{};
    int length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return -1;
}

int InheritedListenSocket(std::string& error) {
    // Windows has no socket activation: the site always binds its own.
    error.clear();
    return -1;
}
