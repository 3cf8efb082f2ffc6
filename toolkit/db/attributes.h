// The typed view of the attributes the toolkit calls keep as JSON (surfaces
// and their texture slots, textures, lights, cameras, the scene records and
// an instance's texture projection): each attribute's words, its type and
// its default, in one table.  Readers name an attribute by its constant
// (attr::texture::wrapu), so a misspelt attribute does not compile, and
// `get` returns the attribute's own type (an enumerator for a word of a
// fixed set); a value of another type reads as the default.
// tests/toolkit/db/attributes_test.cpp sets every attribute through the
// calls and reads it back here, which fails on a wrong word or a wrong type
// in the table.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kl::attr {

// Where a value sits in a record: one to three words, each naming a member
// of the object above it.
struct Path {
  std::array<std::string_view, 3> words{};
  size_t depth = 0;
  constexpr Path(std::string_view a) : words{a, {}, {}}, depth(1) {}
  constexpr Path(std::string_view a, std::string_view b) : words{a, b, {}}, depth(2) {}
  constexpr Path(std::string_view a, std::string_view b, std::string_view c)
      : words{a, b, c}, depth(3) {}
  // The last word, the attribute's own name.
  constexpr std::string_view word() const { return words[depth - 1]; }
};

// The kinds of value.
struct Number { // any JSON number
  Path path;
  double fallback;
};
struct Text { // a string
  Path path;
  std::string_view fallback;
};
struct Switch { // the word "on" or "off"
  Path path;
  bool fallback;
};
struct Flag { // true or false
  Path path;
  bool fallback;
};
struct Triple { // three numbers: a colour, a point, a direction
  Path path;
  std::array<double, 3> fallback;
};
struct Pair { // two numbers
  Path path;
  std::array<double, 2> fallback;
};
struct Group { // an object of further attributes (empty when absent)
  Path path;
};
// One of a fixed set of words, read as its enumerator: the words are the
// enumerators' names in their order; the default may lie beyond them.
template <class E, size_t N> struct Choice {
  Path path;
  std::array<std::string_view, N> words;
  E fallback;
};

namespace detail {

inline bool numbers(const nlohmann::json* v, size_t n) {
  if (!v || !v->is_array() || v->size() != n)
    return false;
  for (const nlohmann::json& e : *v)
    if (!e.is_number())
      return false;
  return true;
}

template <size_t N> std::array<double, N> numbers_of(const nlohmann::json& v) {
  std::array<double, N> out{};
  for (size_t i = 0; i < N; ++i)
    out[i] = v[i].get<double>();
  return out;
}

inline bool switch_word(const nlohmann::json* v) {
  return v && v->is_string() && (*v == "on" || *v == "off");
}

} // namespace detail

// The value at the path as the record holds it, null when it has none;
// `has` tells whether the record holds the attribute with its type, `get`
// its value, the default where the record has none of its type.
inline const nlohmann::json* find(const nlohmann::json& record, const Path& path) {
  const nlohmann::json* at = &record;
  for (size_t i = 0; i < path.depth; ++i) {
    if (!at->is_object())
      return nullptr;
    const auto it = at->find(path.words[i]);
    if (it == at->end())
      return nullptr;
    at = &*it;
  }
  return at;
}

inline bool has(const nlohmann::json& r, const Number& a) {
  const nlohmann::json* v = find(r, a.path);
  return v && v->is_number();
}
inline bool has(const nlohmann::json& r, const Text& a) {
  const nlohmann::json* v = find(r, a.path);
  return v && v->is_string();
}
inline bool has(const nlohmann::json& r, const Switch& a) {
  return detail::switch_word(find(r, a.path));
}
inline bool has(const nlohmann::json& r, const Flag& a) {
  const nlohmann::json* v = find(r, a.path);
  return v && v->is_boolean();
}
inline bool has(const nlohmann::json& r, const Triple& a) {
  return detail::numbers(find(r, a.path), 3);
}
inline bool has(const nlohmann::json& r, const Pair& a) {
  return detail::numbers(find(r, a.path), 2);
}
inline bool has(const nlohmann::json& r, const Group& a) {
  const nlohmann::json* v = find(r, a.path);
  return v && v->is_object();
}

