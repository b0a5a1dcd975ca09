// The data root and settings path on a writable, a missing and a blocked drive D:.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/fresh_drive_root.h"
#include "storage/storage.h"

namespace fs = std::filesystem;

namespace {

// The notice file's exact expected contents as raw bytes, ending in CR LF. It is compared byte for
// byte, so any change to the notice text must change this constant too.
const std::string kNoticeBytes =
    "\xb1\xbe\xc4\xbf\xc2\xbc\xce\xaa\xca\xfd\xbe\xdd\xb1\xa3\xb4\xe6\xc4\xbf\xc2\xbc,"
    "\xd3\xc3\xbb\xa7\xc7\xeb\xce\xf0\xca\xd6\xb6\xaf\xd0\xde\xb8\xc4\xbb\xf2\xc9\xbe\xb3\xfd"
    "\xb1\xbe\xc4\xbf\xc2\xbc\xcf\xc2\xc8\xce\xba\xce\xce\xc4\xbc\xfe,"
    "\xd2\xd4\xc3\xe2\xcf\xe0\xd3\xa6\xb5\xc4\xc8\xed\xbc\xfe\xd4\xcb\xd0\xd0\xb3\xf6\xb4\xed\r\n";

}  // namespace

// Builds on FreshDriveRoot, where each drive letter is a folder under Root(); D: is Root()/"d" and
// C: is Root()/"c".
class DataPaths : public FreshDriveRoot {
  protected:
    fs::path DriveD() const { return Root() / "d"; }
    // NoticeOnDisk is the host path of the notice, and NoticeBytes reads the same file through the
    // program's D: path, so tests can check either view.
    fs::path NoticeOnDisk() const { return DriveD() / "Varnel" / Utf8(u8"用户注意.txt"); }
    std::string NoticeBytes() const { return DiskBytes("D:\\Varnel\\用户注意.txt"); }
    // When D: cannot hold the root, settings go to the system folder and data to C:\Program
    // Files\3d\. That folder is created and left empty: no notice is written there.
    void ExpectFallbacks() {
        EXPECT_EQ(ResolveSettingsPath(), "C:\\WINDOWS\\system32\\Harbwell.txt");
        EXPECT_EQ(ResolveDataRoot(), "C:\\Program Files\\3d\\");
        EXPECT_TRUE(fs::is_directory(Root() / "c" / "Program Files" / "3d"));
        EXPECT_TRUE(fs::is_empty(Root() / "c" / "Program Files" / "3d"));  // no notice there
    }
};

TEST_F(DataPaths, WritableDriveDHoldsRootNoticeAndSettings) {
    // Guards the constant itself, so a mis-edit of kNoticeBytes fails here rather than as a
    // confusing mismatch below.
    ASSERT_EQ(kNoticeBytes.size(), 84u);
    EXPECT_EQ(ResolveSettingsPath(), "D:\\Varnel\\Rederizoza.p");
    EXPECT_EQ(ResolveDataRoot(), "D:\\Varnel\\");
    EXPECT_EQ(NoticeBytes(), kNoticeBytes);
    // The program's own notice text must encode to the same bytes, which ties the constant to the
    // source.
    EXPECT_EQ(TextToBytes(Text(NoticeText)), kNoticeBytes);
    EXPECT_TRUE(fs::is_regular_file(NoticeOnDisk()));
    // With D: writable, nothing on C: is created.
    EXPECT_FALSE(fs::exists(Root() / "c" / "Program Files"));
}

// Either resolver rewrites the notice. A longer user edit is replaced completely, so the file is
// truncated and not just overwritten at the front, and a deleted notice is written again.
TEST_F(DataPaths, NoticeIsRewrittenAtEveryCall) {
    ASSERT_EQ(ResolveDataRoot(), "D:\\Varnel\\");
    PutDisk("D:\\Varnel\\用户注意.txt",
            "changed by the user, and longer than the notice " + std::string(100, 'x'));
    EXPECT_EQ(ResolveDataRoot(), "D:\\Varnel\\");
    EXPECT_EQ(NoticeBytes(), kNoticeBytes);
    fs::remove(NoticeOnDisk());
    EXPECT_EQ(ResolveSettingsPath(), "D:\\Varnel\\Rederizoza.p");
    EXPECT_EQ(NoticeBytes(), kNoticeBytes);
}

