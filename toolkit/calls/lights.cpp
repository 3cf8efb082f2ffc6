// Kv_Light: creates a light on its first call and sets its attributes.
//
//   Kv_Light (name, group..., 0), each group one of
//     model direction|point|spot|ambient
//     color rgb float[3]          intensity float
//     shinedir float[3]           shinefrom float[3]      shineat float[3]
//     cutoff float                delta float             (spot cone, degrees)
//     shadowtype raytrace|shadowmap|none
//     shadowmap "map name" { enabled on|off | shadowmapsize int[1]
//                            | useglobalvalues enabled on|off }
//     decay int[1]
//   and the extensions (docs/scene-extensions.md):
//     lightfalloff float          lightrange float
//     nospecular on|off (extension)
//     lightparent instance|object "node"
//     lightchannels Import_IO_Channel_Record* (filled with the light's channels)
//     viewenvelopes Import_IO_Channel_Record* (filled: slot 0 the cone angle's
//     envelope, 1 the edge angle's)
//
// "shinedir" is the direction from the scene towards a distant light (its
// light travels the opposite way), "shinefrom" a light's position and
// "shineat" the point a spot light aims at.
#include "host/kv_toolkit.h"
#include "toolkit/calls/animation.h"
#include "toolkit/calls/setting_values.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

// The channels "lightchannels" hands out, from slot 10: the light's motion
// as an instance's channels carry it, then its intensity.
constexpr int32_t kFirstLightSlot = 10;
constexpr std::array<std::string_view, 10> kLightChannelNames = {
    "position.x", "position.y",     "position.z",       "scale.x",       "scale.y",
    "scale.z",    "rotation.pitch", "rotation.heading", "rotation.bank", "intensity"};

constexpr std::array<std::string_view, 2> kEnvelopeNames = {"coneangle", "edgeangle"};

// What a call sets beyond the attributes.
struct Light_Extras {
  bool set_parent = false;
  kl::NodeRef parent;
  Import_IO_Channel_Record* record = nullptr;
  Import_IO_Channel_Record* envelopes = nullptr;
};

std::string word(Kv_Token t) { return std::string(kl::word_of(t)); }

// The sub-attributes that follow a shadow map's name.
void read_shadow_map(kl::ArgCursor& c, json& changes) {
  const char* map = nullptr;
  if (!c.string(&map))
    return;
  if (!*map) {
    c.fail_at(c.position() - 1, "a shadow map needs a name");
    return;
  }
  json& target = changes["shadowmap"][map];
  target = json::object();
  while (c.ok()) {
    if (c.accept_word("enabled")) {
      Kv_Token on{};
      if (c.one_of(&on, {"on", "off"}))
        target["enabled"] = word(on);
    } else if (c.accept_word("shadowmapsize")) {
      const int32_t* size = nullptr;
      if (!c.ints_in(&size, 1))
        return;
      if (*size < 1) {
        c.fail_at(c.position() - 1, "the shadow map size must be at least 1");
        return;
      }
      target["shadowmapsize"] = *size;
    } else if (c.accept_word("useglobalvalues")) {
      Kv_Token on{};
      if (c.word("enabled") && c.one_of(&on, {"on", "off"}))
        target["useglobalvalues"]["enabled"] = word(on);
    } else {
      return;
    }
  }
}

void read_parent(kl::ArgCursor& c, Light_Extras& extras) {
  Kv_Token kind{};
  const char* node = nullptr;
  if (!c.one_of(&kind, {"instance", "object"}) || !c.string(&node))
    return;
  const bool known = kl::is_word(kind, "instance") ? kl::db().instances.contains(node)
                                                   : kl::db().objects.contains(node);
  if (!known) {
    c.fail_at(c.position() - 1, "no " + word(kind) + " is named \"" + node + "\"");
    return;
  }
  extras.set_parent = true;
  extras.parent = {word(kind), node};
}

void read_group(kl::ArgCursor& c, json& changes, Light_Extras& extras) {
  Kv_Token t{};
  if (!c.one_of(&t, {"model", "color", "intensity", "shinedir", "shinefrom", "shineat", "cutoff",
                     "delta", "shadowtype", "shadowmap", "decay", "lightfalloff", "lightrange",
                     "lightparent", "lightchannels", "nospecular", "viewenvelopes"}))
    return;
  const std::string what = word(t);
  if (what == "lightparent") {
    read_parent(c, extras);
  } else if (what == "lightchannels" || what == "viewenvelopes") {
    void* record = nullptr;
    if (c.pointer_out(&record))
      (what == "lightchannels" ? extras.record : extras.envelopes) =
          static_cast<Import_IO_Channel_Record*>(record);
  } else if (what == "lightfalloff" || what == "lightrange") {
    float v = 0.0f;
    if (kl::finite_number(c, &v, what.c_str()))
      changes[what] = kl::float_json(v);
  } else if (what == "model") {
    Kv_Token m{};
    if (c.one_of(&m, {"direction", "point", "spot", "ambient"}))
      changes["model"] = word(m);
  } else if (what == "color") {
    const float* rgb = nullptr;
    if (c.word("rgb") && kl::finite_floats(c, &rgb, 3, "the colour"))
      changes["color"] = kl::floats_json(rgb, 3);
  } else if (what == "shinedir" || what == "shinefrom" || what == "shineat") {
    const float* v = nullptr;
    if (kl::finite_floats(c, &v, 3, what.c_str()))
      changes[what] = kl::floats_json(v, 3);
  } else if (what == "intensity" || what == "cutoff" || what == "delta") {
    float v = 0.0f;
    if (kl::finite_number(c, &v, what.c_str()))
      changes[what] = kl::float_json(v);
  } else if (what == "nospecular") {
    Kv_Token on{};
    if (c.one_of(&on, {"on", "off"}))
      changes["nospecular"] = word(on) == "on";
  } else if (what == "shadowtype") {
    Kv_Token s{};
    if (c.one_of(&s, {"raytrace", "shadowmap", "none"}))
      changes["shadowtype"] = word(s);
  } else if (what == "shadowmap") {
    read_shadow_map(c, changes);
  } else { // decay
    const int32_t* decay = nullptr;
    if (!c.ints_in(&decay, 1))
      return;
    if (*decay < 0) {
      c.fail_at(c.position() - 1, "the decay must not be negative");
      return;
    }
    changes["decay"] = *decay;
  }
}

} // namespace

extern "C" KV_API int32_t Kv_Light_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Light", list, count);
  const char* name = nullptr;
  if (c.string(&name) && !*name)
    c.fail_at(c.position() - 1, "a light needs a name");
  json changes = json::object();
  Light_Extras extras;
  while (c.ok() && !c.done() && !c.peek_int(0))
    read_group(c, changes, extras);
  c.end();
  if (c.ok()) {
    kl::Database& d = kl::db();
    kl::Light* light = d.lights.find(name);
    if (!light)
      light = &d.lights.add(name);
    light->attributes.merge_patch(changes);
    if (extras.set_parent)
      light->parent = extras.parent;
    if (extras.record) {
      kl::fill_channel_record(d, light->channels, kFirstLightSlot, kLightChannelNames.data(),
                              kLightChannelNames.size(), extras.record);
      // As for instances, slots 6..8 say that the rotation channels are there.
      for (int k = 0; k < 3; ++k)
        extras.record->slot[6 + k] = extras.record->slot[16 + k];
    }
    if (extras.envelopes)
      kl::fill_channel_record(d, light->envelopes, 0, kEnvelopeNames.data(), kEnvelopeNames.size(),
                              extras.envelopes);
  }
  return c.finish();
}
