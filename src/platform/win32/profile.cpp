// INI profile files through the project's own INI format (common/ini_profile.cpp), as on Linux:
// the private-profile A calls would read and write the GBK bytes in the system's code page, which
// changes them under 65001, and cannot be told which code page a file is in.
#include <windows.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/common/ini_format.h"
#include "platform/common/ini_profile.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/win32/gbk_bytes.h"

namespace {

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadWholeFile(const std::wstring& path, std::string* content) {
    content->clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing
                                                                              : ReadResult::kFailed;
    }
    bool ok = true;
    char chunk[1 << 16];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        content->append(chunk, got);
    }
    CloseHandle(file);
    return ok ? ReadResult::kRead : ReadResult::kFailed;
}

// Read-modify-write of one file at a time, so that two threads that write different keys of
// the same file keep both.
std::mutex& WriteLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

}  // namespace

// A relative path would name a file in the Windows folder: only drive paths are read.
Text ProfileReadString(const Text& path, const Text& section, const Text& key,
                       const Text& defaultValue, std::size_t bufferSize) {
    if (bufferSize == 0) {
        return Text();
    }
    std::optional<Text> value;
    std::wstring wide;
    std::string content;
    if (DiskPathWide(path, &wide) && path.back() != '\\' &&
        ReadWholeFile(wide, &content) == ReadResult::kRead) {
        value = ProfileValueIn(content, section, key);
    }
    return ProfileAnswer(value, defaultValue, bufferSize);
}

// A write that could not be read back (a line break in a value, "=" in a key) is refused before
// anything is written; the file is replaced whole (PlatformCreateFileAlways), which also refuses
// a read-only file, as the system's own call does.
bool ProfileWriteString(const Text& path, const Text& section, const Text& key, const Text& value) {
    std::wstring wide;
    if (!IniNamesWritable(section, key, value) || !DiskPathWide(path, &wide) ||
        path.back() == '\\') {
        return false;
    }
    std::lock_guard<std::mutex> hold(WriteLock());
    std::string content;
    if (ReadWholeFile(wide, &content) == ReadResult::kFailed) {
        return false;
    }
    std::optional<std::string> edited = ProfileEdited(content, section, key, value);
    return edited && PlatformCreateFileAlways(path, Bytes(edited->begin(), edited->end()));
}
