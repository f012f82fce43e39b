// The integer files and their accessors, called in-process on a sandbox.
#include <gtest/gtest.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/copy.h"
#include "files/flags.h"
#include "files/int_file.h"
#include "support/case_name.h"
#include "support/sandbox.h"

using testing_support::CaseName;
using testing_support::Sandbox;
using testing_support::ScopedRoot;

namespace {

using testing_support::operator<<;  // cases print as their names

const char kFlag[] = "/logger/flag";
const char kAppFlag[] = "/data/data/com.kestronvel.loggerservice/app_flag.txt";

std::string le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

struct FlagCase {
  const char* name;
  std::optional<std::string> bytes;  // nothing: no file
  int result;
  std::vector<std::string> log;
};

class FlagReader : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagReader, JudgesTheValueReadWhateverTheReadReports) {
  const FlagCase& c = GetParam();
  for (const char* path : {kFlag, kAppFlag}) {
    Sandbox dev;
    ScopedRoot scope(dev);
    if (c.bytes) dev.write_file(path, *c.bytes);
    int got = path == kFlag ? read_private_flag() : read_app_flag();
    EXPECT_EQ(got, c.result) << path;
    // The app flag reader logs the private flag reader's text.
    EXPECT_EQ(dev.exists("/dev/log/main") ? dev.log_messages() : std::vector<std::string>{},
              c.log)
        << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlagReader,
    ::testing::Values(
        FlagCase{"missing", std::nullopt, -1, {}},
        FlagCase{"one", le32(1), 1, {"read_private_flag flag=1, rc=1"}},
        FlagCase{"zero", le32(0), 0, {"read_private_flag flag=0, rc=1"}},
        FlagCase{"two", le32(2), -1, {"read_private_flag flag=2, rc=1"}},
        FlagCase{"minus_one", le32(-1), -1, {"read_private_flag flag=-1, rc=1"}},
        FlagCase{"empty", std::string(), 0,
                 {"get_index fail rc=0  !!\n", "read_private_flag flag=0, rc=-1"}},
        FlagCase{"char_one", std::string("1"), -1,
                 {"get_index fail rc=0  !!\n", "read_private_flag flag=49, rc=-1"}},
        FlagCase{"byte_one", std::string("\x01", 1), 1,
                 {"get_index fail rc=0  !!\n", "read_private_flag flag=1, rc=-1"}},
        FlagCase{"eight_bytes", le32(1) + le32(7), 1, {"read_private_flag flag=1, rc=1"}}),
    CaseName());

TEST(FlagWriters, WriteTheIntegerAndLogTheSharedText) {
  Sandbox dev;
  ScopedRoot scope(dev);
  write_flag(1);
  write_app_flag(0);
  write_boot_flag();
  clear_ops();
  EXPECT_EQ(dev.read_int(kFlag), 1);
  EXPECT_EQ(dev.read_int(kAppFlag), 0);
  EXPECT_EQ(dev.read_int("/logger/boot_flag"), 1);
  EXPECT_EQ(dev.read_int("/data/data/com.kestronvel.loggerservice/log_ops.txt"), 0);
  EXPECT_EQ(dev.log_messages(), (std::vector<std::string>{"write_flag flag=1", "write_flag flag=0"}));
}

TEST(FlagWriters, UnwritableFileIsReportedNowhereButTheLine) {
  Sandbox dev;
  ScopedRoot scope(dev);
  dev.remove_all("/data/data/com.kestronvel.loggerservice");
  write_app_flag(0);
  EXPECT_EQ(dev.log_messages(), std::vector<std::string>{"write_flag flag=0"});
}

// A write that the file system cuts short: the size limit lets two of the
// four bytes through, and the run is not killed for it.
TEST(IntFile, WriteFailsWhenTheFileSystemTakesOnlyPartOfIt) {
  Sandbox dev;
  ScopedRoot scope(dev);
  dev.write_file("/logger/int", "");
  int32_t v = 0x01020304;
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit two = old;
  two.rlim_cur = 2;
  sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &two), 0);
  int rc = write_int_file("/logger/int", v);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(write_int_file("/logger/int", v), 0);
  EXPECT_EQ(dev.read_int("/logger/int"), v);
}

TEST(IntFile, RewriteLeavesExactlyTheNewIntegerAndCopyNoOldTail) {
  Sandbox dev;
  ScopedRoot scope(dev);
  dev.write_file("/logger/long", std::string(4096, 'x'));
  int32_t v = 7;
  EXPECT_EQ(write_int_file("/logger/long", v), 0);
  EXPECT_EQ(dev.read_int("/logger/long"), 7);
  dev.write_file("/logger/src", "abc");
  EXPECT_TRUE(copyFile("/logger/src", "/logger/long"));
  EXPECT_EQ(dev.read_file("/logger/long"), "abc");
}

