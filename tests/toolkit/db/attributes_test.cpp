// The typed view of the attributes (toolkit/db/attributes.h): every
// attribute of the table is set through its call to a value other than its
// default and read back through the view, which fails on a word the calls
// do not write or a type they do not store; values of another type, and
// records without the attribute, read as the default.
#include "host/kv_toolkit.h"
#include "tests/support/basics.h"
#include "toolkit/db/attributes.h"
#include "toolkit/db/database_view.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace attr = kl::attr;

const kl::Database& d() { return kl::database_view(); }
const json& surface() { return d().surfaces.find("s")->attributes; }
const json& slot() { return attr::get(surface(), attr::surface::texture)["layer 1"]; }
const json& texture() { return d().textures.find("t")->attributes; }
const json& light() { return d().lights.find("lamp")->attributes; }
const json& camera() { return d().cameras.find("cam")->attributes; }
const json& txtrparam() { return d().instances.find("probe")->txtrparam; }

// Everything the table names, each set once to a value other than its default.
void set_everything() {
  Kl_Host_Reset();
  float rgb[3] = {0.25f, 0.5f, 0.75f}, from[3] = {1, 2, 3}, at[3] = {4, 5, 6}, dir[3] = {0, 1, 0};
  float half = 0.5f, two = 2.0f, ior = 1.5f, cone = 45.0f, edge = 5.0f, range = 8.0f;
  float window[2] = {12.0f, 9.0f}, up[3] = {1, 0, 0}, eye[3] = {0, 0, 5}, aim[3] = {0, 1, 0};
  int32_t gloss = 40, decay = 2, size[2] = {640, 480};
  int32_t start = 4800, end = 9600, rate = 25, first = 2400;
  ASSERT_EQ(Kv_Surface("s", tok("color"), tok("rgb"), rgb, tok("shadingcoeffs"), tok("diffuse"),
                       &half, tok("luminous"), &half, tok("specular"), &half, tok("reflect"), &half,
                       tok("ior"), &ior, 1, tok("model"), tok("phong"), tok("shininess"), &gloss, 1,
                       tok("opacity"), tok("facecoeff"), &half, tok("edge"), tok("enabled"),
                       tok("on"), tok("sphenvmap"), tok("enabled"), tok("on"), tok("texturelink"),
                       "t", 1, tok("doublesided"), tok("enabled"), tok("on"), tok("additive"),
                       tok("enabled"), tok("on"), 0),
            1);
  ASSERT_EQ(Kv_Surface("s", tok("texture"), "layer 1", tok("texturelink"), "t", tok("uscale"), &two,
                       tok("vscale"), &half, tok("modulate"), tok("color"), tok("enabled"),
                       tok("on"), tok("modulate"), tok("diffuse"), tok("enabled"), tok("on"),
                       tok("modulate"), tok("luminouscolor"), tok("enabled"), tok("on"),
                       tok("modulate"), tok("bump"), tok("enabled"), tok("on"), tok("modulate"),
                       tok("faceopacity"), tok("enabled"), tok("on"), tok("modulate"),
                       tok("faceopacity"), tok("invert"), tok("enabled"), tok("on"),
                       tok("modulate"), tok("reflectopacity"), tok("enabled"), tok("on"), 1, 0),
            1);
  ASSERT_EQ(Kv_Texture("t", tok("image"), tok("textureimage"), 0, "wood.png", 1, tok("wrapu"),
                       tok("enabled"), tok("on"), 1, tok("wrapv"), tok("enabled"), tok("on"), 1,
                       tok("filter"), tok("nearest"), 1, tok("uvmap"), "grain", 1, tok("writtenas"),
                       "maps\\wood.png", 1, tok("wrapmodes"), tok("mirror"), tok("clamp"), 1, 0),
            1);
  ASSERT_EQ(Kv_Light("lamp", tok("model"), tok("spot"), tok("color"), tok("rgb"), rgb,
                     tok("intensity"), &two, tok("shinefrom"), from, tok("shineat"), at,
                     tok("shinedir"), dir, tok("cutoff"), &cone, tok("delta"), &edge, tok("decay"),
                     &decay, tok("shadowtype"), tok("shadowmap"), tok("shadowmap"), "default",
                     tok("enabled"), tok("on"), tok("lightfalloff"), &half, tok("lightrange"),
                     &range, tok("nospecular"), tok("on"), 0),
            1);
  ASSERT_EQ(Kv_Camera("cam", tok("focallength"), &two, 1, tok("window"), window, 1, tok("lookfrom"),
                      eye, 1, tok("lookat"), aim, 1, tok("lookup"), up, 1, tok("pixelaspect"),
                      &half, 1, 0),
            1);
  ASSERT_EQ(Kv_Option(tok("resolution"), size, 0), 1);
  ASSERT_EQ(Kv_Animation(tok("starttime"), &start, tok("endtime"), &end, tok("framerate"), &rate,
                         tok("firstframe"), &first, 0),
            1);
  ASSERT_EQ(Kv_Add_Empty_Node(tok("instance"), "probe", 0), 1);
  ASSERT_EQ(Kv_TxtrParam(tok("instance"), "probe", tok("enabled"), tok("on"), 1, tok("model"),
                         tok("cylindrical"), 1, tok("coordsystem"), tok("world"), 1, tok("origin"),
                         from, 1, tok("upoint"), at, 1, tok("vpoint"), rgb, 1, tok("wpoint"), dir,
                         1, 0),
            1);
}

