// Profile files read and written as the Windows private-profile functions do it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace {

std::string ReadValue(const std::string& path, const char* section, const char* key,
                      size_t bufferSize = 64) {
  char buffer[256];
  const size_t length =
      PlatformReadProfileString(section, key, "9999", buffer, bufferSize, path.c_str());
  EXPECT_EQ(length, std::string(buffer).size());
  return buffer;
}

struct ReadCase {
  const char* what;
  std::string file;
  const char* key;
  std::string expected;
};

TEST(ProfileRead, FindsValuesAsTheWindowsReaderDoes) {
  const std::string seventy(70, 'x');
  const ReadCase cases[] = {
      {"plain", "[ravlo]\nKey=5\n", "Key", "5"},
      {"names without regard to case", "[RaVLo]\nkEY=5\n", "Key", "5"},
      {"CR LF line ends", "[ravlo]\r\nKey=5\r\nOther=6\r\n", "Key", "5"},
      {"byte-order mark before the first section", "\xEF\xBB\xBF[ravlo]\nKey=5\n", "Key", "5"},
      {"blanks around names and value", "  [ ravlo ]  \n \t Key \t=   5 and 6 \t\n", "Key",
       "5 and 6"},
      {"first of duplicate keys", "[ravlo]\nKey=1\nKey=2\n", "Key", "1"},
      {"value cut to the buffer", "[ravlo]\nKey=" + seventy + "\n", "Key", std::string(63, 'x')},
      {"empty value is a value", "[ravlo]\nKey=\n", "Key", ""},
      {"matching quotes dropped", "[ravlo]\nKey=\"a b\"\n", "Key", "a b"},
      {"unmatched quote kept", "[ravlo]\nKey=\"a b\n", "Key", "\"a b"},
      {"equals sign inside the value", "[ravlo]\nKey=a=b\n", "Key", "a=b"},
      {"last line without line end", "[ravlo]\nKey=5", "Key", "5"},
      {"key of another section", "[other]\nKey=5\n[ravlo]\nA=1\n", "Key", "9999"},
      {"key before any section", "Key=5\n[ravlo]\n", "Key", "9999"},
      {"line without equals sign", "[ravlo]\nKey\n", "Key", "9999"},
      {"key that only starts the same", "[ravlo]\nKeys=5\n", "Key", "9999"},
      {"missing section", "[other]\nA=1\n", "Key", "9999"},
      {"empty file", "", "Key", "9999"},
      {"binary junk", std::string("\0\xff[ra\0vlo]\n=\n\x01\x02", 15), "Key", "9999"},
  };
  TempFolder folder;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.File("settings.ini");
    WriteBytes(path, c.file);
    EXPECT_EQ(ReadValue(path, "ravlo", c.key), c.expected);
  }
}

TEST(ProfileRead, GivesTheDefaultWhenTheFileCannotBeRead) {
  TempFolder folder;
  EXPECT_EQ(ReadValue(folder.File("missing.ini"), "ravlo", "Key"), "9999");
  EXPECT_EQ(ReadValue(folder.path(), "ravlo", "Key"), "9999");  // a folder
  // The default, too, is cut to the buffer.
  EXPECT_EQ(ReadValue(folder.File("missing.ini"), "ravlo", "Key", 3), "99");
}

