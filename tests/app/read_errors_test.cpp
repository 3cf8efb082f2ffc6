// lwimport names the file and the byte offset of each read error on a line
// of its own, right after the plug-in's message.
#include "tests/app/process.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

namespace {

const std::string kHouse = std::string(LW_SOURCE_DIR) + "/examples/house.lwo";
const std::string kReadError = "File read error encountered while reading from Lightwave file\n";

TEST(ReadErrors, EachIsNamedOnALineOfItsOwnAfterItsMessage) {
  const std::string dir = harness::temp_dir("app_read_errors");
  const std::string house = harness::read_file(kHouse);
  harness::write_file(dir + "cut.lwo", house.substr(0, 100));
  harness::write_file(dir + "cut2.lwo", house.substr(0, 120));
  harness::write_file(dir + "cut.lws", "LWSC\n1\n\nLoadObject cut.lwo\nLoadObject cut2.lwo\n");
  const app_test::Outcome o = app_test::lwimport({"cut.lws"}, dir, true);
  EXPECT_EQ(o.exit_code, 0) << o.out;
  EXPECT_EQ(o.out.substr(0, o.out.find("Lightwave import parsing statistics")),
            kReadError + "lwimport: read error in cut.lwo at byte 100\n" + kReadError +
                "lwimport: read error in cut2.lwo at byte 120\n");

  // Apart: each message on stdout and each place on stderr whole.
  const app_test::Outcome apart = app_test::lwimport({"cut.lws"}, dir);
  EXPECT_EQ(apart.out.substr(0, apart.out.find("Lightwave import parsing statistics")),
            kReadError + kReadError);
  EXPECT_EQ(apart.err.substr(0, apart.err.find("lwimport: 1 object")),
            "lwimport: read error in cut.lwo at byte 100\n"
            "lwimport: read error in cut2.lwo at byte 120\n");
}

} // namespace