// A FIFO planted in an app's directory neither blocks a root run nor
// takes the bytes.
TEST(IntFile, FifoAtThePathIsNoIntegerFile) {
  Sandbox dev;
  ScopedRoot scope(dev);
  ASSERT_EQ(mkfifo(dev.path("/logger/fifo").c_str(), 0600), 0);
  int32_t v = 3;
  EXPECT_EQ(read_int_file("/logger/fifo").rc, -1);
  EXPECT_EQ(write_int_file("/logger/fifo", v), -1);
  dev.write_int("/logger/flag", 1);
  EXPECT_FALSE(copyFile("/logger/flag", "/logger/fifo"));
}

// What may stand at a fixed file's path instead of the file.
struct PlantCase {
  const char* name;
  void (*plant)(const Sandbox& dev, const std::string& path);
  bool reads_as_missing;  // the readers find no file there
  // Whether the boot flag exists: only the existence of it counts, as
  // access(F_OK) has it (a dangling link is missing).
  bool exists;
};

const char kVictimPath[] = "/data/victim";
const char kNowhere[] = "/data/made_through_a_link";

void link_to_file(const Sandbox& dev, const std::string& path) {
  dev.symlink(dev.path(kVictimPath), path);
}
void dangling_link(const Sandbox& dev, const std::string& path) {
  dev.symlink(dev.path(kNowhere), path);
}
void relative_link(const Sandbox& dev, const std::string& path) {
  std::string up;
  for (char c : path.substr(1)) up += c == '/' ? "../" : "";
  dev.symlink(up + std::string(kVictimPath).substr(1), path);
}
void hard_link(const Sandbox& dev, const std::string& path) {
  ASSERT_EQ(link(dev.path(kVictimPath).c_str(), dev.path(path).c_str()), 0);
}
void fifo(const Sandbox& dev, const std::string& path) {
  ASSERT_EQ(mkfifo(dev.path(path).c_str(), 0666), 0);
}
void directory(const Sandbox& dev, const std::string& path) { dev.make_dir(path); }

class PlantedAtAFixedFile : public ::testing::TestWithParam<PlantCase> {};

// Every accessor of every fixed file, with the thing planted at that file:
// nothing is written through it or created where it points, the planted
// node stays, and a link is not read as the flag it points to.
TEST_P(PlantedAtAFixedFile, NeitherFollowedNorWrittenNorTakenForTheFile) {
  const PlantCase& c = GetParam();
  const std::string ops = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
  for (const std::string path : {kFlag, "/logger/boot_flag", kAppFlag, ops.c_str()}) {
    Sandbox dev;
    ScopedRoot scope(dev);
    dev.write_file(kVictimPath, le32(1));  // a flag of 1, a request of 0x01
    c.plant(dev, path);
    struct stat planted;
    ASSERT_EQ(lstat(dev.path(path).c_str(), &planted), 0);

    int private_flag = read_private_flag();
    int app_flag = read_app_flag();
    int first_boot = isFirstBoot();
    int32_t request = read_ops();
    write_flag(0);
    write_app_flag(0);
    write_boot_flag();
    clear_ops();

    EXPECT_EQ(dev.read_file(kVictimPath), le32(1)) << path;
    EXPECT_FALSE(dev.exists(kNowhere)) << path;
    struct stat after;
    ASSERT_EQ(lstat(dev.path(path).c_str(), &after), 0) << path;
    EXPECT_EQ(after.st_ino, planted.st_ino) << path;
    if (path == "/logger/boot_flag") EXPECT_EQ(first_boot, c.exists ? 0 : 1);
    if (!c.reads_as_missing) continue;
    if (path == kFlag) EXPECT_EQ(private_flag, -1);
    if (path == kAppFlag) EXPECT_EQ(app_flag, -1);
    if (path == ops) EXPECT_EQ(request, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedAtAFixedFile,
                         ::testing::Values(PlantCase{"link_to_file", link_to_file, true, true},
                                           PlantCase{"dangling_link", dangling_link, true, false},
                                           PlantCase{"relative_link", relative_link, true, true},
                                           // A second name of a file elsewhere is
                                           // read, but never written.
                                           PlantCase{"hard_link", hard_link, false, true},
                                           PlantCase{"fifo", fifo, true, true},
                                           PlantCase{"directory", directory, true, true}),
                         CaseName());

TEST(Accessors, BootFlagAndRequestWord) {
  Sandbox dev;
  ScopedRoot scope(dev);
  EXPECT_EQ(isFirstBoot(), 1);
  EXPECT_EQ(read_ops(), 0);
  dev.write_file("/logger/boot_flag", "");
  EXPECT_EQ(isFirstBoot(), 0);
  dev.write_int("/data/data/com.kestronvel.loggerservice/log_ops.txt", 0x44);
  EXPECT_EQ(read_ops(), 0x44);
  EXPECT_FALSE(dev.exists("/dev/log/main"));  // neither logs
}

}  // namespace