std::string named(const attr::Path& p) {
  std::string out;
  for (size_t i = 0; i < p.depth; ++i)
    out += (i ? "." : "") + std::string(p.words[i]);
  return out;
}

template <class A, class V> struct Case {
  std::function<const json&()> record;
  A attribute;
  V value;
};

// Each attribute read back: present with its type, with the value set,
// which is not its default.
template <class A, class V> void read_back(const std::vector<Case<A, V>>& cases) {
  for (const Case<A, V>& c : cases) {
    const std::string name = named(c.attribute.path);
    EXPECT_TRUE(attr::has(c.record(), c.attribute)) << name;
    EXPECT_EQ(attr::get(c.record(), c.attribute), c.value) << name;
    EXPECT_NE(V(c.attribute.fallback), c.value) << name << ": the case shows nothing";
  }
}

template <class E, size_t N>
void read_choice(const std::function<const json&()>& record, const attr::Choice<E, N>& a, E value) {
  read_back<attr::Choice<E, N>, E>({{record, a, value}});
}

// Every word of a choice, set through its call, reads as its enumerator.
template <class E, size_t N>
void every_word(const attr::Choice<E, N>& a, const std::function<int32_t(Kv_Token)>& set,
                const std::function<const json&()>& record) {
  for (size_t i = 0; i < N; ++i) {
    const std::string word(a.words[i]);
    EXPECT_EQ(set(tok(word.c_str())), 1) << word;
    EXPECT_EQ(attr::get(record(), a), static_cast<E>(i)) << word;
  }
}

using Triple = std::array<double, 3>;

