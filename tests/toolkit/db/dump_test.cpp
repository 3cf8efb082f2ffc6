#include "tests/support/basics.h"
#include "tests/support/host_fixture.h"

#include "toolkit/db/dump.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Dump = HostTest;

TEST_F(Dump, StartStateHoldsWorldAndTheDefaultAmbientLight) {
  const nlohmann::json d = dump();
  for (const char* key : {"objects", "instances", "surfaces", "textures", "lights", "cameras",
                          "background", "animation", "options"})
    EXPECT_TRUE(d.contains(key)) << key;
  ASSERT_EQ(d["instances"].size(), 1u);
  const nlohmann::json& world = d["instances"][0];
  EXPECT_EQ(world["name"], "world");
  EXPECT_TRUE(world["master"].is_null());
  EXPECT_TRUE(world["parent"].is_null());
  EXPECT_EQ(world["matrix"], nlohmann::json::parse("[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]"));
  ASSERT_EQ(d["lights"].size(), 1u);
  EXPECT_EQ(d["lights"][0]["name"], "defaultambient");
  EXPECT_TRUE(d["objects"].empty());
  EXPECT_STREQ(Kl_Host_Summary(),
               "0 objects, 1 instance, 0 surfaces, 0 textures, 1 light, 0 cameras");
}

TEST_F(Dump, MeshesKeepTheirOrderAndNonFiniteFloatsBecomeNull) {
  ASSERT_EQ(Kv_Surface("zinc", 0), 1);
  ASSERT_EQ(Kv_Surface("amber", 0), 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  float points[] = {0.1f, 0, 0, 1, nan, 0, 0, inf, -inf, 1, 1, 0};
  int32_t counts[] = {3, 3};
  int32_t indices[] = {1, 2, 3, 3, 4, 1};
  int32_t polygons = 2, point_count = 4, offset = 0;
  const char* links[] = {"zinc", "amber"};
  ASSERT_EQ(Kv_Object_Define("mesh", 0), 1);
  ASSERT_EQ(Kv_Primitive(tok("indexedpolygons"), tok("numpolygons"), &polygons, 1,
                         tok("verticesperpoly"), counts, 1, tok("indiceoffset"), &offset, 1,
                         tok("clockwise"), tok("enabled"), tok("on"), 1, tok("vertex"),
                         &point_count, points, indices, 1, tok("surfacelink"),
                         const_cast<char**>(links), 1, 0),
            1);
  ASSERT_EQ(Kv_Object_End(0), 1);

  const std::string text = Kl_Host_Dump_Json();
  const nlohmann::json d = nlohmann::json::parse(text); // valid JSON despite NaN and inf
  EXPECT_EQ(d["surfaces"][0]["name"], "zinc");
  EXPECT_EQ(d["surfaces"][1]["name"], "amber");
  const nlohmann::json& prim = d["objects"][0]["primitives"][0];
  EXPECT_EQ(prim["points"], nlohmann::json::parse("[[0.1,0,0],[1,null,0],[0,null,null],[1,1,0]]"));
  EXPECT_EQ(prim["polygons"], nlohmann::json::parse("[[1,2,3],[3,4,1]]"));
  EXPECT_EQ(prim["surfaces"], nlohmann::json::parse(R"(["zinc","amber"])"));
  EXPECT_EQ(prim["clockwise"], true);
  EXPECT_NE(text.find("0.1,"), std::string::npos) << "floats print as their shortest decimal";
  EXPECT_EQ(text, Kl_Host_Dump_Json()) << "the dump is deterministic";
}

// A float is written as the double of the fewest of 6 to 9 significant
// digits that read back (through that double) as the float, in the JSON
// library's layout.  Checked over a spread of every magnitude, the powers
// of two and their neighbours, subnormals, and values whose digits read
// back as another float only after rounding twice.
TEST(DumpFloat, FewestDigitsThatReadBackAsTheFloat) {
  auto expected = [](float f) {
    char buf[32];
    double d = 0;
    for (int digits = 6; digits <= 9; ++digits) {
      std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
      d = std::strtod(buf, nullptr);
      if (static_cast<float>(d) == f)
        break;
    }
    return nlohmann::json(d).dump();
  };
  std::vector<uint32_t> patterns{0x15ae43fdu, 0x15ae43feu, 0x3a01eef0u, 0x000074dfu, 0x3f800000u};
  for (uint64_t bits = 0; bits < 0x7f800000u; bits += 65521)
    patterns.push_back(static_cast<uint32_t>(bits));
  for (uint32_t e = 1; e < 255; ++e)
    for (uint32_t near : {0u, 1u, 0x7fffffu})
      patterns.push_back((e << 23 | near) - (near == 0x7fffffu ? 1u << 23 : 0));
  size_t wrong = 0;
  for (uint32_t p : patterns)
    for (uint32_t sign : {0u, 0x80000000u}) {
      float f;
      const uint32_t bits = p | sign;
      std::memcpy(&f, &bits, sizeof f);
      const std::string got = kl::dump_float_text(f), want = expected(f);
      if (got != want && ++wrong <= 5)
        ADD_FAILURE() << std::hex << bits << ": " << got << " instead of " << want;
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(kl::dump_float_text(0.1f), "0.1");
  EXPECT_EQ(kl::dump_float_text(-0.0f), "-0.0");
  EXPECT_EQ(kl::dump_float_text(std::numeric_limits<float>::infinity()), "null");
}

} // namespace
