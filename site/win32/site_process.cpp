// The site's process on Windows: its id and where its cache lives.
// Winsock (through site_os.h) must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "site.h"
#include "site_os.h"

int ProcessId() {
    return static_cast<int>(GetCurrentProcessId());
}

std::filesystem::path FilePath(const std::string& name) {
    int length =
        MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                            length);
    }
    return std::filesystem::path(wide);
}

// %LOCALAPPDATA%\lanchuan-weather-site, in the ANSI code page like every other file name the
// site is given (FilePath makes the path of it).
std::string DefaultCacheDir() {
    // Read wide and given in the ANSI code page: Wine's GetEnvironmentVariableA cuts a value
    // with double-byte characters short by one byte for each.
    wchar_t local[MAX_PATH * 2] = {};
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) {
        return std::string();
    }
    BOOL lossy = FALSE;
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, local, static_cast<int>(length),
                                   nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) {
        return std::string();  // a folder the code page cannot name
    }
    std::string path(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, local, static_cast<int>(length), path.data(),
                        size, nullptr, nullptr);
    return path + "\\lanchuan-weather-site";
}
