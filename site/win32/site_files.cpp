// The cache's files on Windows: created with CREATE_NEW, never through a reparse point, read only
// when they are plain files on disk.
// Winsock (through site_os.h) must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "site_os.h"

namespace {

// Builds "what path: error N" from GetLastError, so callers call it right after the failing call
// and before CloseHandle or DeleteFileW can change the last error.
std::string Failure(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": error " + std::to_string(GetLastError());
}

}  // namespace

// Writes text to a fresh temporary file beside path and only then renames it over path, so path is
// touched only by the final MoveFileExW; on any failure the temporary is deleted, error is set and
// false returned.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text, std::string& error) {
    // Shared by every call and thread in the process; with the process id it gives names such as
    // "cache.json.tmp4120-7", so two writers never pick the same name.
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // At most 100 names are tried: only ERROR_FILE_EXISTS moves on to the next serial, and any
    // other error ends the loop at once.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = path;
        temporary += L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(serial.fetch_add(1));
        // CREATE_NEW fails on anything already there, a reparse point included.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = Failure("cannot create", temporary);
        return false;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // Slices of at most 1 MiB keep the count within a DWORD; a short write moves data on by
        // written and loops, and a zero write counts as failure so the loop cannot spin forever.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            error = Failure("cannot write", temporary);
            CloseHandle(file);
            DeleteFileW(temporary.c_str());
            return false;
        }
        data += written;
        left -= written;
    }
    // A failed close also counts as a failed write, and the temporary is dropped rather than
    // renamed.
    if (!CloseHandle(file)) {
        error = Failure("cannot write", temporary);
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = Failure("cannot rename", temporary);
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

// Missing is returned only for a file or folder that is not found; any other problem gives Refused
// with error set, and text holds the whole file only on Ok.
FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& text,
                         std::string& error) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; with OPEN_REPARSE_POINT a link
    // opens as itself and is refused below.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return FileRead::Missing;
        }
        error = "error " + std::to_string(code);
        return FileRead::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Refuses anything that is not a disk file, such as pipes and consoles, as well as
    // directories, reparse points and devices.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        error = "not a regular file";
        CloseHandle(file);
        return FileRead::Refused;
    }
    // Joins the two 32-bit halves: a high part of 1 with a low part of 0 gives 4 GiB.
    unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > limit) {
        error = "larger than " + std::to_string(limit) + " bytes";
        CloseHandle(file);
        return FileRead::Refused;
    }
    text.clear();
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) {
            error = "error " + std::to_string(GetLastError());
            CloseHandle(file);
            return FileRead::Refused;
        }
        if (got == 0) {
            break;
        }
        // Checked again while reading, because other handles may write to the file after its size
        // was taken; FILE_SHARE_WRITE allows this.
        if (text.size() + got > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            CloseHandle(file);
            return FileRead::Refused;
        }
        text.append(buffer, got);
    }
    CloseHandle(file);
    return FileRead::Ok;
}
