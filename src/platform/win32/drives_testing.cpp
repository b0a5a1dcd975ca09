// A fresh drive D: for tests: emptied, but only where the test run says D: is its scratch drive.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/drives_testing.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace {

// Removes everything inside folder (which ends with a backslash), read-only entries included.
// Wide names: a Chinese name read through the A calls would be "?" outside code page 936.
void EmptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = folder + name;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            EmptyFolder(path + L"\\");
            RemoveDirectoryW(path.c_str());
        } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

}  // namespace

// Windows cannot give one process a drive of its own (and Wine ignores DefineDosDevice for file
// names), so the fresh machine is drive D: emptied. A drive that may hold a user's files is never
// emptied: only a run that set LANCHUAN_SCRATCH_DRIVE_D=1 (scripts/test-windows) gets one.
std::string PlatformUseFreshDriveRoot() {
    const char* scratch = std::getenv("LANCHUAN_SCRATCH_DRIVE_D");
    if (scratch == nullptr || std::string(scratch) != "1" ||
        GetDriveTypeW(L"D:\\") == DRIVE_NO_ROOT_DIR) {
        return std::string();
    }
    EmptyFolder(L"D:\\");
    const Text temp = PlatformTempPath(MAX_PATH + 1);
    if (temp.empty()) {
        return std::string();
    }
    static std::atomic<unsigned> counter{0};
    const std::string folder = temp + "lanchuan-drives-" + std::to_string(GetCurrentProcessId()) +
                               "-" + std::to_string(counter++);
    if (!PlatformCreateDirectory(folder)) {
        return std::string();
    }
    return folder;
}