inline double get(const nlohmann::json& r, const Number& a) {
  return has(r, a) ? find(r, a.path)->get<double>() : a.fallback;
}
inline std::string get(const nlohmann::json& r, const Text& a) {
  return has(r, a) ? find(r, a.path)->get<std::string>() : std::string(a.fallback);
}
inline bool get(const nlohmann::json& r, const Switch& a) {
  return has(r, a) ? *find(r, a.path) == "on" : a.fallback;
}
inline bool get(const nlohmann::json& r, const Flag& a) {
  return has(r, a) ? find(r, a.path)->get<bool>() : a.fallback;
}
inline std::array<double, 3> get(const nlohmann::json& r, const Triple& a) {
  return has(r, a) ? detail::numbers_of<3>(*find(r, a.path)) : a.fallback;
}
inline std::array<double, 2> get(const nlohmann::json& r, const Pair& a) {
  return has(r, a) ? detail::numbers_of<2>(*find(r, a.path)) : a.fallback;
}
template <class E, size_t N> bool has(const nlohmann::json& r, const Choice<E, N>& a) {
  const nlohmann::json* v = find(r, a.path);
  if (!v || !v->is_string())
    return false;
  for (std::string_view w : a.words)
    if (v->get_ref<const std::string&>() == w)
      return true;
  return false;
}
template <class E, size_t N> E get(const nlohmann::json& r, const Choice<E, N>& a) {
  if (!has(r, a))
    return a.fallback;
  const nlohmann::json* found = find(r, a.path);
  const std::string& v = found->get_ref<const std::string&>();
  size_t i = 0;
  while (a.words[i] != v)
    ++i;
  return static_cast<E>(i);
}
inline const nlohmann::json& get(const nlohmann::json& r, const Group& a) {
  static const nlohmann::json kNone = nlohmann::json::object();
  return has(r, a) ? *find(r, a.path) : kNone;
}

// Kv_Surface.
namespace surface {
inline constexpr Triple color{{"color"}, {1, 1, 1}};
inline constexpr Number diffuse{{"shadingcoeffs", "diffuse"}, 1.0};
inline constexpr Number luminous{{"shadingcoeffs", "luminous"}, 0.0};
inline constexpr Number specular{{"shadingcoeffs", "specular"}, 0.0};
inline constexpr Number reflect{{"shadingcoeffs", "reflect"}, 0.0};
inline constexpr Number ior{{"shadingcoeffs", "ior"}, 0.0};
inline constexpr Number shininess{{"model", "shininess"}, 0.0};
inline constexpr Group opacity{{"opacity"}};
inline constexpr Number facecoeff{{"opacity", "facecoeff"}, 1.0};
inline constexpr Switch edge{{"opacity", "edge"}, false};
inline constexpr Group sphenvmap{{"sphenvmap"}};
inline constexpr Switch sphenvmap_enabled{{"sphenvmap", "enabled"}, false};
inline constexpr Text sphenvmap_texturelink{{"sphenvmap", "texturelink"}, ""};
inline constexpr Group texture{{"texture"}}; // the texture slots, by name
// The extensions.
inline constexpr Switch doublesided{{"doublesided"}, false};
inline constexpr Switch additive{{"additive"}, false};
} // namespace surface

// One texture slot of a surface (an entry of surface::texture).
namespace slot {
inline constexpr Text texturelink{{"texturelink"}, ""};
inline constexpr Number uscale{{"uscale"}, 1.0};
inline constexpr Number vscale{{"vscale"}, 1.0};
inline constexpr Switch modulates_color{{"modulate", "color", "enabled"}, false};
inline constexpr Switch modulates_diffuse{{"modulate", "diffuse", "enabled"}, false};
inline constexpr Switch modulates_luminouscolor{{"modulate", "luminouscolor", "enabled"}, false};
inline constexpr Switch modulates_bump{{"modulate", "bump", "enabled"}, false};
inline constexpr Switch modulates_faceopacity{{"modulate", "faceopacity", "enabled"}, false};
inline constexpr Switch modulates_reflectopacity{{"modulate", "reflectopacity", "enabled"}, false};
inline constexpr Switch faceopacity_inverted{{"modulate", "faceopacity", "invert"}, false};
} // namespace slot

// Kv_Texture.
namespace texture {
enum class Kind { image, procedural, none };
inline constexpr Choice<Kind, 2> kind{{"kind"}, {"image", "procedural"}, Kind::none};
inline constexpr Text file{{"textureimage", "file"}, ""};
inline constexpr Switch wrapu{{"wrapu"}, false};
inline constexpr Switch wrapv{{"wrapv"}, false};
enum class Filter { mipmap, bilinear, nearest };
inline constexpr Choice<Filter, 3> filter{
    {"filter"}, {"mipmap", "bilinear", "nearest"}, Filter::mipmap};
// The extensions.
inline constexpr Text uvmap{{"uvmap"}, ""};
inline constexpr Text writtenas{{"writtenas"}, ""};
// How a wrap that is on repeats the image (the `wrapmodes` extension).
enum class Wrap_Mode { black, clamp, repeat, mirror };
inline constexpr Choice<Wrap_Mode, 4> wrapmodeu{
    {"wrapmodeu"}, {"black", "clamp", "repeat", "mirror"}, Wrap_Mode::repeat};
inline constexpr Choice<Wrap_Mode, 4> wrapmodev{
    {"wrapmodev"}, {"black", "clamp", "repeat", "mirror"}, Wrap_Mode::repeat};
} // namespace texture

