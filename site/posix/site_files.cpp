// The cache's files on POSIX: created with O_EXCL|O_NOFOLLOW, read only when regular.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "site_os.h"

bool ReplaceFile(const std::filesystem::path& path, const std::string& text, std::string& error) {
    // Names unique within the process; one left by a process that died with our id is passed
    // over, never opened.
    static std::atomic<unsigned> serial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path.string() + ".tmp" + std::to_string(getpid()) + "-" +
                    std::to_string(serial.fetch_add(1));
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = "cannot write " + temporary + ": " +
                    (n < 0 ? std::strerror(errno) : "nothing written");
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path.string() + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& text,
                         std::string& error) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Also when the folder itself is gone or is not one: the writes say that, once.
        if (errno == ENOENT || errno == ENOTDIR) {
            return FileRead::Missing;
        }
        error = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return FileRead::Refused;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        close(fd);
        return FileRead::Refused;
    }
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        error = "larger than " + std::to_string(limit) + " bytes";
        close(fd);
        return FileRead::Refused;
    }
    // The size again while reading: the file may grow after fstat.
    text.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return FileRead::Refused;
        }
        if (n == 0) {
            break;
        }
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            close(fd);
            return FileRead::Refused;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return FileRead::Ok;
}