TEST(Attributes, EveryAttributeReadsBackAsTheCallsSetIt) {
  set_everything();
  read_back<attr::Number, double>({
      {surface, attr::surface::diffuse, 0.5},
      {surface, attr::surface::luminous, 0.5},
      {surface, attr::surface::specular, 0.5},
      {surface, attr::surface::reflect, 0.5},
      {surface, attr::surface::ior, 1.5},
      {surface, attr::surface::shininess, 40},
      {surface, attr::surface::facecoeff, 0.5},
      {slot, attr::slot::uscale, 2.0},
      {slot, attr::slot::vscale, 0.5},
      {light, attr::light::intensity, 2.0},
      {light, attr::light::cutoff, 45.0},
      {light, attr::light::delta, 5.0},
      {light, attr::light::decay, 2},
      {light, attr::light::lightfalloff, 0.5},
      {light, attr::light::lightrange, 8.0},
      {camera, attr::camera::focallength, 2.0},
      {camera, attr::camera::pixelaspect, 0.5},
      {[]() -> const json& { return d().animation; }, attr::animation::starttime, 4800},
      {[]() -> const json& { return d().animation; }, attr::animation::endtime, 9600},
      {[]() -> const json& { return d().animation; }, attr::animation::framerate, 25},
      {[]() -> const json& { return d().animation; }, attr::animation::firstframe, 2400},
  });
  read_back<attr::Text, std::string>({
      {slot, attr::slot::texturelink, "t"},
      {surface, attr::surface::sphenvmap_texturelink, "t"},
      {texture, attr::texture::file, "wood.png"},
      {texture, attr::texture::uvmap, "grain"},
      {texture, attr::texture::writtenas, "maps\\wood.png"},
  });
  read_back<attr::Switch, bool>({
      {surface, attr::surface::edge, true},
      {surface, attr::surface::sphenvmap_enabled, true},
      {surface, attr::surface::doublesided, true},
      {surface, attr::surface::additive, true},
      {slot, attr::slot::modulates_color, true},
      {slot, attr::slot::modulates_diffuse, true},
      {slot, attr::slot::modulates_luminouscolor, true},
      {slot, attr::slot::modulates_bump, true},
      {slot, attr::slot::modulates_faceopacity, true},
      {slot, attr::slot::modulates_reflectopacity, true},
      {slot, attr::slot::faceopacity_inverted, true},
      {texture, attr::texture::wrapu, true},
      {texture, attr::texture::wrapv, true},
      {light, attr::light::default_shadowmap, true},
      {txtrparam, attr::txtrparam::enabled, true},
  });
  read_choice(texture, attr::texture::kind, attr::texture::Kind::image);
  read_choice(texture, attr::texture::filter, attr::texture::Filter::nearest);
  read_choice(texture, attr::texture::wrapmodeu, attr::texture::Wrap_Mode::mirror);
  read_choice(texture, attr::texture::wrapmodev, attr::texture::Wrap_Mode::clamp);
  read_choice(light, attr::light::model, attr::light::Model::spot);
  read_choice(light, attr::light::shadowtype, attr::light::Shadow::shadowmap);
  read_choice(txtrparam, attr::txtrparam::model, attr::txtrparam::Model::cylindrical);
  read_choice(txtrparam, attr::txtrparam::coordsystem, attr::txtrparam::Coordsystem::world);
  read_back<attr::Flag, bool>({{light, attr::light::nospecular, true}});
  read_back<attr::Triple, Triple>({
      {surface, attr::surface::color, {0.25, 0.5, 0.75}},
      {light, attr::light::color, {0.25, 0.5, 0.75}},
      {light, attr::light::shinefrom, {1, 2, 3}},
      {light, attr::light::shineat, {4, 5, 6}},
      {light, attr::light::shinedir, {0, 1, 0}},
      {camera, attr::camera::lookfrom, {0, 0, 5}},
      {camera, attr::camera::lookat, {0, 1, 0}},
      {camera, attr::camera::lookup, {1, 0, 0}},
      {txtrparam, attr::txtrparam::origin, {1, 2, 3}},
      {txtrparam, attr::txtrparam::upoint, {4, 5, 6}},
      {txtrparam, attr::txtrparam::vpoint, {0.25, 0.5, 0.75}},
      {txtrparam, attr::txtrparam::wpoint, {0, 1, 0}},
  });
  read_back<attr::Pair, std::array<double, 2>>({
      {camera, attr::camera::window, {12, 9}},
      {[]() -> const json& { return d().options; }, attr::options::resolution, {640, 480}},
  });
  for (const attr::Group& g :
       {attr::surface::opacity, attr::surface::sphenvmap, attr::surface::texture})
    EXPECT_TRUE(attr::has(surface(), g)) << named(g.path);
}

TEST(Attributes, EveryWordOfAChoiceReadsAsItsEnumerator) {
  set_everything();
  every_word(
      attr::texture::kind, [](Kv_Token k) { return Kv_Texture("t", k, 0); }, texture);
  every_word(
      attr::texture::filter,
      [](Kv_Token f) { return Kv_Texture("t", tok("image"), tok("filter"), f, 1, 0); }, texture);
  for (const auto* mode : {&attr::texture::wrapmodeu, &attr::texture::wrapmodev})
    every_word(
        *mode,
        [](Kv_Token m) { return Kv_Texture("t", tok("image"), tok("wrapmodes"), m, m, 1, 0); },
        texture);
  every_word(
      attr::light::model, [](Kv_Token m) { return Kv_Light("lamp", tok("model"), m, 0); }, light);
  every_word(
      attr::light::shadowtype, [](Kv_Token t) { return Kv_Light("lamp", tok("shadowtype"), t, 0); },
      light);
  every_word(
      attr::txtrparam::model,
      [](Kv_Token m) { return Kv_TxtrParam(tok("instance"), "probe", tok("model"), m, 1, 0); },
      txtrparam);
  every_word(
      attr::txtrparam::coordsystem,
      [](Kv_Token c) {
        return Kv_TxtrParam(tok("instance"), "probe", tok("coordsystem"), c, 1, 0);
      },
      txtrparam);
}