TEST_F(DataPaths, WithoutDriveDTheFallbacksAreUsed) {
    // This call makes the machine's folders, so that D: exists before the test removes it.
    ASSERT_FALSE(PlatformDiskPath("D:\\").empty());
    fs::remove_all(DriveD());
    ExpectFallbacks();
    // Resolving must not recreate a missing D:.
    EXPECT_FALSE(fs::exists(DriveD()));
}

// A plain file where the Varnel folder belongs makes D: unusable, and that file is left untouched.
TEST_F(DataPaths, FileNamedVarnelBlocksTheRoot) {
    ASSERT_FALSE(PlatformDiskPath("D:\\").empty());
    { std::ofstream(DriveD() / "Varnel") << "in the way"; }
    ExpectFallbacks();
    EXPECT_EQ(DiskBytes("D:\\Varnel"), "in the way");
}

// A D: that is itself a file counts as not writable.
TEST_F(DataPaths, DriveDThatIsAFileIsNotWritable) {
    ASSERT_FALSE(PlatformDiskPath("D:\\").empty());
    fs::remove_all(DriveD());
    { std::ofstream(DriveD()) << "not a drive"; }
    ExpectFallbacks();
}

// Existing contents of the fallback root survive FallbackDataRoot: it reuses the folder and does
// not clear it.
TEST_F(DataPaths, ExistingFallbackRootIsKept) {
    ASSERT_TRUE(CreateFolder("C:\\Program Files"));
    ASSERT_TRUE(CreateFolder("C:\\Program Files\\3d"));
    ASSERT_TRUE(WriteFileBytes("C:\\Program Files\\3d\\keep.txt", "keep"));
    fs::remove_all(DriveD());
    EXPECT_EQ(FallbackDataRoot(), "C:\\Program Files\\3d\\");
    EXPECT_EQ(DiskBytes("C:\\Program Files\\3d\\keep.txt"), "keep");
}

// Without a writable D:, a machine whose Program Files and system folder a standard user cannot
// write (every Windows since Vista) keeps data and settings in the user's local application data.
struct ClosedFallbackCase {
    const char* name;
    bool dataFallbackClosed;
    bool systemFolderClosed;
    // A leading '*' stands for kLocalRoot; the rest is appended to it.
    const char* settingsPath;
    const char* dataRoot;
};

constexpr const char* kLocalRoot =
    "C:\\Documents and Settings\\User\\Local Settings\\Application Data\\Varnel\\";

class ClosedFallbacks : public DataPaths, public testing::WithParamInterface<ClosedFallbackCase> {
  protected:
    // Root ignores permission bits, so a closed folder is one that cannot be made at all: a file
    // stands where it would be.
    void CloseDataFallback() {
        // The c folder is made first, since the file needs its parent to exist.
        fs::create_directories(Root() / "c");
        std::ofstream(Root() / "c" / "Program Files") << "in the way";
    }
    void CloseSystemFolder() {
        // The existing system32 folder is removed so that a file can take its place.
        fs::remove_all(Root() / "c" / "WINDOWS" / "system32");
        std::ofstream(Root() / "c" / "WINDOWS" / "system32") << "in the way";
    }
};

