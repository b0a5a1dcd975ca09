// The site's cpp-httplib server: a keep-alive loop of our own over Connection, per-client
// limits, and serving a socket handed over by the service manager. Private to the server's files.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>

#include "site_connection.h"
#include "site_idle.h"
#include "site_os.h"
#include "site_workers.h"

class PageServer : public httplib::Server {
  public:
    PageServer(const std::atomic<bool>& stopping, int perClient, int requestDeadlineMs,
               SiteIdleClock* idle)
        : stopping_(stopping),
          clients_(perClient),
          requestDeadlineMs_(requestDeadlineMs),
          idle_(idle) {}

    // cpp-httplib 0.11 has no call to serve a socket made elsewhere; its own is this member.
    void Adopt(int fd) { svr_sock_ = fd; }
    // Ends the accept loop of an adopted socket without the library's shutdown(), which would
    // stop the socket for the service manager too, which keeps it for the next start.
    void Release() { svr_sock_ = INVALID_SOCKET; }

    void WidenBacklog() {
        socket_t fd = svr_sock_;
        if (fd != INVALID_SOCKET) {
            ::WidenBacklog(fd, ListenBacklog);
        }
    }

  private:
    // Keep-alive loop in the manner of the library's, over our own stream; then, while the
    // client has connections parked behind its share, the next of them in the same worker.
    bool process_and_close_socket(socket_t sock) override {
        SiteIdleClock::Busy busy(idle_);
        ClientTable::Slot slot;
        int port = 0;
        AddressOf(sock, true, slot.client, port);
        slot.fd = sock;
        switch (clients_.Join(slot)) {
            case ClientTable::Entry::Parked:
                return true;
            case ClientTable::Entry::Refused:
                ShutdownSocket(sock);
                CloseSocket(sock);
                return false;
            case ClientTable::Entry::Joined:
                break;
        }
        bool ok = true;
        for (;;) {
            ok = Serve(slot);
            socket_t done = slot.fd;
            bool more = clients_.LeaveOrTakeParked(slot);
            ShutdownSocket(done);
            CloseSocket(done);
            if (!more) {
                return ok;
            }
        }
    }

    bool Serve(ClientTable::Slot& slot) {
        SetNoDelay(slot.fd);
        Connection connection(slot.fd, static_cast<int>(read_timeout_sec_ * 1000),
                              static_cast<int>(write_timeout_sec_ * 1000), requestDeadlineMs_,
                              stopping_);
        currentConnection = &connection;
        bool ok = true;
        for (std::size_t count = keep_alive_max_count_; count > 0; --count) {
            clients_.SetIdle(slot, true);
            if (!WaitForRequest(connection, slot)) {
                break;
            }
            clients_.SetIdle(slot, false);
            connection.StartRequest();
            // A connection kept open while others of the client wait would hold their worker:
            // this answer says Connection: close instead.
            bool last = count == 1 || clients_.HasParked(slot);
            bool closed = false;
            ok = process_request(connection, last, closed, nullptr);
            if (!ok || closed || last || connection.close || connection.overLimit) {
                break;
            }
        }
        currentConnection = nullptr;
        return ok;
    }

    // False when the keep-alive wait ends, the site stops, or a parked connection of the client
    // should have this worker.
    bool WaitForRequest(const Connection& connection, const ClientTable::Slot& slot) {
        if (connection.HasBuffered()) {
            return true;
        }
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (svr_sock_ != INVALID_SOCKET && !stopping_) {
            if (WaitSocket(connection.socket(), SocketWait::Readable, 100)) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline || clients_.ShouldYield(slot)) {
                return false;
            }
        }
        return false;
    }

    const std::atomic<bool>& stopping_;
    ClientTable clients_;
    const int requestDeadlineMs_;
    SiteIdleClock* idle_;
};
