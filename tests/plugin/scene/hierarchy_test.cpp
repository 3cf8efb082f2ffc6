// Parent numbers into the instance tree at the end of the scene.
#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"
#include "tests/support/scene_fixture.h"
#include "toolkit/db/database_view.h"

#include <set>
#include <unordered_map>

namespace {

std::string triangle() {
  return lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwob::srfs({"Skin"}) +
                    lwob::pols({{{0, 1, 2}, 1}}));
}

const char* kRoot = "test.lws (from scene file)";

class HierarchyTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    write("Cow.lwo", triangle());
    write("Ball.lwo", triangle());
    Import_IO_Copy_String(&lw_newtek_root_directory, dir_.c_str());
    live_at_start_ = Kl_Host_Live_Blocks();
  }
  // Name of the parent of an instance ("" for none).
  std::string parent(const std::string& inst) const {
    auto i = instance(inst);
    if (i.is_null() || !i["parent"].is_object())
      return "";
    return i["parent"]["name"];
  }
  std::string kind_of_parent(const std::string& inst) const {
    auto i = instance(inst);
    return i.is_null() || !i["parent"].is_object() ? "" : i["parent"]["kind"].get<std::string>();
  }
  // The instance whose master is the object file's object.
  std::string instance_of(const std::string& object_file) const {
    for (const auto& i : instances_now())
      if (i["master"].is_string() &&
          i["master"].get<std::string>().find(object_file) != std::string::npos)
        return i["name"];
    return "";
  }
  // Every instance reaches world through its parents without a loop.
  void expect_tree() const {
    auto d = dump();
    for (const auto& i : d["instances"]) {
      std::string at = i["name"];
      std::set<std::string> seen;
      while (at != "world" && !at.empty()) {
        ASSERT_TRUE(seen.insert(at).second) << "loop through " << at;
        std::string kind = kind_of_parent(at);
        std::string up = parent(at);
        if (kind == "object") { // an object's instances hang below it
          at = "";
          for (const auto& j : d["instances"])
            if (j["master"] == up)
              at = j["name"];
        } else {
          at = up;
        }
      }
    }
  }
};

const char* kTwoKeys = "ObjectMotion (unnamed)\n9\n2\n1 0 0 0 0 0 1 1 1\n0 0 0 0 0\n"
                       "2 0 0 0 0 0 1 1 1\n30 0 0 0 0\nEndBehavior 1\n";

TEST_F(HierarchyTest, MeshParentGetsOneGroupForAllItsChildren) {
  ASSERT_EQ(read_scene(std::string("LWSC\nLoadObject Cow.lwo\n") + kTwoKeys +
                       "LoadObject Ball.lwo\nParentObject 1\nAddNullObject Empty\n"
                       "ParentObject 1\n"),
            1);
  std::string cow = instance_of("cow.lwo");
  std::string ball = instance_of("ball.lwo");
  ASSERT_FALSE(cow.empty());
  std::string group = parent(cow);
  ASSERT_NE(group, kRoot);
  auto g = instance(group);
  EXPECT_TRUE(g["master"].is_null());
  EXPECT_EQ(kind_of_parent(group), "object");
  EXPECT_EQ(parent(group), kRoot);
  EXPECT_EQ(parent(ball), group);
  EXPECT_EQ(parent("Empty"), group);
  EXPECT_EQ(g["children"].size(), 3u);
  // The group carries the parent's animation; the parent sits at identity.
  EXPECT_EQ(g["channels"].size(), 9u);
  EXPECT_TRUE(instance(cow)["channels"].empty());
  EXPECT_EQ(calls_starting("Kv_Add_Empty_Node(instance, \"" + group + "\"").size(), 1u);
  EXPECT_EQ(calls_starting("Kv_Instance(\"" + cow + "\", moveallchannels, instance, \"" + group +
                           "\", 0)")
                .size(),
            1u);
  expect_tree();
}

