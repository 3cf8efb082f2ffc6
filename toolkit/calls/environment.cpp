// The scene environment: options, background and animation settings.
//
//   Kv_Option (group..., 0):      resolution int[2]  (width, height in pixels)
//   Kv_Option (objectfile, ...):  a try of a scene object's file search
//                                 (object_file_tries.cpp)
//   Kv_Background (group..., 0):  colorscheme color [rgb float[3]]
//                                 colorscheme gradient { horiztop enabled on|off
//                                   | horizbot enabled on|off | horizpos float
//                                   | color1..color4 rgb float[3] }
//                                 colorscheme surfacelink "surface"
//   Kv_Background (fog, ...):     the scene's fog (extension, fog.cpp)
//   Kv_Animation (group..., 0):   framerate | starttime | endtime | currtime
//                                 | framestep | framepause | firstframe
//                                 (extension), each int[1]
//   Kv_Inquire_Animation (group..., 0), each group closed by 1:
//                                 length | starttime | endtime | currtime
//                                 | framepause | framestep | framerate, int[1] out
//
// Times count ticks of 1/4800 s; the frame rate is in frames per second.
#include "host/kv_toolkit.h"
#include "toolkit/calls/fog.h"
#include "toolkit/calls/object_file_tries.h"
#include "toolkit/calls/read_errors.h"
#include "toolkit/calls/setting_values.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace {

using nlohmann::json;

std::string word(Kv_Token t) { return std::string(kl::word_of(t)); }

// ---- Kv_Option ----

void read_option(kl::ArgCursor& c, json& changes) {
  if (!c.word("resolution"))
    return;
  const int32_t* size = nullptr;
  if (!c.ints_in(&size, 2))
    return;
  if (size[0] < 1 || size[1] < 1) {
    c.fail_at(c.position() - 1, "the resolution must be at least 1 by 1");
    return;
  }
  changes["resolution"] = json::array({size[0], size[1]});
}

// ---- Kv_Background ----

void read_on_off(kl::ArgCursor& c, json& target, const char* key) {
  Kv_Token on{};
  if (c.word("enabled") && c.one_of(&on, {"on", "off"}))
    target[key]["enabled"] = word(on);
}

void read_gradient(kl::ArgCursor& c, json& gradient) {
  static constexpr std::array<const char*, 4> kColors = {"color1", "color2", "color3", "color4"};
  while (c.ok()) {
    if (c.accept_word("horiztop")) {
      read_on_off(c, gradient, "horiztop");
    } else if (c.accept_word("horizbot")) {
      read_on_off(c, gradient, "horizbot");
    } else if (c.accept_word("horizpos")) {
      float pos = 0.0f;
      if (kl::finite_number(c, &pos, "the horizon position"))
        gradient["horizpos"] = kl::float_json(pos);
    } else {
      const char* color = nullptr;
      for (const char* k : kColors)
        if (c.accept_word(k))
          color = k;
      if (!color)
        return;
      const float* rgb = nullptr;
      if (c.word("rgb") && kl::finite_floats(c, &rgb, 3, "the colour"))
        gradient[color] = kl::floats_json(rgb, 3);
    }
  }
}

void read_background(kl::ArgCursor& c, json& changes) {
  Kv_Token scheme{};
  if (!c.word("colorscheme") || !c.one_of(&scheme, {"color", "gradient", "surfacelink"}))
    return;
  const std::string what = word(scheme);
  changes["colorscheme"] = what;
  if (what == "color") {
    const float* rgb = nullptr;
    if (c.accept_word("rgb") && kl::finite_floats(c, &rgb, 3, "the colour"))
      changes["color"]["rgb"] = kl::floats_json(rgb, 3);
  } else if (what == "gradient") {
    read_gradient(c, changes["gradient"]);
  } else {
    const char* surface = nullptr;
    if (!c.string(&surface))
      return;
    if (!kl::db().surfaces.contains(surface)) {
      c.fail_at(c.position() - 1, "no surface is named \"" + std::string(surface) + "\"");
      return;
    }
    changes["surfacelink"] = surface;
  }
}

