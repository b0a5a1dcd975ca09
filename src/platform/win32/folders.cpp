// The shell's special folders and the temporary-files folder, as the system reports them. A
// folder whose name has a character GBK lacks counts as none: "?" in its place names no folder.
#include <shlobj.h>
#include <windows.h>

#include "platform/folders.h"
#include "platform/win32/gbk_bytes.h"

Text PlatformSpecialFolder(int csidl) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) {
        return Text();
    }
    wchar_t buffer[MAX_PATH + 1] = {};
    const bool got = SHGetPathFromIDListW(list, buffer) != FALSE;
    CoTaskMemFree(list);
    Text path;
    if (!got || !WideToGbk(buffer, &path)) {
        return Text();
    }
    // A drive's root is the one folder the shell reports with its backslash.
    if (path.size() > 3 && path.back() == '\\') {
        path.pop_back();
    }
    return path;
}

// The cap counts the path's GBK bytes; a path that does not fit is the empty text, as Windows
// leaves a buffer unwritten when the path does not fit.
Text PlatformTempPath(std::size_t bufferSize) {
    if (bufferSize == 0 || bufferSize > 32767) {
        return Text();
    }
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size()) {
        return Text();
    }
    buffer.resize(length);
    Text path;
    if (!WideToGbk(buffer, &path) || path.size() >= bufferSize) {
        return Text();
    }
    return path;
}