TEST_F(HierarchyTest, FirstKeyOnlyMovesTheMatrixAndNoChannels) {
  lw_import_keyframe0_only = 1;
  ASSERT_EQ(read_scene(std::string("LWSC\nLoadObject Cow.lwo\n") + kTwoKeys +
                       "LoadObject Ball.lwo\nParentObject 1\n"
                       "ObjectMotion (unnamed)\n9\n1\n0 5 0 0 0 0 1 1 1\n0 0 0 0 0\n"
                       "EndBehavior 1\n"),
            1);
  std::string cow = instance_of("cow.lwo");
  std::string group = parent(cow);
  auto gm = instance(group)["matrix"];
  EXPECT_EQ(gm[12], 1.0f);
  auto cm = instance(cow)["matrix"];
  EXPECT_EQ(cm[12], 0.0f);
  EXPECT_EQ(cm[0], 1.0f);
  // The child keeps its own matrix below the group.
  EXPECT_EQ(instance(instance_of("ball.lwo"))["matrix"][13], 5.0f);
  EXPECT_TRUE(calls_starting("Kv_Instance(\"" + cow + "\", moveallchannels").empty());
}

TEST_F(HierarchyTest, NullParentTakesChildrenDirectly) {
  ASSERT_EQ(read_scene("LWSC\nAddNullObject Holder\nLoadObject Ball.lwo\nParentObject 1\n"), 1);
  EXPECT_EQ(parent(instance_of("ball.lwo")), "Holder");
  EXPECT_EQ(parent("Holder"), kRoot);
  EXPECT_EQ(dump()["instances"].size(), 4u); // world, root, Holder, the ball
}

TEST_F(HierarchyTest, ParentListedAfterItsChildAndChains) {
  ASSERT_EQ(read_scene("LWSC\nAddNullObject Top\nLoadObject Ball.lwo\nParentObject 3\n"
                       "LoadObject Cow.lwo\nParentObject 1\n"),
            1);
  std::string cow = instance_of("cow.lwo");
  std::string group = parent(cow);
  EXPECT_EQ(parent(instance_of("ball.lwo")), group);
  EXPECT_EQ(parent(group), "Top"); // the group moved with its record
  expect_tree();
}

TEST_F(HierarchyTest, PivotMovesToTheGroup) {
  ASSERT_EQ(read_scene("LWSC\nLoadObject Cow.lwo\nPivotPoint 1 2 3\nLoadObject Ball.lwo\n"
                       "ParentObject 1\n"),
            1);
  std::string cow = instance_of("cow.lwo");
  auto group_axes = instance(parent(cow))["localaxes"];
  EXPECT_EQ(group_axes["matrix"][12], 1.0f);
  EXPECT_EQ(group_axes["matrix"][14], -3.0f);
  EXPECT_EQ(group_axes["flags"][1], 1);
  auto own = instance(cow)["localaxes"];
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(own["matrix"], nlohmann::json(identity));
  EXPECT_EQ(own["scale"], 1.0f);
  EXPECT_EQ(own["flags"], nlohmann::json({1, 1, 1}));
}

TEST_F(HierarchyTest, ParentNumbersOutOfRangeNegativeOrLooping) {
  ASSERT_EQ(read_scene("LWSC\nAddNullObject A\nAddNullObject B\nParentObject -3\n"
                       "AddNullObject C\nParentObject 5\n"),
            1);
  EXPECT_EQ(messages(), std::vector<std::string>{"A 'parent' number (5) was found which exceeds "
                                                 "the number of imported files (3).\n"});
  EXPECT_EQ(parent("C"), "world");
  EXPECT_EQ(kind_of_parent("C"), "instance");
  EXPECT_EQ(parent("B"), kRoot);

  reported().clear();
  ASSERT_EQ(read_scene("LWSC\nLoadObject Cow.lwo\nParentObject 1\nLoadObject Ball.lwo\n"
                       "ParentObject 4\nAddNullObject N\nParentObject 5\nAddNullObject M\n"
                       "ParentObject 2\nAddNullObject K\nParentObject 65537\n"),
            1);
  // Each loop is cut once, at the link that closes it, naming both ends.
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                "A 'parent' number (1) of object 'cow.lwo' closes a loop through 'cow.lwo'; the "
                "object is left unparented.\n",
                "A 'parent' number (2) of object 'M' closes a loop through 'ball.lwo'; the object "
                "is left unparented.\n",
                "A 'parent' number (65537) was found which exceeds the number of imported files "
                "(5).\n"}));
  EXPECT_EQ(parent("K"), "world");
  expect_tree();
}

