// The integer files and their accessors, called in-process on a sandbox.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include "files/copy.h"
#include "files/flags.h"
#include "files/int_file.h"
#include "support/case_name.h"
#include "support/sandbox.h"

using testing_support::CaseName;
using testing_support::Sandbox;
using testing_support::ScopedRoot;

namespace {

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

TEST(IntFile, WriteFailsWhenTheDataCannotReachTheFile) {
  Sandbox dev;
  ScopedRoot scope(dev);
  dev.symlink("/dev/full", "/logger/full");
  int32_t v = 1;
  EXPECT_EQ(write_int_file("/logger/full", &v, sizeof(v)), -1);
  EXPECT_EQ(write_int_file("/logger/ok", &v, sizeof(v)), 0);
}

TEST(IntFile, RewriteLeavesExactlyTheNewIntegerAndCopyNoOldTail) {
  Sandbox dev;
  ScopedRoot scope(dev);
  dev.write_file("/logger/long", std::string(4096, 'x'));
  int32_t v = 7;
  EXPECT_EQ(write_int_file("/logger/long", &v, sizeof(v)), 0);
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
  EXPECT_EQ(read_int_file("/logger/fifo", &v, sizeof(v)), -1);
  EXPECT_EQ(write_int_file("/logger/fifo", &v, sizeof(v)), -1);
  dev.write_int("/logger/flag", 1);
  EXPECT_FALSE(copyFile("/logger/flag", "/logger/fifo"));
}

TEST(IntFile, NoFollowRefusesALinkAtThePath) {
  Sandbox dev;
  ScopedRoot scope(dev);
  dev.write_int("/logger/target", 1);
  dev.symlink(dev.path("/logger/target"), "/logger/link");
  int32_t v = 9;
  EXPECT_EQ(read_int_file("/logger/link", &v, sizeof(v), Links::NoFollow), -1);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(write_int_file("/logger/link", &v, sizeof(v), Links::NoFollow), -1);
  EXPECT_EQ(dev.read_int("/logger/target"), 1);
  EXPECT_EQ(read_int_file("/logger/link", &v, sizeof(v)), 1);
  EXPECT_EQ(v, 1);
}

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
