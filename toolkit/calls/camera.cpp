// Kv_Camera and the camera's animation channels.
//
//   Kv_Camera (name, group..., 0), each group closed by 1:
//     active 1                        focallength float 1
//     formmappingtype type1..type4 1  projection perspective|orthographic 1
//     lookfrom float[3] 1             lookat float[3] 1
//     lookup float[3] 1               window float[2] 1
//   and the extensions (docs/scene-extensions.md):
//     camerachannels Import_IO_Channel_Record* 1 (filled with the camera's
//     own motion: slots 10..18 as an instance's position, scale, rotation)
//     pixelaspect float 1 (a pixel's width over its height)
//     viewenvelopes Import_IO_Channel_Record* 1 (filled: slot 0 the zoom
//     factor's envelope)
//
// A camera's channel record holds the eye point in slots 8 to 10, the aim
// point in 11 to 13 and the bank angle (degrees) in 14; the other slots are
// null.  Handles are channel ids cast to pointers.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "toolkit/calls/animation.h"
#include "toolkit/calls/setting_values.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

constexpr int32_t kFirstCameraSlot = 8;
constexpr int32_t kFirstMotionSlot = 10;
constexpr std::array<std::string_view, 9> kMotionChannelNames = {
    "position.x", "position.y",     "position.z",       "scale.x",      "scale.y",
    "scale.z",    "rotation.pitch", "rotation.heading", "rotation.bank"};
constexpr std::array<std::string_view, 1> kEnvelopeNames = {"zoomfactor"};
constexpr std::array<std::string_view, 7> kCameraChannelNames = {"eye.x", "eye.y", "eye.z", "aim.x",
                                                                 "aim.y", "aim.z", "bank"};

std::string word(Kv_Token t) { return std::string(kl::word_of(t)); }

bool positive(kl::ArgCursor& c, const float* v, int32_t n, const char* what) {
  for (int32_t i = 0; i < n; ++i)
    if (!(v[i] > 0.0f)) {
      c.fail_at(c.position() - 1, std::string(what) + " must be greater than 0");
      return false;
    }
  return true;
}

// The records a call fills: the camera's own motion, its envelopes.
struct Records {
  Import_IO_Channel_Record* motion = nullptr;
  Import_IO_Channel_Record* envelopes = nullptr;
};

void read_group(kl::ArgCursor& c, json& changes, bool& active, Records& records) {
  Kv_Token t{};
  if (!c.one_of(&t, {"active", "focallength", "formmappingtype", "projection", "lookfrom", "lookat",
                     "lookup", "window", "camerachannels", "pixelaspect", "viewenvelopes"}))
    return;
  const std::string what = word(t);
  if (what == "camerachannels" || what == "viewenvelopes") {
    void* r = nullptr;
    if (c.pointer_out(&r))
      (what == "camerachannels" ? records.motion : records.envelopes) =
          static_cast<Import_IO_Channel_Record*>(r);
  } else if (what == "active") {
    active = true;
  } else if (what == "pixelaspect") {
    float f = 0.0f;
    if (kl::finite_number(c, &f, "the pixel aspect") && positive(c, &f, 1, "the pixel aspect"))
      changes["pixelaspect"] = kl::float_json(f);
  } else if (what == "focallength") {
    float f = 0.0f;
    if (kl::finite_number(c, &f, "the focal length") && positive(c, &f, 1, "the focal length"))
      changes["focallength"] = kl::float_json(f);
  } else if (what == "formmappingtype") {
    Kv_Token m{};
    if (c.one_of(&m, {"type1", "type2", "type3", "type4"}))
      changes["formmappingtype"] = word(m);
  } else if (what == "projection") {
    Kv_Token p{};
    if (c.one_of(&p, {"perspective", "orthographic"}))
      changes["projection"] = word(p);
  } else if (what == "window") {
    const float* w = nullptr;
    if (kl::finite_floats(c, &w, 2, "the window") && positive(c, w, 2, "the window"))
      changes["window"] = kl::floats_json(w, 2);
  } else {
    const float* v = nullptr;
    if (kl::finite_floats(c, &v, 3, what.c_str()))
      changes[what] = kl::floats_json(v, 3);
  }
  c.closer(1);
}

} // namespace