// A chain of nulls N0 .. N(count-1), each parented to the next one in the
// file, or each to the one before.
std::string null_chain(int32_t count, bool to_next) {
  std::string text = "LWSC\n1\n\n";
  for (int32_t i = 0; i < count; ++i) {
    text += "AddNullObject N" + std::to_string(i) + "\n";
    if (to_next && i + 1 < count)
      text += "ParentObject " + std::to_string(i + 2) + "\n";
    if (!to_next && i > 0)
      text += "ParentObject " + std::to_string(i) + "\n";
  }
  return text;
}

// The number of instances above each instance, through its parents.
std::unordered_map<std::string, size_t> depths(const kl::Database& d) {
  std::unordered_map<std::string, size_t> depth;
  std::vector<const kl::Instance*> way;
  d.instances.each([&](const kl::Instance& start) {
    way.clear();
    const kl::Instance* at = &start;
    size_t above = 0;
    while (at && !depth.count(at->name) && way.size() <= d.instances.index.size()) {
      way.push_back(at);
      at = at->parent.kind == "instance" ? d.instances.find(at->parent.name) : nullptr;
    }
    ASSERT_LE(way.size(), d.instances.index.size()) << "loop above " << start.name;
    if (at)
      above = depth[at->name] + 1;
    for (size_t k = way.size(); k-- > 0; ++above)
      depth[way[k]->name] = above;
  });
  return depth;
}

TEST(SceneHierarchy, LongChainsOfNullsBuildTheirTreeInEitherOrder) {
  // 32,000 links: a check of the tree that walked each child's subtree on
  // every attachment would take minutes here.
  const int32_t count = 32000;
  for (const bool to_next : {true, false}) {
    SCOPED_TRACE(to_next ? "each below the next" : "each below the one before");
    const std::string path = harness::write_file(harness::temp_dir("null_chain") + "chain.lws",
                                                 null_chain(count, to_next));
    harness::Settings settings;
    settings.dump = false;
    const harness::Run run = harness::convert(path, {}, settings);
    ASSERT_EQ(run.result, 0) << run.printed;
    const std::unordered_map<std::string, size_t> depth = depths(kl::database_view());
    // Each null lies deeper than the one it hangs below.
    for (int32_t i = 0; i + 1 < count; ++i) {
      const std::string lower = "N" + std::to_string(to_next ? i : i + 1);
      const std::string upper = "N" + std::to_string(to_next ? i + 1 : i);
      ASSERT_GT(depth.at(lower), depth.at(upper)) << lower;
    }
    EXPECT_GE(depth.at(to_next ? "N0" : "N" + std::to_string(count - 1)),
              static_cast<size_t>(count - 1));
  }
}

TEST_F(SceneTest, AbortIsNoticedWhileTheHierarchyIsBuilt) {
  const int32_t count = 1100;
  const std::string text = null_chain(count, true);
  std::vector<Import_IO_Progress> polls;
  const Kl_Host_Progress_Sink sink = [](const char*, const Import_IO_Progress* p, void* user) {
    if (p)
      static_cast<std::vector<Import_IO_Progress>*>(user)->push_back(*p);
  };
  Kl_Host_Set_Progress_Sink(sink, &polls);
  ASSERT_EQ(read_scene(text), 1);
  const size_t whole_run = polls.size();
  // Again from a clean host, stopped at the last poll: the hierarchy's, at
  // its 1024th record, which leaves the first records placed and the later
  // ones where they were.
  TearDown();
  SetUp();
  polls.clear();
  Kl_Host_Set_Progress_Sink(sink, &polls);
  Kl_Host_Set_Abort_After(static_cast<int32_t>(whole_run));
  EXPECT_EQ(read_scene(text), 0);
  Kl_Host_Set_Progress_Sink(nullptr, nullptr);
  EXPECT_EQ(polls.size(), whole_run);
  const nlohmann::json placed = instance("N10"), not_placed = instance("N1050");
  ASSERT_TRUE(placed.is_object());
  ASSERT_TRUE(not_placed.is_object());
  EXPECT_NE(placed["parent"]["name"], kRoot);
  EXPECT_EQ(not_placed["parent"]["name"], kRoot);
}

} // namespace
