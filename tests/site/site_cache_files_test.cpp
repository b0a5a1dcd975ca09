// The gateway and what POSIX lets anyone leave in its cache folder: a FIFO, links to a FIFO, to a
// forecast elsewhere and to a device are neither read nor followed, and do not hang the request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "gateway_fixture.h"

namespace {

TEST_F(GatewayTest, NoFifoLinkOrDeviceInTheCacheIsReadOrFollowed) {
    const Planted cases[] = {
        {"FIFO",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         false},
        {"link to a FIFO",
         [](const std::filesystem::path& file, const std::filesystem::path& outside) {
             ASSERT_EQ(mkfifo((outside / "fifo").c_str(), 0600), 0);
             std::filesystem::create_symlink(outside / "fifo", file);
         },
         false},
        {"link to a cached forecast",
         [](const std::filesystem::path& file, const std::filesystem::path& outside) {
             std::filesystem::create_symlink(outside / "entry.json", file);
         },
         false},
        {"link to a device",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             std::filesystem::create_symlink("/dev/zero", file);
         },
         false},
    };
    const std::filesystem::path fifos[] = {std::filesystem::path(dir) / "forecasts" / CacheName,
                                           dir + "-outside/fifo"};
    for (const Planted& c : cases) {
        ExpectPlanted(c, [&] {
            auto request = std::async(std::launch::async, [this] { return Get(); });
            if (request.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "the request hangs on the cache file";
                // A writer that comes and goes ends a read blocked on a FIFO.
                while (request.wait_for(std::chrono::milliseconds(50)) !=
                       std::future_status::ready) {
                    for (const std::filesystem::path& fifo : fifos) {
                        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                        if (fd >= 0) {
                            close(fd);
                        }
                    }
                }
            }
            return request.get();
        });
    }
}

}  // namespace
