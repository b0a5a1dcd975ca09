// What the site needs of the operating system: its sockets, stopping, the cache folder and the
// handed listening socket. One implementation per system (posix/, win32/), chosen by CMake; the
// rest of site/ calls only these.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <filesystem>
#include <string>

class SiteIdleClock;

// Once per process, before the first socket (Winsock needs starting; POSIX nothing).
bool SocketsReady();

enum class SocketWait { Readable, Writable };
// True once the socket is ready, or has failed or been hung up on; false after timeoutMs.
bool WaitSocket(socket_t fd, SocketWait what, int timeoutMs);
// True once the peer has closed its side or the socket failed.
bool PeerGone(socket_t fd);
// The address and port of the socket's own end, or of its peer's.
void AddressOf(socket_t fd, bool peer, std::string& ip, int& port);
// recv and send, retried when interrupted; a send to a closed peer is an error, never a signal.
long ReceiveSome(socket_t fd, char* buffer, std::size_t size);
long SendSome(socket_t fd, const char* data, std::size_t size);
void ShutdownSocket(socket_t fd);
void CloseSocket(socket_t fd);
void SetNoDelay(socket_t fd);
// Before bind: one site per port, never two sharing it unnoticed.
void SetListenOptions(socket_t fd);
void WidenBacklog(socket_t fd, int backlog);
// Aborts the connection with a reset once what was sent has reached the peer; the connection
// loop still closes the socket.
void ResetConnection(socket_t fd);
// The TCP port the socket is bound to; -1 when it has none.
int SocketPort(socket_t fd);

// The listening socket a service manager handed this process: -1 with error empty when none
// was (always so on Windows), -1 with error set when the handover cannot be used.
int InheritedListenSocket(std::string& error);

// Makes the stop requests (POSIX: SIGINT, SIGTERM; Windows: Ctrl+C, Ctrl+Break, the console
// closing, log-off, shut-down) wait for WaitForStop. Called before any thread starts.
void ArmStopRequests();
// Waits for a stop request and names it; "idle" once idle has expired (never without a clock).
std::string WaitForStop(const SiteIdleClock* idle);
// Told once the site has stopped after WaitForStop returned, so that a console closing can
// wait for the cleanup (Windows ends the process when its handler returns).
void StopFinished();

int ProcessId();
// A file name as the command line and the environment give it (bytes on POSIX, the ANSI code
// page on Windows) as a path: libstdc++ on Windows would read the narrow text byte by byte.
std::filesystem::path FilePath(const std::string& name);

// The cache's files. A reader of the folder never sees half a file: the text goes to a new file
// beside the target, made exclusively (never through a link someone left there), then renamed
// over the target; the new file is removed on any failure. False with error set when it fails.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text, std::string& error);
enum class FileRead {
    Ok,
    Missing,  // nothing by that name, or no folder where the name's folder should be
    Refused,  // a link, FIFO, device, folder or anything but a regular file; bigger than limit;
              // or unreadable (error says which)
};
// The whole of a regular file of at most `limit` bytes, without waiting on what is not one.
FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& text,
                         std::string& error);
