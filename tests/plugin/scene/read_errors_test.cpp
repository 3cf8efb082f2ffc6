// Where a read error happened: a host that knows the word "readerror" is
// told the file and the byte offset of each one, right after its message;
// a host without the word hears nothing and gets the same calls.
#include "tests/support/lwo2_writer.h"
#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kHouse = std::string(LW_SOURCE_DIR) + "/examples/house.lwo";
constexpr const char* kReadError = "File read error encountered while reading from Lightwave file";

using Told = std::vector<std::pair<std::string, int32_t>>;

Told& told() {
  static Told t;
  return t;
}

void on_read_error(const char* path, int32_t offset, void*) { told().emplace_back(path, offset); }

harness::Run import(const std::string& file, bool extensions) {
  told().clear();
  harness::Settings s;
  s.call_log = true;
  s.setup = [extensions] {
    Kl_Host_Set_Extensions(extensions ? 1 : 0);
    Kl_Host_Set_Read_Error_Sink(on_read_error, nullptr);
  };
  harness::Run run = harness::convert(file, {}, s);
  Kl_Host_Set_Read_Error_Sink(nullptr, nullptr);
  return run;
}

// A scene of two objects cut inside their points (100 and 120 bytes of
// house.lwo).
struct Cut_Scene {
  std::string dir;
  std::string scene;
};

Cut_Scene cut_scene() {
  Cut_Scene c;
  c.dir = harness::temp_dir("read_errors");
  const std::string house = harness::read_file(kHouse);
  harness::write_file(c.dir + "cut.lwo", house.substr(0, 100));
  harness::write_file(c.dir + "cut2.lwo", house.substr(0, 120));
  c.scene =
      harness::write_file(c.dir + "cut.lws", "LWSC\n1\n\nLoadObject " + c.dir +
                                                 "cut.lwo\nLoadObject " + c.dir + "cut2.lwo\n");
  return c;
}

TEST(ReadErrors, EachObjectOfAScene) {
  const Cut_Scene c = cut_scene();
  const harness::Run run = import(c.scene, true);
  EXPECT_EQ(run.result, 0) << run.printed;
  // The paths as the object search formed them.
  ASSERT_EQ(told().size(), 2u);
  EXPECT_EQ(told()[0].first.substr(told()[0].first.rfind('/') + 1), "cut.lwo");
  EXPECT_EQ(told()[0].second, 100);
  EXPECT_EQ(told()[1].first.substr(told()[1].first.rfind('/') + 1), "cut2.lwo");
  EXPECT_EQ(told()[1].second, 120);
  // Each message whole on its own line.
  EXPECT_EQ(run.printed.substr(0, run.printed.find("\nLightwave import")),
            std::string(kReadError) + "\n" + kReadError);
}

TEST(ReadErrors, ATruncatedObjectFile) {
  const std::string dir = harness::temp_dir("read_errors_object");
  const std::string object = lwo2::form(
      lwo2::layr(0) + lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2::pols({{0, 1, 2}}));
  struct {
    const char* what;
    std::string bytes;
    int32_t offset;
  } cases[] = {
      // The POLS chunk lacks its last two bytes: told at the first of them.
      {"LWO2", object.substr(0, object.size() - 2), static_cast<int32_t>(object.size() - 2)},
      // Cut inside the points (the PNTS chunk runs past the end by less than
      // the 100 bytes a chunk length may, so its floats are read).
      {"LWOB", harness::read_file(kHouse).substr(0, 100), 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = harness::write_file(dir + "cut.lwo", c.bytes);
    const harness::Run run = import(path, true);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(told(), (Told{{path, c.offset}})) << run.printed;
  }
}

TEST(ReadErrors, AHostWithoutTheWordHearsNothingAndGetsTheSameCalls) {
  const Cut_Scene c = cut_scene();
  const harness::Run off = import(c.scene, false);
  EXPECT_TRUE(told().empty());
  const harness::Run on = import(c.scene, true);
  EXPECT_EQ(told().size(), 2u);
  EXPECT_EQ(on.calls, off.calls);
  EXPECT_EQ(on.printed, off.printed);
  EXPECT_EQ(on.dump, off.dump);
}

} // namespace