// The browser build runs these tests too, but it has no child processes to run this one in.
#if GTEST_HAS_DEATH_TEST
// A pipe in place of the settings file is refused at once: the read gives the default, the write
// fails and leaves the pipe. Run in a child process with an alarm, so that a wait shows as a
// failure rather than a test that never ends.
TEST(ProfileRead, APipeIsRefusedWithoutWaiting) {
  TempFolder folder;
  const std::string pipe = folder.File("settings.ini");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        alarm(5);
        char buffer[64];
        PlatformReadProfileString("ravlo", "Key", "9999", buffer, sizeof buffer, pipe.c_str());
        const bool wrote = PlatformWriteProfileString("ravlo", "Key", "1", pipe.c_str());
        _exit(std::string(buffer) == "9999" && !wrote ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  struct stat info {};
  ASSERT_EQ(stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
#endif

struct WriteCase {
  const char* what;
  std::string before;
  const char* key;
  const char* value;
  std::string after;
};

TEST(ProfileWrite, ChangesOnlyWhatItMust) {
  const WriteCase cases[] = {
      {"new file", "", "Key", "5", "[ravlo]\r\nKey=5\r\n"},
      {"existing value replaced, everything else kept",
       "; my settings\n[ravlo]\nA = 1\n  Key  =  2   \n\n[other]\nKey=3\n", "Key", "7",
       "; my settings\n[ravlo]\nA = 1\n  Key=7\n\n[other]\nKey=3\n"},
      {"user's spelling of the key kept", "[RAVLO]\nkey=1\n", "Key", "2", "[RAVLO]\nkey=2\n"},
      {"first of duplicate keys replaced", "[ravlo]\nKey=1\nKey=2\n", "Key", "3",
       "[ravlo]\nKey=3\nKey=2\n"},
      {"missing key added after the section's last line", "[ravlo]\nA=1\n\n[other]\nB=2\n", "Key",
       "5", "[ravlo]\nA=1\nKey=5\n\n[other]\nB=2\n"},
      {"missing key in a last line without line end", "[ravlo]\nA=1", "Key", "5",
       "[ravlo]\nA=1\nKey=5\n"},
      {"missing section appended", "[other]\nB=2", "Key", "5", "[other]\nB=2\n[ravlo]\nKey=5\n"},
      {"CR LF file stays CR LF", "[ravlo]\r\nA=1\r\n", "Key", "5", "[ravlo]\r\nA=1\r\nKey=5\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[ravlo]\nA=1\n", "A", "2",
       "\xEF\xBB\xBF[ravlo]\nA=2\n"},
      {"value ends at a line break", "[ravlo]\n", "Key", "5\n[evil]\nX=1", "[ravlo]\nKey=5\n"},
  };
  TempFolder folder;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.File("settings.ini");
    std::filesystem::remove(path);
    if (!c.before.empty()) WriteBytes(path, c.before);
    EXPECT_TRUE(PlatformWriteProfileString("ravlo", c.key, c.value, path.c_str()));
    EXPECT_EQ(ReadBytes(path), c.after);
  }
  // No temporary file stays behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(ProfileWrite, ReadsBackWhatItWrote) {
  TempFolder folder;
  const std::string path = folder.File("settings.ini");
  ASSERT_TRUE(PlatformWriteProfileString("ravlo", "Movemap Hold Time (1/10ths of seconds)", "150",
                                         path.c_str()));
  ASSERT_TRUE(PlatformWriteProfileString("ravlo", "Author", "someone", path.c_str()));
  EXPECT_EQ(ReadValue(path, "RAVLO", "movemap hold time (1/10ths of seconds)"), "150");
  EXPECT_EQ(ReadValue(path, "ravlo", "Author"), "someone");
}

TEST(ProfileWrite, KeepsTheFilesModeAndOwnerAndFollowsLinks) {
  TempFolder folder;
  const std::string target = folder.File("real.ini");
  const std::string link = folder.File("link.ini");
  WriteBytes(target, "[ravlo]\nA=1\n");
  chmod(target.c_str(), 0600);
  // Only a privileged process can give a file to another owner; then the write must keep it.
  const bool privileged = geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(chown(target.c_str(), 1234, 1235), 0);
  }
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(PlatformWriteProfileString("ravlo", "A", "2", link.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "[ravlo]\nA=2\n");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  if (privileged) {
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 1235u);
  }
}

// A path that is no settings file is left exactly as it was, and the write reports failure.
TEST(ProfileWrite, NeverHarmsWhatItCannotRewrite) {
  TempFolder folder;
  const std::string inner = folder.File("folder.ini");
  std::filesystem::create_directory(inner);
  EXPECT_FALSE(PlatformWriteProfileString("ravlo", "A", "1", inner.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(inner));
  EXPECT_FALSE(PlatformWriteProfileString("ravlo", "A", "1", folder.File("no/such/x.ini").c_str()));

  // A read-only file stays as it is, although a copy could be renamed over it.
  const std::string locked = folder.File("locked.ini");
  WriteBytes(locked, "[ravlo]\nA=1\n");
  chmod(locked.c_str(), 0444);
  EXPECT_FALSE(PlatformWriteProfileString("ravlo", "A", "2", locked.c_str()));
  EXPECT_FALSE(PlatformWriteProfileString("ravlo", "B", "2", locked.c_str()));
  EXPECT_EQ(ReadBytes(locked), "[ravlo]\nA=1\n");
  // Writing what the file already holds changes nothing and is no failure.
  EXPECT_TRUE(PlatformWriteProfileString("ravlo", "A", "1", locked.c_str()));

  const std::string big = folder.File("big.ini");
  const std::string bytes = "[ravlo]\nA=1\n" + std::string(5 * 1024 * 1024, 'z');
  WriteBytes(big, bytes);
  EXPECT_FALSE(PlatformWriteProfileString("ravlo", "A", "2", big.c_str()));
  EXPECT_EQ(ReadBytes(big).size(), bytes.size());
}

// A write that was killed leaves its temporary copy; the next write removes it, but not the copy
// of a write that is going on (it holds a lock on it) nor anything else that merely looks alike.
TEST(ProfileWrite, RemovesTheLeftoversOfAKilledWrite) {
  TempFolder folder;
  const std::string path = folder.File("ravlo.ini");
  WriteBytes(folder.File(".ravlo.ini.k1lled"), "[ravlo]\n");
  WriteBytes(folder.File(".ravlo.ini.busy00"), "[ravlo]\n");
  WriteBytes(folder.File(".ravlo.ini.toolong"), "mine");
  WriteBytes(folder.File(".other.ini.k1lled"), "mine");
  const int busy = open(folder.File(".ravlo.ini.busy00").c_str(), O_RDONLY);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(PlatformWriteProfileString("ravlo", "A", "1", path.c_str()));
  close(busy);
  EXPECT_FALSE(std::filesystem::exists(folder.File(".ravlo.ini.k1lled")));
  EXPECT_TRUE(std::filesystem::exists(folder.File(".ravlo.ini.busy00")));
  EXPECT_TRUE(std::filesystem::exists(folder.File(".ravlo.ini.toolong")));
  EXPECT_TRUE(std::filesystem::exists(folder.File(".other.ini.k1lled")));
  EXPECT_EQ(ReadBytes(path), "[ravlo]\r\nA=1\r\n");
}

// A link to a file that does not exist yet stays a link, and the file is made where it points;
// a loop of links is refused and says so.
TEST(ProfileWrite, WritesThroughALinkThatLeadsNowhereYet) {
  TempFolder folder;
  const std::string link = folder.File("link.ini");
  ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
  ASSERT_TRUE(PlatformWriteProfileString("ravlo", "A", "1", link.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(folder.File("real.ini")), "[ravlo]\r\nA=1\r\n");
  const std::string loop = folder.File("loop.ini");
  ASSERT_EQ(symlink("loop.ini", loop.c_str()), 0);
  errno = 0;
  EXPECT_FALSE(PlatformWriteProfileString("ravlo", "A", "1", loop.c_str()));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_TRUE(std::filesystem::is_symlink(loop));
}

// Binary content survives a write byte for byte apart from the added lines.
TEST(ProfileWrite, KeepsBinaryBytes) {
  TempFolder folder;
  const std::string path = folder.File("binary.ini");
  const std::string junk("\0\xff\r\x01\n\x80\x81", 7);
  WriteBytes(path, junk);
  ASSERT_TRUE(PlatformWriteProfileString("ravlo", "A", "1", path.c_str()));
  EXPECT_EQ(ReadBytes(path), junk + "\n[ravlo]\nA=1\n");
}

}  // namespace