TEST_P(ClosedFallbacks, LocalApplicationDataTakesWhatCannotBeWritten) {
    const ClosedFallbackCase& c = GetParam();
    ASSERT_FALSE(PlatformDiskPath("D:\\").empty());  // makes the machine
    fs::remove_all(DriveD());
    if (c.dataFallbackClosed) {
        CloseDataFallback();
    }
    if (c.systemFolderClosed) {
        CloseSystemFolder();
    }
    const Text settings = ResolveSettingsPath();
    const Text root = ResolveDataRoot();
    // Adding the bool skips the star: "*Rederizoza.p" becomes kLocalRoot followed by Rederizoza.p.
    // Without a star, the whole path follows an empty Text.
    EXPECT_EQ(settings, TextConcat(c.settingsPath[0] == '*' ? Text(kLocalRoot) : Text(),
                                   c.settingsPath + (c.settingsPath[0] == '*')));
    EXPECT_EQ(root, c.dataRoot[0] == '*' ? Text(kLocalRoot) : Text(c.dataRoot));
    // Both can be used: the settings file takes a value, the data folder a file.
    EXPECT_TRUE(IniWrite(settings, "岚川天气助手", "位置", "3"));
    EXPECT_EQ(IniRead(settings, "岚川天气助手", "位置", ""), "3");
    EXPECT_TRUE(CreateFolder(TextConcat(root, "岚川天气助手")));
    EXPECT_TRUE(WriteFileBytes(TextConcat(root, "岚川天气助手\\city.dat"), "x"));
    // The last fallback is the program's own folder and holds the notice; the others get none.
    const bool local = root == kLocalRoot || settings.rfind(kLocalRoot, 0) == 0;
    // An empty result means the file does not exist, so in the non-local cases no notice may
    // appear under the local root.
    EXPECT_EQ(DiskBytes(TextConcat(kLocalRoot, NoticeFileName)), local ? kNoticeBytes : "");
    // Resolution leaves no file with this probe name in either fallback folder.
    EXPECT_FALSE(ExistsOnDisk("C:\\Program Files\\3d\\lanchuan-write-probe.tmp"));
    EXPECT_FALSE(ExistsOnDisk("C:\\WINDOWS\\system32\\lanchuan-write-probe.tmp"));
}

// "*" stands for the local application data root.
const ClosedFallbackCase closedFallbackCases[] = {
    {"BothClosed", true, true, "*Rederizoza.p", "*"},
    {"DataFallbackClosed", true, false, "C:\\WINDOWS\\system32\\Harbwell.txt", "*"},
    {"SystemFolderClosed", false, true, "*Rederizoza.p", "C:\\Program Files\\3d\\"},
};
// The name generator labels each instance with its case name instead of an index.
INSTANTIATE_TEST_SUITE_P(DataPaths, ClosedFallbacks, testing::ValuesIn(closedFallbackCases),
                         [](const testing::TestParamInfo<ClosedFallbackCase>& info) {
                             return std::string(info.param.name);
                         });

// Every folder returned for a known number ends in a backslash. Numbers 2 and 3 must be distinct
// folders that exist on the host, and an unknown number gives an empty Text.
TEST_F(DataPaths, SpecialFolders) {
    EXPECT_EQ(SpecialFolderPath(9), "C:\\WINDOWS\\");
    EXPECT_EQ(SpecialFolderPath(36), "C:\\WINDOWS\\");
    EXPECT_EQ(SpecialFolderPath(10), "C:\\WINDOWS\\system32\\");
    EXPECT_EQ(SpecialFolderPath(37), SpecialFolderPath(10));
    EXPECT_EQ(SpecialFolderPath(11), "C:\\WINDOWS\\Temp\\");
    EXPECT_EQ(TempFolderPath(), "C:\\WINDOWS\\Temp\\");
    EXPECT_EQ(SpecialFolderPath(3), SpecialFolderPath(0));
    EXPECT_EQ(SpecialFolderPath(2), SpecialFolderPath(6));
    EXPECT_NE(SpecialFolderPath(2), SpecialFolderPath(3));
    for (int number : {2, 3}) {
        const Text folder = SpecialFolderPath(number);
        ASSERT_FALSE(folder.empty()) << number;
        EXPECT_EQ(folder.back(), '\\') << number;
        EXPECT_TRUE(fs::is_directory(PlatformDiskPath(folder))) << number;
    }
    EXPECT_EQ(SpecialFolderPath(9999), "");
}

// A backslash is appended unless the last byte already is one, so an empty path becomes a single
// backslash.
TEST(WithTrailingBackslash, LooksAtTheLastByteOnly) {
    struct Case {
        Text path;
        Text result;
    };
    const Case cases[] = {
        {"C:\\Temp\\", "C:\\Temp\\"},
        {"C:\\Temp", "C:\\Temp\\"},
        {"", "\\"},
        {"\\", "\\"},
        {"C:\\岚川", "C:\\岚川\\"},
        // 0x81 0x5C is one character, but its last byte is a backslash.
        {"C:\\\x81\x5c", "C:\\\x81\x5c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithTrailingBackslash(c.path), c.result) << c.path;
    }
}
