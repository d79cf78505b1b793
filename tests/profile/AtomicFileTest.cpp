// Refused writes change nothing; accepted ones keep the file's identity
// (permission bits, owner, symbolic link) and never lose a concurrent update.
#include "platform/profile/PrivateProfile.h"
#include "tests/profile/ScratchFolder.h"

#ifdef _WIN32
#include <windows.h>
// Names of the system's own profile functions, which these tests do not call.
#undef ReadPrivateProfileString
#undef WritePrivateProfileString
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/profile/FifoPeer.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <thread>

namespace quorvel {
namespace {

// Existing content with CRLF line ends; refused writes must leave these bytes exactly as they
// were.
const std::string kBefore = "[con]\r\nhttpurl=http://desk/\r\n";

// Tries to change the one key and passes only if EProfileError is thrown with both the path and
// the expected reason in its message.
void ExpectRefused(const std::string& path, const std::string& reason) {
    try {
        WritePrivateProfileString(u"con", u"httpurl", u"changed", path);
        ADD_FAILURE() << "not refused";
    } catch (const EProfileError& error) {
        std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

#ifndef _WIN32
mode_t Mode(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // Masks off the file-type bits, leaving permission, set-id and sticky bits, so a 0444 file
    // compares as 0444.
    return status.st_mode & 07777;
}

// Read-only goes by the permission bits, so these hold for root too.
TEST(AtomicFile, ReadOnlyFileRefused) {
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    chmod(folder.Path("SetConfig.ini").c_str(), 0444);
    ExpectRefused(folder.Path("SetConfig.ini"), "read-only");
    EXPECT_EQ(folder.Read("SetConfig.ini"), kBefore);
    EXPECT_EQ(Mode(folder.Path("SetConfig.ini")), 0444u);
    // One entry means no temporary file was left behind.
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(AtomicFile, ReadOnlyFolderRefusesNewAndExistingFiles) {
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    // With the folder not writable no temporary file can be made beside the target, so even a file
    // that does not yet exist is refused.
    chmod(folder.Folder().c_str(), 0555);
    ExpectRefused(folder.Path("SetConfig.ini"), "read-only");
    ExpectRefused(folder.Path("New.ini"), "read-only");
    EXPECT_EQ(folder.Read("SetConfig.ini"), kBefore);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(AtomicFile, MissingFolderRefused) {
    test::TScratchFolder folder;
    // The reason carries the system's own text for the missing parent folder.
    ExpectRefused(folder.Path("gone/SetConfig.ini"), "No such file");
}
#endif

#ifndef _WIN32
// Clears the immutable attribute again whatever the test's outcome.
class TImmutable {
public:
    explicit TImmutable(std::string path) : FPath(std::move(path)) {
        // Needs privilege and a file system that supports the attribute; its error output is
        // dropped and only success is recorded.
        FSet = std::system(("chattr +i '" + FPath + "' 2>/dev/null").c_str()) == 0;
    }
    ~TImmutable() {
        // Clears only what it set, so a skipped test runs no second command.
        if (FSet) std::system(("chattr -i '" + FPath + "'").c_str());
    }
    bool IsSet() const { return FSet; }

private:
    std::string FPath;
    bool FSet;
};

TEST(AtomicFile, ImmutableFileRefused) {
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    TImmutable immutable(folder.Path("SetConfig.ini"));
    // Without the attribute the write would simply succeed, so the test is skipped rather than
    // failed.
    if (!immutable.IsSet()) GTEST_SKIP() << "chattr +i does not work here";
    // Unlike the read-only case, the permission bits here allow writing, so the reason differs.
    ExpectRefused(folder.Path("SetConfig.ini"), "not writable");
    EXPECT_EQ(folder.Read("SetConfig.ini"), kBefore);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(AtomicFile, KeepsPermissionBits) {
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    // A mode chosen so that a replacement file created with default bits would differ from it.
    chmod(folder.Path("SetConfig.ini").c_str(), 0604);
    WritePrivateProfileString(u"con", u"httpurl", u"changed", folder.Path("SetConfig.ini"));
    EXPECT_EQ(Mode(folder.Path("SetConfig.ini")), 0604u);
}

TEST(AtomicFile, NewFileGetsWhatTheUmaskLeaves) {
    test::TScratchFolder folder;
    // 0640 is what umask 027 leaves of read-write for everyone: 0666 & ~027 = 0640.
    mode_t previous = umask(027);
    WritePrivateProfileString(u"con", u"httpurl", u"x", folder.Path("SetConfig.ini"));
    umask(previous);
    EXPECT_EQ(Mode(folder.Path("SetConfig.ini")), 0640u);
}

TEST(AtomicFile, KeepsTheOwnerWhenRootWrites) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    // Ids other than root's own, so a replacement file created by root would show root as owner
    // unless they are carried over.
    ASSERT_EQ(chown(folder.Path("SetConfig.ini").c_str(), 4242, 4343), 0);
    WritePrivateProfileString(u"con", u"httpurl", u"changed", folder.Path("SetConfig.ini"));
    struct stat status {};
    ASSERT_EQ(stat(folder.Path("SetConfig.ini").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
}

TEST(AtomicFile, SymbolicLinkStaysAndItsTargetChanges) {
    test::TScratchFolder folder;
    std::filesystem::create_directory(folder.Path("shared"));
    folder.Write("shared/desk.ini", kBefore);
    // A relative link, resolved from the folder holding it; the write must go through it rather
    // than replace the link with a file.
    std::filesystem::create_symlink("shared/desk.ini", folder.Path("SetConfig.ini"));
    WritePrivateProfileString(u"con", u"httpurl", u"changed", folder.Path("SetConfig.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("SetConfig.ini")));
    // The target's CRLF line ends are kept for the changed line.
    EXPECT_EQ(folder.Read("shared/desk.ini"), "[con]\r\nhttpurl=changed\r\n");
}

// A link made before its target, as a deployment makes them: the first
// write makes the target and the link stays, also through a chain of links.
TEST(AtomicFile, DanglingSymbolicLinkGetsItsTarget) {
    test::TScratchFolder folder;
    std::filesystem::create_directory(folder.Path("shared"));
    std::filesystem::create_symlink("shared/desk.ini", folder.Path("SetConfig.ini"));
    // A relative target inside shared, so Second.ini leads through shared/second.ini to
    // shared/chained.ini, which does not exist yet.
    std::filesystem::create_symlink("chained.ini", folder.Path("shared/second.ini"));
    std::filesystem::create_symlink(folder.Path("shared/second.ini"), folder.Path("Second.ini"));
    for (const char* name : {"SetConfig.ini", "Second.ini"}) {
        WritePrivateProfileString(u"con", u"httpurl", u"http://desk/", folder.Path(name));
        EXPECT_TRUE(std::filesystem::is_symlink(folder.Path(name))) << name;
    }
    // New files get bare LF line ends, unlike the CRLF kept in existing ones.
    const std::string made = "[con]\nhttpurl=http://desk/\n";
    EXPECT_EQ(folder.Read("shared/desk.ini"), made);
    EXPECT_EQ(folder.Read("shared/chained.ini"), made);
    // The middle link of the chain stays a link as well.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("shared/second.ini")));
}

TEST(AtomicFile, SymbolicLinkLoopRefused) {
    test::TScratchFolder folder;
    std::filesystem::create_symlink("Other.ini", folder.Path("SetConfig.ini"));
    std::filesystem::create_symlink("SetConfig.ini", folder.Path("Other.ini"));
    ExpectRefused(folder.Path("SetConfig.ini"), "symbolic link");
    // Both links remain and nothing else was created.
    EXPECT_EQ(folder.Entries().size(), 2u);
}

// A FIFO would block the open (no writer) or the reads for good.
TEST(AtomicFile, FifoRefusedForReadAndWrite) {
    test::TScratchFolder folder;
    const std::string path = folder.Path("SetConfig.ini");
    test::TFifoPeer fifo(path);
    ExpectRefused(path, "FIFO");
    try {
        ReadPrivateProfileString(u"con", u"httpurl", u"default", path);
        ADD_FAILURE() << "not refused";
    } catch (const EProfileError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("FIFO"), std::string::npos) << error.what();
    }
    struct stat status {};
    // lstat looks at the path itself, so this shows the FIFO was neither replaced nor removed.
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO stays";
}

TEST(AtomicFile, DeviceAndFolderRefused) {
    test::TScratchFolder folder;
    std::filesystem::create_directory(folder.Path("SetConfig.ini"));
    ExpectRefused(folder.Path("SetConfig.ini"), "a folder");
    // Reads refuse the folder too, not just writes.
    EXPECT_THROW(ReadPrivateProfileString(u"con", u"httpurl", u"", folder.Path("SetConfig.ini")), EProfileError);
    // Reads of this one would never end.
    EXPECT_THROW(ReadPrivateProfileString(u"con", u"httpurl", u"", "/dev/zero"), EProfileError);
}

#endif

// Left by writers killed between making and renaming their temporary file.
// Files of other names stay.
TEST(AtomicFile, StaleTemporariesGoAtTheNextWrite) {
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    // Names of the exact form dot, file name, dot, digits, .tmp count as stale, however many
    // digits.
    const std::vector<std::string> stale = {".SetConfig.ini.12345.tmp", ".SetConfig.ini.4294967295.tmp"};
    // Each misses that form in one way: no digits, a non-digit, another file's name, no leading
    // dot or an extra suffix; all must stay, as must the real file.
    std::vector<std::string> others = {"SetConfig.ini", ".SetConfig.ini.12x.tmp", ".SetConfig.ini..tmp",
                                       ".Other.ini.1.tmp", "SetConfig.ini.1.tmp", ".SetConfig.ini.1.tmp.bak"};
    for (const std::string& name : stale) folder.Write(name, "[con]\r\nhttpurl=half");
    for (const std::string& name : others) folder.Write(name, kBefore);
    WritePrivateProfileString(u"con", u"httpurl", u"changed", folder.Path("SetConfig.ini"));
    std::vector<std::string> entries = folder.Entries();
    // Sorted on both sides so the listing order does not matter.
    std::sort(entries.begin(), entries.end());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(entries, others);
}

#ifndef _WIN32
TEST(AtomicFile, SameValueLeavesTheFileAlone) {
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    struct stat before {}, after {};
    ASSERT_EQ(stat(folder.Path("SetConfig.ini").c_str(), &before), 0);
    WritePrivateProfileString(u"con", u"httpurl", u"http://desk/", folder.Path("SetConfig.ini"));
    ASSERT_EQ(stat(folder.Path("SetConfig.ini").c_str(), &after), 0);
    // The same inode means the file was not replaced by a rename.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// Two processes adding keys to one file: every key survives, which needs the
// writers to take turns between reading and replacing.
TEST(AtomicFile, ConcurrentWritersLoseNoUpdate) {
    test::TScratchFolder folder;
    const std::string path = folder.Path("SetConfig.ini");
    const int kWrites = 100;
    // Keys are distinct across writers, w0_0 to w1_99, so a key missing at the end was dropped by
    // the other writer's replace.
    auto key = [](int writer, int i) { return Utf8ToUtf16("w" + std::to_string(writer) + "_" + std::to_string(i)); };
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        // The child leaves with _exit so it never returns into the test framework or runs its exit
        // handlers; an exception turns into status 1.
        if (writers[w] == 0) {
            try {
                for (int i = 0; i < kWrites; ++i) WritePrivateProfileString(u"keys", key(w, i), u"1", path);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        // A child killed by a signal or exiting nonzero fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int lost = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kWrites; ++i)
            lost += ReadPrivateProfileString(u"keys", key(w, i), u"lost", path) == u"lost";
    EXPECT_EQ(lost, 0);
}
#else
TEST(AtomicFile, MissingFolderRefused) {
    test::TScratchFolder folder;
    // Here the missing parent is reported as a folder that cannot be opened.
    ExpectRefused(folder.Path("gone/SetConfig.ini"), "cannot open the folder");
}

TEST(AtomicFile, ReadOnlyFileRefused) {
    test::TScratchFolder folder;
    folder.Write("SetConfig.ini", kBefore);
    // Removing owner write is how the filesystem library marks the file read-only here; the next
    // line asserts that the attribute really was set.
    std::filesystem::permissions(folder.Path("SetConfig.ini"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    ASSERT_TRUE(GetFileAttributesA(folder.Path("SetConfig.ini").c_str()) & FILE_ATTRIBUTE_READONLY);
    ExpectRefused(folder.Path("SetConfig.ini"), "read-only");
    EXPECT_EQ(folder.Read("SetConfig.ini"), kBefore);
    EXPECT_EQ(folder.Entries().size(), 1u);
}

// A named pipe stands where POSIX has a FIFO: its reads could wait for good.
TEST(AtomicFile, PipeDeviceAndFolderRefused) {
    test::TScratchFolder folder;
    // The process id keeps the name apart from that of another test run at the same time.
    const std::string pipe = "\\\\.\\pipe\\quorvel-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                           4096, 4096, 0, nullptr);
    // Creating the server end is what makes the pipe's name exist.
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    try {
        ReadPrivateProfileString(u"con", u"httpurl", u"default", pipe);
        ADD_FAILURE() << "not refused";
    } catch (const EProfileError& error) {
        EXPECT_NE(std::string(error.what()).find("a pipe"), std::string::npos) << error.what();
    }
    // The pipes' namespace is no folder to lock, which refuses the write.
    EXPECT_THROW(WritePrivateProfileString(u"con", u"httpurl", u"changed", pipe), EProfileError);
    // Kept open through both calls so the name stays a live pipe.
    CloseHandle(server);
    // NUL is the system's null device, refused for writing and reading.
    ExpectRefused("NUL", "a device");
    EXPECT_THROW(ReadPrivateProfileString(u"con", u"httpurl", u"", "NUL"), EProfileError);
    std::filesystem::create_directory(folder.Path("SetConfig.ini"));
    ExpectRefused(folder.Path("SetConfig.ini"), "a folder");
    EXPECT_THROW(ReadPrivateProfileString(u"con", u"httpurl", u"", folder.Path("SetConfig.ini")), EProfileError);
}

// Two threads adding keys to one file: the folder's named mutex makes them
// take turns, as it does for processes.
TEST(AtomicFile, ConcurrentWritersLoseNoUpdate) {
    test::TScratchFolder folder;
    const std::string path = folder.Path("SetConfig.ini");
    const int kWrites = 50;
    auto key = [](int writer, int i) { return Utf8ToUtf16("w" + std::to_string(writer) + "_" + std::to_string(i)); };
    {
        std::jthread writers[2];
        for (int w = 0; w < 2; ++w)
            writers[w] = std::jthread([&, w] {
                for (int i = 0; i < kWrites; ++i) WritePrivateProfileString(u"keys", key(w, i), u"1", path);
            });
    }
    int lost = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kWrites; ++i)
            lost += ReadPrivateProfileString(u"keys", key(w, i), u"lost", path) == u"lost";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(folder.Entries().size(), 1u) << "no temporary file is left";
}
#endif

}  // namespace
}  // namespace quorvel
