// The data root and the settings file path, tested by writing the notice file, and fallbacks.
#include "storage/storage.h"

namespace {

// The user's own folder for local program data (CSIDL_LOCAL_APPDATA): on a machine without a
// writable D:, Program Files and the system folder are closed to a standard user (and to an
// administrator without elevation), while this folder always takes the user's files.
constexpr int kLocalAppDataFolder = 28;

// Writes the notice into root (which ends with "\"), replacing any earlier one. The doubled
// backslash this makes is read as one by the platform.
bool WriteNotice(const Text& root) {
    return WriteFileBytes(TextConcat(root, "\\", NoticeFileName), TextToBytes(Text(NoticeText)));
}

// Whether a new file can be written into folder (ending with "\"): a probe file, removed again.
bool CanWriteInto(const Text& folder) {
    if (folder.empty()) {
        return false;
    }
    const Text probe = TextConcat(folder, "lanchuan-write-probe.tmp");
    if (!WriteFileBytes(probe, Bytes())) {
        return false;
    }
    DeleteFileAt(probe);
    return true;
}

}  // namespace

Text ResolveSettingsPath() {
    const Text root = "d:\\Varnel\\";
    CreateFolder(root);
    if (WriteNotice(root)) {
        return TextConcat(ResolveDataRoot(), "Rederizoza.p");
    }
    if (CanWriteInto(SpecialFolderPath(10))) {
        return FallbackSettingsPath();
    }
    const Text last = LastFallbackRoot();
    return last.empty() ? FallbackSettingsPath() : TextConcat(last, "Rederizoza.p");
}

Text ResolveDataRoot() {
    const Text root = "D:\\Varnel\\";
    CreateFolder(root);
    if (WriteNotice(root)) {
        return root;
    }
    const Text fallback = FallbackDataRoot();
    if (CanWriteInto(fallback)) {
        return fallback;
    }
    const Text last = LastFallbackRoot();
    return last.empty() ? fallback : last;
}

Text FallbackDataRoot() {
    const Text root = TextConcat(TextBefore(SpecialFolderPath(9), ":"), ":\\Program Files\\3d\\");
    const Text parent = TextConcat(TextBefore(SpecialFolderPath(9), ":"), ":\\Program Files\\");
    CreateFolder(parent);
    CreateFolder(root);
    return root;
}

Text FallbackSettingsPath() {
    return TextConcat(SpecialFolderPath(10), "Harbwell.txt");
}

// The folder is the program's own, as D:\Varnel\ is, so it gets the same notice.
Text LastFallbackRoot() {
    const Text local = SpecialFolderPath(kLocalAppDataFolder);
    if (local.empty()) {
        return Text();
    }
    const Text root = TextConcat(local, "Varnel\\");
    CreateFolder(root);
    WriteNotice(root);
    return root;
}
