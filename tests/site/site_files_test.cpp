// The site's cache files on POSIX, in a temporary folder: a replacement that fails at any step
// (creating, writing, cut short, renaming) leaves no temporary file and the old file as it was,
// and a link where the file should be is replaced, never written through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "site_os.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SiteFiles : public testing::Test {
  protected:
    void SetUp() override {
        folder = testing::TempDir() + "site_files_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        target = folder / "entry.json";
        std::ofstream(target, std::ios::binary) << "old";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::filesystem::path target;
};

// The file size limit makes the kernel refuse or cut the writes: at 0 the first write fails, at
// 100 bytes the first is cut short and the next fails. Run in a child so the limit stays there.
TEST_F(SiteFiles, AFailedOrShortWriteLeavesNoTemporaryFile) {
    const std::string text(8192, 'x');
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
        SCOPED_TRACE(limit);
        pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit cap{limit, limit};
            setrlimit(RLIMIT_FSIZE, &cap);
            std::string error;
            bool replaced = ReplaceFile(target, text, error);
            _exit(replaced ? 1 : error.find("cannot write") == 0 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(Names(folder), std::vector<std::string>{"entry.json"});
        EXPECT_EQ(ReadText(target), "old");
    }
}

TEST_F(SiteFiles, AFailedRenameLeavesNoTemporaryFile) {
    // A folder with something in it cannot be renamed over.
    std::filesystem::remove(target);
    std::filesystem::create_directory(target);
    std::ofstream(target / "inside", std::ios::binary) << "kept";
    std::string error;
    EXPECT_FALSE(ReplaceFile(target, "new", error));
    EXPECT_EQ(error.find("cannot rename"), 0u) << error;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"entry.json"});
    EXPECT_EQ(ReadText(target / "inside"), "kept");
}

TEST_F(SiteFiles, AMissingFolderIsAnErrorAndNothingIsMade) {
    std::string error;
    EXPECT_FALSE(ReplaceFile(folder / "gone" / "entry.json", "new", error));
    EXPECT_EQ(error.find("cannot create"), 0u) << error;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"entry.json"});
}

TEST_F(SiteFiles, ALinkAtTheFileIsReplacedNotWrittenThrough) {
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::ofstream(elsewhere, std::ios::binary) << "theirs";
    std::filesystem::remove(target);
    std::filesystem::create_symlink(elsewhere, target);
    std::string error;
    ASSERT_TRUE(ReplaceFile(target, "new", error)) << error;
    EXPECT_EQ(ReadText(elsewhere), "theirs");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"elsewhere", "entry.json"}));
}

}  // namespace
