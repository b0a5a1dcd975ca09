// Starting the weather site on Windows: weather-site.exe from the program's own folder, with no
// console window and outside the program's job of work, so that it outlives the program and
// ends when idle.
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "platform/local_site.h"

namespace {

constexpr const wchar_t* kIdleExitSeconds = L"600";
constexpr auto kStartWait = std::chrono::seconds(5);

// Whether something accepts a connection at the site's address within a short while.
bool Answers(const LoopbackSite& site) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(site.port));
    bool answered = false;
    u_long nonBlocking = 1;
    if (inet_pton(AF_INET, site.host.c_str(), &address.sin_addr) == 1 &&
        ioctlsocket(s, FIONBIO, &nonBlocking) == 0) {
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            answered = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval limit{0, 500 * 1000};
            answered = select(0, nullptr, &writable, &failed, &limit) > 0 &&
                       FD_ISSET(s, &writable) && !FD_ISSET(s, &failed);
        }
    }
    closesocket(s);
    return answered;
}

// weather-site.exe in the program's folder, if it is there.
std::wstring SiteProgram() {
    std::wstring module(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, module.data(), DWORD(module.size()));
    if (length == 0 || length >= module.size()) {
        return {};
    }
    module.resize(length);
    const std::size_t slash = module.find_last_of(L"\\/");
    const std::wstring program =
        (slash == std::wstring::npos ? std::wstring() : module.substr(0, slash + 1)) +
        L"weather-site.exe";
    const DWORD attributes = GetFileAttributesW(program.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return program;
}

std::wstring Environment(const wchar_t* name) {
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

bool PlatformEnsureLocalSite(std::string_view siteBase) {
    const std::optional<LoopbackSite> site = LoopbackSiteOf(siteBase);
    if (!site) {
        return false;  // a site elsewhere: nothing of ours to start
    }
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        return false;
    }
    bool answers = Answers(*site);
    const std::wstring program = answers ? std::wstring() : SiteProgram();
    if (!answers && !program.empty() && Environment(L"LANCHUAN_SITE_START") != L"off") {
        // The host is a dotted address and the options are the test's own: nothing to quote.
        std::wstring command = L"\"" + program + L"\" --bind " + Widen(site->host) + L" --port " +
                               std::to_wstring(site->port) + L" --source auto --idle-exit " +
                               kIdleExitSeconds;
        const std::wstring extra = Environment(L"LANCHUAN_SITE_OPTIONS");
        if (!extra.empty()) {
            command += L" " + extra;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // No console window, no handles of ours, and its own process group so that a Ctrl+C to
        // a console the program was started from does not reach it.
        if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                           CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB,
                           nullptr, nullptr, &startup, &started) ||
            CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                           CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                           &started)) {
            CloseHandle(started.hThread);
            // A site that could not start (another program's site took the port first) ends at
            // once: stop waiting then, and use whatever answers.
            const auto deadline = std::chrono::steady_clock::now() + kStartWait;
            while (!answers && std::chrono::steady_clock::now() < deadline) {
                answers = Answers(*site);
                if (!answers && WaitForSingleObject(started.hProcess, 20) == WAIT_OBJECT_0) {
                    answers = Answers(*site);
                    break;
                }
            }
            CloseHandle(started.hProcess);
        }
    }
    WSACleanup();
    return answers;
}