// ---- Kv_Animation, Kv_Inquire_Animation ----

// The host's settings before anything sets them: no range, 30 frames per
// second.
constexpr std::array<std::pair<std::string_view, int32_t>, 6> kAnimationDefaults = {{
    {"starttime", 0},
    {"endtime", 0},
    {"currtime", 0},
    {"framepause", 0},
    {"framestep", 1},
    {"framerate", 30},
}};

int32_t animation_value(const json& animation, std::string_view key) {
  if (key == "length") {
    const int64_t length = int64_t{animation_value(animation, "endtime")} -
                           int64_t{animation_value(animation, "starttime")};
    return static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
  }
  auto it = animation.find(std::string(key));
  if (it != animation.end() && it->is_number_integer())
    return it->get<int32_t>();
  for (const auto& [k, v] : kAnimationDefaults)
    if (k == key)
      return v;
  return 0;
}

void read_animation(kl::ArgCursor& c, json& changes) {
  Kv_Token t{};
  if (!c.one_of(&t, {"framerate", "starttime", "endtime", "currtime", "framestep", "framepause",
                     "firstframe"}))
    return;
  const std::string what = word(t);
  const int32_t* v = nullptr;
  if (!c.ints_in(&v, 1))
    return;
  if ((what == "framerate" || what == "framestep") && *v < 1) {
    c.fail_at(c.position() - 1, "the " + what + " must be at least 1");
    return;
  }
  if (what == "framepause" && *v < 0) {
    c.fail_at(c.position() - 1, "the framepause must not be negative");
    return;
  }
  changes[what] = *v;
}

} // namespace

extern "C" KV_API int32_t Kv_Option_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Option", list, count);
  if (c.peek_word("objectfile"))
    return kl::object_file_record(c);
  if (c.peek_word("readerror"))
    return kl::read_error_record(c);
  json changes = json::object();
  while (c.ok() && !c.done() && !c.peek_int(0))
    read_option(c, changes);
  c.end();
  if (c.ok())
    kl::db().options.merge_patch(changes);
  return c.finish();
}

extern "C" KV_API int32_t Kv_Background_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Background", list, count);
  if (c.peek_word("fog"))
    return kl::fog_record(c);
  json changes = json::object();
  while (c.ok() && !c.done() && !c.peek_int(0))
    read_background(c, changes);
  c.end();
  if (c.ok())
    kl::db().background.merge_patch(changes);
  return c.finish();
}

extern "C" KV_API int32_t Kv_Animation_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Animation", list, count);
  json changes = json::object();
  while (c.ok() && !c.done() && !c.peek_int(0))
    read_animation(c, changes);
  c.end();
  if (c.ok()) {
    // The stored settings are always whole, so the dump shows all of them.
    json& animation = kl::db().animation;
    for (const auto& [key, value] : kAnimationDefaults) {
      (void)value;
      animation[std::string(key)] = animation_value(animation, key);
    }
    animation.merge_patch(changes);
  }
  return c.finish();
}

extern "C" KV_API int32_t Kv_Inquire_Animation_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Inquire_Animation", list, count);
  std::array<std::pair<int32_t*, std::string>, 16> wanted{};
  size_t n = 0;
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    Kv_Token t{};
    int32_t* out = nullptr;
    if (!c.one_of(&t, {"length", "starttime", "endtime", "currtime", "framepause", "framestep",
                       "framerate"}) ||
        !c.ints_out(&out, 1) || !c.closer(1))
      break;
    if (n == wanted.size()) {
      c.fail_at(c.position() - 1, "too many settings asked for in one call");
      break;
    }
    wanted[n++] = {out, word(t)};
  }
  c.end();
  if (c.ok())
    for (size_t i = 0; i < n; ++i)
      *wanted[i].first = animation_value(kl::db().animation, wanted[i].second);
  return c.finish();
}
