// The LWSC 2 to 5 scenes of the corpus, read from another working
// directory: every object each loads is found and the scene exports.  The
// QuickDraw vehicle (LWO2 objects in ParentItem chains with pivots): parts
// three levels deep stand where their parents' positions, pivots and
// pitches put them (worked by hand).
#include "toolkit/db/database_view.h"
#include "toolkit/export/channels.h"
#include "toolkit/export/gltf_export.h"

#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string kQuickDraw =
    std::string(LW_CORPUS_DIR) + "/lw6/assimp/models-nonbsd/LWS/QuickDraw v.2.2.lws";

// The instance's place in the world at a time: its local transforms up its
// parent chain.
kl::gltf::Mat4 world(const kl::Database& d, const kl::Instance& in, double ticks) {
  kl::gltf::Mat4 m = kl::gltf::instance_local(d, in, ticks);
  for (const kl::Instance* p = d.instances.find(in.parent.name); p;
       p = d.instances.find(p->parent.name))
    m = kl::gltf::mat_multiply(m, kl::gltf::instance_local(d, *p, ticks));
  return m;
}

// Instances named by the scene's object lines that stand empty: a file
// that is not found leaves an empty null of its name.
std::vector<std::string> empty_objects(const std::string& scene) {
  std::vector<std::string> empty;
  const std::string text = harness::read_file(scene);
  const kl::Database& d = kl::database_view();
  size_t at = 0;
  while ((at = text.find("LoadObject", at)) != std::string::npos) {
    const size_t end = text.find_first_of("\r\n", at);
    const std::string line = text.substr(at, end - at);
    at = end;
    const size_t slash = line.find_last_of("/\\ ");
    std::string name = line.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const kl::Instance* in = d.instances.find(name);
    if (!in || (in->master.empty() && in->children.empty()))
      empty.push_back(name);
  }
  return empty;
}

class Lwsc3Corpus : public ::testing::Test {
protected:
  void SetUp() override {
    if (harness::read_file(kQuickDraw).empty())
      GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    saved_ = buf;
    ASSERT_EQ(chdir(harness::temp_dir("quickdraw_cwd").c_str()), 0);
  }
  void TearDown() override {
    if (!saved_.empty()) {
      EXPECT_EQ(chdir(saved_.c_str()), 0);
    }
  }
  std::string saved_;
};

TEST_F(Lwsc3Corpus, EveryObjectFoundFromAnotherDirectoryAndExported) {
  std::vector<std::string> scenes = {kQuickDraw};
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(LW_CORPUS_DIR) + "/lw6/assimp/models/LWS"))
    if (e.path().extension() == ".lws")
      scenes.push_back(e.path().string());
  std::sort(scenes.begin() + 1, scenes.end());
  ASSERT_GE(scenes.size(), 15u);
  const std::string out = harness::temp_dir("lwsc3_corpus_export");
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    const harness::Run run = harness::convert(scene);
    ASSERT_EQ(run.result, 0) << run.printed;
    EXPECT_EQ(empty_objects(scene), std::vector<std::string>{});
    kl::gltf::Export_Settings settings;
    settings.target = out + "scene.glb";
    const kl::gltf::Export_Result r = kl::gltf::export_scene(kl::database_view(), settings);
    EXPECT_TRUE(r.ok) << r.error;
  }
  // The QuickDraw's eleven parts, by name.
  harness::convert(kQuickDraw);
  const kl::Database& d = kl::database_view();
  for (const char* part :
       {"chasis", "wheels-back", "wheels-front", "cabinportals", "arm-shoulder", "arm-forearm",
        "arm-tip", "gp-pod", "gp-lid", "gp-gun", "standin-driver"})
    EXPECT_NE(d.instances.find(std::string("quickdraw--") + part + ".lwo"), nullptr) << part;
}

// Positions of the magnet nulls at 1 s (every part's second key), from the
// file's positions, pivots and pitches (LightWave's x turn, z towards the
// viewer negated): the arm's magnet hangs below the tip of shoulder,
// forearm and tip; the pod's below the pod turned -90° and the gun +90°.
TEST_F(Lwsc3Corpus, PartsStandWherePivotsAndParentsPutThem) {
  const harness::Run run = harness::convert(kQuickDraw);
  ASSERT_EQ(run.result, 0) << run.printed;
  const kl::Database& d = kl::database_view();
  const struct {
    const char* name;
    double rest[3], at_one_second[3];
  } cases[] = {
      {"Quick Draw -- magnet -- Arm", {0, 3.999999, 6.8000002}, {0, 3.29384, 5.86677}},
      {"Quick Draw -- magnet -- Pod-Gun", {0, 3.329999, 0.13}, {0, 5.47, 2.89}},
      {"Quick Draw -- magnet -- Portals", {0, 1.92, 2.8699989}, {0, 1.65518, 0.52198}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kl::Instance* in = d.instances.find(c.name);
    ASSERT_NE(in, nullptr);
    const kl::gltf::Mat4 rest = world(d, *in, 0.0);
    const kl::gltf::Mat4 later = world(d, *in, 4800.0);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(rest[12 + k], c.rest[k], 1e-4) << k;
      EXPECT_NEAR(later[12 + k], c.at_one_second[k], 1e-4) << k;
    }
  }
}

} // namespace