// The background takes one colour scheme at a time.
TEST(Attributes, BackgroundReadsBackAsTheCallsSetIt) {
  Kl_Host_Reset();
  float rgb[3] = {0.25f, 0.5f, 0.75f}, sky[3] = {0.1f, 0.2f, 0.3f};
  ASSERT_EQ(Kv_Background(tok("colorscheme"), tok("color"), tok("rgb"), rgb, 0), 1);
  const json& bg = d().background;
  EXPECT_EQ(attr::get(bg, attr::background::colorscheme), attr::background::Scheme::color);
  EXPECT_EQ(attr::get(bg, attr::background::color), (Triple{0.25, 0.5, 0.75}));
  ASSERT_EQ(Kv_Background(tok("colorscheme"), tok("gradient"), tok("color1"), tok("rgb"), rgb,
                          tok("color2"), tok("rgb"), sky, tok("color3"), tok("rgb"), rgb,
                          tok("color4"), tok("rgb"), sky, 0),
            1);
  EXPECT_EQ(attr::get(bg, attr::background::colorscheme), attr::background::Scheme::gradient);
  for (const auto& [which, value] :
       std::vector<std::pair<attr::Triple, Triple>>{{attr::background::zenith, {0.25, 0.5, 0.75}},
                                                    {attr::background::sky, {0.1, 0.2, 0.3}},
                                                    {attr::background::ground, {0.25, 0.5, 0.75}},
                                                    {attr::background::nadir, {0.1, 0.2, 0.3}}})
    for (size_t i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(static_cast<float>(attr::get(bg, which)[i]), static_cast<float>(value[i]))
          << named(which.path);
  ASSERT_EQ(Kv_Surface("sky", 0), 1);
  ASSERT_EQ(Kv_Background(tok("colorscheme"), tok("surfacelink"), "sky", 0), 1);
  EXPECT_EQ(attr::get(bg, attr::background::surfacelink), "sky");
  EXPECT_EQ(attr::get(bg, attr::background::colorscheme), attr::background::Scheme::surfacelink);
}

// The fog record, through the fog word; each type word reads as its enumerator.
TEST(Attributes, FogReadsBackAsTheCallsSetIt) {
  for (size_t i = 0; i < attr::fog::type.words.size(); ++i) {
    Kl_Host_Reset();
    const std::string word(attr::fog::type.words[i]);
    float distance[2] = {2.0f, 8.0f}, amount[2] = {0.25f, 0.75f}, rgb[3] = {0.5f, 0.25f, 1.0f};
    ASSERT_EQ(Kv_Background(tok("fog"), tok("type"), tok(word.c_str()), tok("distance"), distance,
                            tok("amount"), amount, tok("rgb"), rgb, tok("backdrop"), tok("on"), 0),
              1);
    const json& f = d().fog;
    EXPECT_EQ(attr::get(f, attr::fog::type), static_cast<attr::fog::Type>(i)) << word;
    EXPECT_EQ(attr::get(f, attr::fog::distance), (std::array<double, 2>{2, 8}));
    EXPECT_EQ(attr::get(f, attr::fog::amount), (std::array<double, 2>{0.25, 0.75}));
    EXPECT_EQ(attr::get(f, attr::fog::rgb), (Triple{0.5, 0.25, 1.0}));
    EXPECT_TRUE(attr::get(f, attr::fog::backdrop));
  }
}

// What the calls never store reads as the default: a missing record entry,
// a value of another type, a path through a value that is not an object.
TEST(Attributes, OtherTypesAndMissingValuesReadAsTheDefault) {
  const json record = json::parse(R"({"wrapu": {"enabled": "on"}, "color": [1, "x", 0],
      "shadingcoeffs": 3, "filter": 7, "nospecular": "on", "window": [1, 2, 3]})");
  EXPECT_FALSE(attr::get(record, attr::texture::wrapu)); // a group, not the word
  EXPECT_FALSE(attr::has(record, attr::texture::wrapu));
  EXPECT_EQ(attr::get(record, attr::surface::color), (Triple{1, 1, 1}));
  EXPECT_EQ(attr::get(record, attr::surface::diffuse), 1.0);
  EXPECT_EQ(attr::find(record, attr::surface::diffuse.path), nullptr);
  EXPECT_EQ(attr::get(record, attr::texture::filter), attr::texture::Filter::mipmap);
  EXPECT_EQ(attr::get(json{{"filter", "linear"}}, attr::texture::filter),
            attr::texture::Filter::mipmap); // not one of its words
  EXPECT_FALSE(attr::get(record, attr::light::nospecular));
  EXPECT_EQ(attr::get(record, attr::camera::window), (std::array<double, 2>{10.0, 7.5}));
  EXPECT_TRUE(attr::get(json::object(), attr::surface::texture).empty());
  EXPECT_TRUE(attr::get(json(), attr::surface::texture).empty());
}

} // namespace
