// One copy of the program per drive root: a lock held for the process's life, and a socket beside
// it through which a second copy asks the first to show its window.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/drives.h"
#include "platform/linux/drive_map.h"
#include "platform/linux/ui_internal.h"

namespace {

gboolean OnKnock(GSocketService*, GSocketConnection*, GObject*, gpointer) {
    MainWindowRecord* window = CurrentMainWindow();
    if (window != nullptr && window->native->widget != nullptr) {
        gtk_window_present(GTK_WINDOW(window->native->widget));
    }
    return FALSE;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) {
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

// Asks the running copy to show its window; it may still be starting, so it gets a moment to
// open its socket.
void KnockOnRunningCopy(const std::string& socketPath) {
    sockaddr_un address;
    if (!SocketAddress(socketPath, &address)) {
        return;
    }
    for (int tries = 0; tries < 40; ++tries) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return;
        }
        const bool reached =
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            write(fd, "1", 1) == 1;
        close(fd);
        if (reached) {
            return;
        }
        usleep(50 * 1000);
    }
}

}  // namespace

bool UiClaimSingleCopy() {
    // Mapping a path makes the drive root when it is missing.
    if (!MapWindowsPath("C:\\")) {
        return true;
    }
    const std::string root = PlatformDriveRoot();
    const std::string socketPath = root + "/lanchuan-weather.socket";
    // The kernel lets go of the lock when the process ends, however it ends.
    const int lock = open((root + "/lanchuan-weather.lock").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        return true;  // no way to tell: run, as before
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        KnockOnRunningCopy(socketPath);
        return false;
    }
    // The lock stays open for the process's life. A socket left by a copy that died is ours now.
    unlink(socketPath.c_str());
    GSocketAddress* address = g_unix_socket_address_new(socketPath.c_str());
    GSocketService* service = g_socket_service_new();
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr)) {
        g_signal_connect(service, "incoming", G_CALLBACK(OnKnock), nullptr);
        g_socket_service_start(service);
    }
    g_object_unref(address);
    return true;
}