extern "C" KV_API int32_t Kv_Camera_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Camera", list, count);
  const char* name = nullptr;
  if (c.string(&name) && !*name)
    c.fail_at(c.position() - 1, "a camera needs a name");
  json changes = json::object();
  bool active = false;
  Records records;
  while (c.ok() && !c.done() && !c.peek_int(0))
    read_group(c, changes, active, records);
  c.end();
  if (c.ok()) {
    kl::Table<kl::Camera>& cameras = kl::db().cameras;
    if (!cameras.contains(name))
      cameras.add(name);
    // One camera is active at a time.
    if (active)
      cameras.each([&](kl::Camera& other) { other.attributes["active"] = other.name == name; });
    kl::Camera* camera = cameras.find(name);
    camera->attributes.merge_patch(changes);
    if (Import_IO_Channel_Record* record = records.motion) {
      kl::fill_channel_record(kl::db(), camera->motion, kFirstMotionSlot,
                              kMotionChannelNames.data(), kMotionChannelNames.size(), record);
      // As for instances, slots 6..8 say that the rotation channels are there.
      for (int k = 0; k < 3; ++k)
        record->slot[6 + k] = record->slot[16 + k];
    }
    if (records.envelopes)
      kl::fill_channel_record(kl::db(), camera->envelopes, 0, kEnvelopeNames.data(),
                              kEnvelopeNames.size(), records.envelopes);
  }
  return c.finish();
}

// Fills the record with the camera's channels, made on the first ask (and
// remade for slots an optimisation emptied); later asks hand out the same
// handles.
extern "C" KV_API int16_t Import_IO_Get_DefaultCameraAnimationChannelPtrs(
    const char* camera_name, Import_IO_Channel_Record* record) {
  kl::LogLine("Import_IO_Get_DefaultCameraAnimationChannelPtrs").str(camera_name).out().write();
  kl::Database& db = kl::db();
  kl::Camera* camera = camera_name ? db.cameras.find(camera_name) : nullptr;
  if (!camera || !record) {
    kl::report_toolkit_error(
        4, "ERR_BAD_ARGUMENT", "Import_IO_Get_DefaultCameraAnimationChannelPtrs",
        std::string(record ? "no camera is named \"" + std::string(camera_name ? camera_name : "") +
                                 "\""
                           : "the channel record is null") +
            "; the call is ignored");
    return 0;
  }
  if (camera->channels.size() != IMPORT_IO_CHANNEL_SLOTS)
    camera->channels.resize(IMPORT_IO_CHANNEL_SLOTS, 0);
  for (size_t i = 0; i < kCameraChannelNames.size(); ++i) {
    int32_t& id = camera->channels[kFirstCameraSlot + i];
    if (id == 0)
      id = kl::add_channel(db, std::string(kCameraChannelNames[i]));
  }
  for (int32_t slot = 0; slot < IMPORT_IO_CHANNEL_SLOTS; ++slot)
    record->slot[slot] = kl::channel_handle(camera->channels[static_cast<size_t>(slot)]);
  return 1;
}

// As for instances, the optimisation drops the channels that received no
// key: the camera then keeps its static view for that value.
extern "C" KV_API void Import_IO_OptimizeCameraTransformationChannels(const char* camera_name) {
  kl::LogLine("Import_IO_OptimizeCameraTransformationChannels").str(camera_name).write();
  kl::Database& db = kl::db();
  kl::Camera* camera = camera_name ? db.cameras.find(camera_name) : nullptr;
  if (!camera) {
    kl::report_toolkit_error(4, "ERR_BAD_ARGUMENT",
                             "Import_IO_OptimizeCameraTransformationChannels",
                             "no camera is named \"" + std::string(camera_name ? camera_name : "") +
                                 "\"; the call is ignored");
    return;
  }
  for (int32_t& id : camera->channels)
    if (const kl::Channel* ch = kl::channel_of_handle(db, kl::channel_handle(id)))
      if (ch->keys.empty())
        id = 0;
}
