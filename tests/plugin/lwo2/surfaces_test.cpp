// LWO2 surface attributes the surface output has no place for: read, the
// rest of the surface kept, and one note per object when a value differs
// from LightWave's default.
#include "tests/support/lwo2_writer.h"
#include "tests/support/object_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lwob::f32;
using lwob::sub_chunk;
using lwob::u16;

std::string value(const char* id, float v) { return sub_chunk(id, f32(v) + lwo2::vx(0)); }

std::string tmap(const std::string& items) {
  return sub_chunk("TMAP", sub_chunk("CNTR", f32(0) + f32(0) + f32(0) + lwo2::vx(0)) +
                               sub_chunk("SIZE", f32(1) + f32(1) + f32(1) + lwo2::vx(0)) + items);
}

// One triangle on surface "S" of the given sub-chunks, a diffuse level after
// them and a planar image block.
std::string object_with(const std::string& attributes, const std::string& block_tmap = "",
                        uint16_t projection = 0) {
  return lwo2::form(
      lwo2::tags({"S"}) + lwo2::layr(0) + lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
      lwo2::pols({{0, 1, 2}}) + lwo2::ptag_surf({{0, 0}}) + lwo2::clip_still(1, "wood.tga") +
      lwo2::surf("S", attributes + value("DIFF", 0.25f) +
                          lwo2::blok_image("COLR", projection, 1, projection == 5 ? "UV" : "",
                                           tmap(block_tmap))));
}

} // namespace

TEST(Lwo2Surfaces, AttributesWithNoPlaceAreReadAndNotedOnceWhenNotDefault) {
  const std::string note = "Object 'object.lwo': 1 surfaces use attributes that are not imported "
                           "(translucency, sharpness, bump strength, colour filter, alpha mode, "
                           "outlines, refraction images, texture rotation or reference objects).";
  const std::string defaults = value("TRNL", 0) + value("SHRP", 0) + value("BUMP", 1) +
                               value("CLRF", 0) + sub_chunk("ALPH", u16(2) + f32(1)) +
                               sub_chunk("LINE", u16(0)) + sub_chunk("RFOP", u16(3)) +
                               sub_chunk("TROP", u16(1)) + sub_chunk("TIMG", lwo2::vx(0));
  struct Case {
    const char* what;
    std::string attributes;
    std::string block_tmap;
    bool noted;
  };
  const Case cases[] = {
      {"LightWave's defaults", defaults, sub_chunk("OREF", lwob::name("(none)")), false},
      {"translucency", value("TRNL", 0.5f), "", true},
      {"sharpness", value("SHRP", 0.5f), "", true},
      {"bump strength", value("BUMP", 2), "", true},
      {"colour filter", value("CLRF", 0.5f), "", true},
      {"alpha mode", sub_chunk("ALPH", u16(1) + f32(0.5f)), "", true},
      {"outlines", sub_chunk("LINE", u16(1) + f32(2) + lwo2::vx(0)), "", true},
      {"refraction image", sub_chunk("TROP", u16(2)) + sub_chunk("TIMG", lwo2::vx(1)), "", true},
      {"several on one surface", value("TRNL", 0.5f) + value("SHRP", 0.5f), "", true},
      {"texture rotation", "", sub_chunk("ROTA", f32(0.5f) + f32(0) + f32(0) + lwo2::vx(0)), true},
      {"reference object", "", sub_chunk("OREF", lwob::name("Null")), true},
  };
  object_run::Settings s;
  s.explode = 0;
  const auto plain = object_run::read_bytes(object_with(""), s);
  ASSERT_TRUE(plain.ok) << plain.printed;
  ASSERT_EQ(plain.printed, "");
  ASSERT_EQ(plain.dump["textures"].size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = object_run::read_bytes(object_with(c.attributes, c.block_tmap), s);
    ASSERT_TRUE(r.ok) << r.printed;
    EXPECT_EQ(r.printed, c.noted ? note : "");
    // The surface, its later attributes and its texture are as without them.
    EXPECT_EQ(r.dump["surfaces"], plain.dump["surfaces"]);
    EXPECT_EQ(r.dump["textures"], plain.dump["textures"]);
  }
}

TEST(Lwo2Surfaces, AUvBlocksPlacementIsNotNoted) {
  // TMAP maps object space to texture space; a UV map does not pass
  // through it, so a UV block's rotation or reference object is no loss.
  object_run::Settings s;
  s.explode = 0;
  const auto plain = object_run::read_bytes(object_with("", "", 5), s);
  ASSERT_TRUE(plain.ok) << plain.printed;
  ASSERT_EQ(plain.dump["textures"].size(), 1u);
  for (const std::string& placement : {sub_chunk("ROTA", f32(0.5f) + f32(0) + f32(0) + lwo2::vx(0)),
                                       sub_chunk("OREF", lwob::name("Null"))}) {
    auto r = object_run::read_bytes(object_with("", placement, 5), s);
    ASSERT_TRUE(r.ok) << r.printed;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(r.dump["textures"], plain.dump["textures"]);
  }
}
