// INI profile files on disk: one value read, or one value written by an atomic file replace. What
// happens to the file's bytes (encodings, marks) is common/ini_profile.cpp's, shared with Windows.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/common/ini_format.h"
#include "platform/common/ini_profile.h"
#include "platform/linux/drive_map.h"
#include "platform/profile.h"

namespace {

constexpr char kTempPrefix[] = ".~ini-";

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadWholeFile(const RootedPlace& place, std::string* content, struct stat* info) {
    content->clear();
    Fd file(openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0) {
        return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    }
    if (fstat(file.fd, info) != 0 || !S_ISREG(info->st_mode)) {
        return ReadResult::kFailed;
    }
    // One byte more than the file, so the read that meets its end needs no growing copy.
    content->resize(static_cast<std::size_t>(info->st_size) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == content->size()) {
            content->resize(content->size() + 4096);  // the file may have grown
        }
        ssize_t got = read(file.fd, content->data() + filled, content->size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ReadResult::kFailed;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    content->resize(filled);
    return ReadResult::kRead;
}

// The temporary file of a writer that was killed half-way stays behind; a later write in that
// folder removes it. Every write of this process holds WriteLock, so a temporary file named
// with our own process id is also stale. A live process of another user counts as alive.
void RemoveStaleTempFiles(const RootedPlace& place) {
    Fd listing(openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* folder = listing.fd < 0 ? nullptr : fdopendir(listing.fd);
    if (folder == nullptr) {
        return;
    }
    listing.fd = -1;  // closedir closes it
    while (const dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, kTempPrefix, sizeof kTempPrefix - 1) != 0) {
            continue;
        }
        char* end = nullptr;
        long pid = std::strtol(name + sizeof kTempPrefix - 1, &end, 10);
        if (pid <= 0 || *end != '-' || end[1] < '0' || end[1] > '9') {
            continue;
        }
        bool dead = pid == getpid() || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (dead) {
            unlinkat(dirfd(folder), name, 0);
        }
    }
    closedir(folder);
}

// A temporary file beside the target, synced and renamed over it: readers and a crash see the
// old file or the new one, never a part.
// A new file gets the usual 0666 less the umask; a replaced one keeps its permissions.
bool ReplaceFile(const RootedPlace& place, const std::string& bytes, bool existed, mode_t mode) {
    static std::atomic<unsigned> serial{0};
    std::string temp = kTempPrefix + std::to_string(getpid()) + "-" + std::to_string(serial++);
    Fd file(openat(place.folder.get(), temp.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.fd < 0) {
        return false;
    }
    bool ok =
        WriteAll(file.fd, bytes) && (!existed || fchmod(file.fd, mode) == 0) && fsync(file.fd) == 0;
    ok = close(file.fd) == 0 && ok;
    file.fd = -1;
    if (ok &&
        renameat(place.folder.get(), temp.c_str(), place.folder.get(), place.name.c_str()) == 0) {
        return true;
    }
    unlinkat(place.folder.get(), temp.c_str(), 0);
    return false;
}

// Read-modify-write of one file at a time, so that two threads that write different keys of
// the same file keep both.
std::mutex& WriteLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

// Windows refuses to write a read-only file. Its read-only flag is no write bit at all here;
// a file this user may not write is refused as well, even though the folder would let a rename
// replace it.
bool MayWrite(const RootedPlace& place, const struct stat& info) {
    return (info.st_mode & 0222) != 0 &&
           faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

Text ProfileReadString(const Text& path, const Text& section, const Text& key,
                       const Text& defaultValue, std::size_t bufferSize) {
    if (bufferSize == 0) {
        return Text();
    }
    std::optional<Text> value;
    std::optional<std::string> disk = MapOnExistingDrive(path);
    // A settings file that is a link is read and written through to its target, as long as the
    // target lies inside the drive root.
    std::optional<RootedPlace> place;
    std::string content;
    struct stat info {};
    if (disk && disk->back() != '/' && (place = ResolveInRoot(*disk, true)) &&
        ReadWholeFile(*place, &content, &info) == ReadResult::kRead) {
        value = ProfileValueIn(content, section, key);
    }
    return ProfileAnswer(value, defaultValue, bufferSize);
}

bool ProfileWriteString(const Text& path, const Text& section, const Text& key, const Text& value) {
    if (!IniNamesWritable(section, key, value)) {
        return false;
    }
    std::optional<std::string> disk = MapOnExistingDrive(path);
    std::optional<RootedPlace> place;
    if (!disk || disk->back() == '/' || !(place = ResolveInRoot(*disk, true))) {
        return false;
    }
    std::lock_guard<std::mutex> hold(WriteLock());
    RemoveStaleTempFiles(*place);
    std::string content;
    struct stat info {};
    ReadResult read = ReadWholeFile(*place, &content, &info);
    if (read == ReadResult::kFailed || (read == ReadResult::kRead && !MayWrite(*place, info))) {
        return false;
    }
    std::optional<std::string> edited = ProfileEdited(content, section, key, value);
    return edited && ReplaceFile(*place, *edited, read == ReadResult::kRead, info.st_mode & 07777);
}