// Kv_Light.
namespace light {
enum class Model { direction, point, spot, ambient };
inline constexpr Choice<Model, 4> model{
    {"model"}, {"direction", "point", "spot", "ambient"}, Model::direction};
inline constexpr Triple color{{"color"}, {1, 1, 1}};
inline constexpr Number intensity{{"intensity"}, 1.0};
inline constexpr Triple shinefrom{{"shinefrom"}, {0, 0, 0}};
inline constexpr Triple shineat{{"shineat"}, {0, 0, -1}};
inline constexpr Triple shinedir{{"shinedir"}, {0, 0, 1}};
inline constexpr Number cutoff{{"cutoff"}, 30.0};
inline constexpr Number delta{{"delta"}, 0.0};
inline constexpr Number decay{{"decay"}, 0.0};
enum class Shadow { raytrace, shadowmap, none };
inline constexpr Choice<Shadow, 3> shadowtype{
    {"shadowtype"}, {"raytrace", "shadowmap", "none"}, Shadow::raytrace};
// The shadow map the import names "default".
inline constexpr Switch default_shadowmap{{"shadowmap", "default", "enabled"}, false};
// The extensions.
inline constexpr Number lightfalloff{{"lightfalloff"}, 0.0};
inline constexpr Number lightrange{{"lightrange"}, 0.0};
inline constexpr Flag nospecular{{"nospecular"}, false};
} // namespace light

// Kv_Camera.
namespace camera {
inline constexpr Number focallength{{"focallength"}, 5.0};
inline constexpr Pair window{{"window"}, {10.0, 7.5}};
inline constexpr Triple lookfrom{{"lookfrom"}, {0, 0, 0}};
inline constexpr Triple lookat{{"lookat"}, {0, 0, -1}};
inline constexpr Triple lookup{{"lookup"}, {0, 1, 0}};
inline constexpr Number pixelaspect{{"pixelaspect"}, 1.0}; // the extension
} // namespace camera

// Kv_Options (Database::options).
namespace options {
inline constexpr Pair resolution{{"resolution"}, {480, 360}};
} // namespace options

// Kv_Animation (Database::animation), in ticks of 1/4800 s.
namespace animation {
inline constexpr Number starttime{{"starttime"}, 0};
inline constexpr Number endtime{{"endtime"}, 0};
inline constexpr Number framerate{{"framerate"}, 30};
inline constexpr Number firstframe{{"firstframe"}, 0}; // the extension
} // namespace animation

// Kv_Background (Database::background); the gradient's defaults are
// LightWave's.
namespace background {
enum class Scheme { color, gradient, surfacelink, none };
inline constexpr Choice<Scheme, 3> colorscheme{
    {"colorscheme"}, {"color", "gradient", "surfacelink"}, Scheme::none};
inline constexpr Triple color{{"color", "rgb"}, {0, 0, 0}};
inline constexpr Triple zenith{{"gradient", "color1"}, {0, 40 / 255.0, 80 / 255.0}};
inline constexpr Triple sky{{"gradient", "color2"}, {120 / 255.0, 180 / 255.0, 240 / 255.0}};
inline constexpr Triple ground{{"gradient", "color3"}, {50 / 255.0, 40 / 255.0, 30 / 255.0}};
inline constexpr Triple nadir{{"gradient", "color4"}, {100 / 255.0, 80 / 255.0, 60 / 255.0}};
inline constexpr Text surfacelink{{"surfacelink"}, ""};
} // namespace background

// Kv_Background's fog (Database::fog, the extension); LightWave's defaults.
namespace fog {
enum class Type { linear, nonlinear1, nonlinear2 };
inline constexpr Choice<Type, 3> type{
    {"type"}, {"linear", "nonlinear1", "nonlinear2"}, Type::linear};
inline constexpr Pair distance{{"distance"}, {0, 1}};
inline constexpr Pair amount{{"amount"}, {0, 1}};
inline constexpr Triple rgb{{"rgb"}, {130 / 255.0, 130 / 255.0, 140 / 255.0}};
inline constexpr Switch backdrop{{"backdrop"}, false};
} // namespace fog

// Kv_Txtrparam (Instance::txtrparam): the texture projection's frame.
namespace txtrparam {
inline constexpr Switch enabled{{"enabled"}, false};
enum class Model { orthographic, spherical, cylindrical, box };
inline constexpr Choice<Model, 4> model{
    {"model"}, {"orthographic", "spherical", "cylindrical", "box"}, Model::orthographic};
enum class Coordsystem { primitive, world };
inline constexpr Choice<Coordsystem, 2> coordsystem{
    {"coordsystem"}, {"primitive", "world"}, Coordsystem::primitive};
inline constexpr Triple origin{{"origin"}, {0, 0, 0}};
inline constexpr Triple upoint{{"upoint"}, {1, 0, 0}};
inline constexpr Triple vpoint{{"vpoint"}, {0, 1, 0}};
inline constexpr Triple wpoint{{"wpoint"}, {0, 0, 1}};
} // namespace txtrparam

} // namespace kl::attr
