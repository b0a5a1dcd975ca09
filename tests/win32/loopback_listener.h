// The listening socket of the Windows tests' own loopback servers.
#pragma once

#include <winsock2.h>

// Starts Winsock and listens on a free port of 127.0.0.1; *port stays 0 when that failed. The
// caller closes the socket and calls WSACleanup.
inline SOCKET ListenOnLoopback(int* port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    *port = 0;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, 16) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        *port = ntohs(address.sin_port);
    }
    return listener;
}
