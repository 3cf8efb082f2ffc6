// The keyword loop of newer scenes and what each keyword does.  Items
// (objects, nulls, lights, the camera, bones) start with their keyword and
// own the lines up to the next item; motions are channels of envelopes;
// item numbers are hex with the item type in the top digit, resolved at
// the end of the scene (a ParentItem may name an item that comes later).
#include "plugin/common/tokens.h"
#include "plugin/scene/scene_lwsc3.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_fog.h"
#include "plugin/scene/scene_handlers.h"
#include "plugin/scene/scene_lights.h"
#include "plugin/scene/scene_lwsc3_envelope.h"
#include "plugin/scene/scene_lwsc3_lines.h"
#include "plugin/scene/scene_motion.h"
#include "plugin/scene/scene_objects.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_spans.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"
#include "plugin/scene/scene_view_envelopes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

enum Item : int16_t { ITEM_NONE, ITEM_OBJECT, ITEM_LIGHT, ITEM_CAMERA, ITEM_BONE };

// What a line leaves the scene read to do.
enum class Line_Outcome : int16_t {
  GO_ON,      // on with the next line
  SCENE_ENDS, // the file has ended: the scene is made from what was read
  READ_FAILS, // out of memory or blocks nested too deep (reported)
};

Line_Outcome after_skip(LWS3_Skip skip) {
  switch (skip) {
  case LWS3_Skip::CLOSED:
    return Line_Outcome::GO_ON;
  case LWS3_Skip::AT_END_OF_FILE:
    return Line_Outcome::SCENE_ENDS;
  case LWS3_Skip::TOO_DEEP:
    break;
  }
  return Line_Outcome::READ_FAILS;
}

Line_Outcome after_keys(LWS3_Keys_Read read) {
  switch (read) {
  case LWS3_Keys_Read::COMPLETE:
    return Line_Outcome::GO_ON;
  case LWS3_Keys_Read::AT_END_OF_FILE:
    return Line_Outcome::SCENE_ENDS;
  case LWS3_Keys_Read::READ_FAILS:
    break;
  }
  return Line_Outcome::READ_FAILS;
}

// The item type in the top digit of an id: 1 object (2 light, 3 camera, 4 bone).
constexpr uint32_t kTypeObject = 1;

// The host channel slot of each motion channel and, for the rotations, the
// slot that says the rotation is animatable.
constexpr std::array<int, kLws3Channels> kSlotOfChannel = {10, 11, 12, 17, 16, 18, 13, 14, 15};
// Position z, heading and pitch turn the other way in the toolkit.
constexpr std::array<double, kLws3Channels> kSignOfChannel = {1, 1, -1, -1, -1, 1, 1, 1, 1};

struct State {
  long format;
  int16_t item;
  int32_t record; // the current object's record, -1 none
  LWS3_Motion object_motion, light_motion, camera_motion;
  LWS3_Motion* motion;   // where Channel blocks go; null: read and dropped
  int32_t channel;       // the channel of the next envelope block, -1 none
  float* envelope_value; // takes the first value of the next envelope block
  // The object's dissolve (slot 0) and morph amount (slot 1): given, the
  // value, the envelope; sent when the object's block ends.
  int16_t envelope_slot; // the slot the next envelope block fills, -1 none
  bool extra_given[2];
  float extra_value[2];
  LWS3_Envelope extra_envelope[2];
  LWS3_Envelope scratch;
  // Per object record: its item id and its ParentItem id (0: none).
  uint32_t* ids;
  uint32_t* parents;
  uint32_t* morph_ids; // MorphTarget ids (0: none)
  int32_t id_capacity;
  int32_t objects;     // objects and nulls so far
  int32_t light_count; // lights so far (ids of lights without one)
  uint32_t light_parent_id;
  int32_t bones;
  int32_t cameras;
  bool camera_done; // a camera was read; later ones are not
  float focal_length, aperture_height;
  bool zoom_given;
  // PixelAspect (LWSC 3 on; LWSC 2: CustomPixelRatio under PixelAspectRatio
  // -1): a pixel's width over its height; 0 not given.
  float pixel_aspect;
  int32_t pixel_aspect_preset;
  int16_t pass_counter;
};
State st = {};

// Room for record r's ids.
bool reserve_ids(int32_t r) {
  if (r < st.id_capacity)
    return true;
  const int32_t capacity = std::max(64, st.id_capacity * 2);
  const size_t bytes = static_cast<size_t>(capacity) * sizeof(uint32_t);
  void* ids = st.ids ? Kv_Realloc_Memory(0, st.ids, bytes) : Kv_Alloc_Memory(0, 0, bytes);
  if (ids)
    st.ids = static_cast<uint32_t*>(ids);
  void* parents =
      st.parents ? Kv_Realloc_Memory(0, st.parents, bytes) : Kv_Alloc_Memory(0, 0, bytes);
  if (parents)
    st.parents = static_cast<uint32_t*>(parents);
  void* morphs =
      st.morph_ids ? Kv_Realloc_Memory(0, st.morph_ids, bytes) : Kv_Alloc_Memory(0, 0, bytes);
  if (morphs)
    st.morph_ids = static_cast<uint32_t*>(morphs);
  if (!ids || !parents || !morphs) {
    lw_report_fatal("Out of memory while re-allocating object info array");
    return false;
  }
  st.id_capacity = capacity;
  return true;
}

void bad_value(std::string_view keyword) {
  lw_report_in<192>(3,
                    "Line %d of the scene file: the values of '%.*s' are not understood; the "
                    "line is passed over.\n",
                    static_cast<int>(lws3_line_number()),
                    static_cast<int>(std::min<size_t>(keyword.size(), 64)), keyword.data());
}

// A colour of three numbers: 0..1 from LWSC 3 on, 0..255 in LWSC 2.
bool read_color(const char* p, float* rgb) {
  double v[3];
  for (double& x : v)
    if (!lws3_number(&p, &x))
      return false;
  const double scale = st.format == 2 ? 1.0 / 255.0 : 1.0;
  for (int i = 0; i < 3; ++i)
    rgb[i] = static_cast<float>(std::clamp(v[i] * scale, 0.0, 1.0));
  return true;
}

// A number, or "(envelope)": the first key of the envelope block that
// follows gives it.
bool read_value(const char* p, float* out) {
  const char* q = p;
  if (lws3_word(&q) == "(envelope)") {
    st.envelope_value = out;
    return true;
  }
  double v = 0;
  if (!lws3_number(&p, &v))
    return false;
  *out = static_cast<float>(std::clamp(v, -3.0e38, 3.0e38));
  return true;
}

bool motion_has_keys(const LWS3_Motion& m) {
  for (const LWS3_Envelope& e : m.channel)
    if (e.count > 0)
      return true;
  return false;
}

void note_animated(const LWS3_Motion& m) {
  for (const LWS3_Envelope& e : m.channel)
    if (e.count > 1 && scn)
      scn->animated = 1;
}

// The fixed placement with a pivot rotation: the matrix of the first key
// (pivot, scale, rotation, position) turned about the position, so that the
// pivot rotation stands between the rotation and the position.
void place_pivot_rotation(const char* instance, const LW_Keyframe& key) {
  if (st.record < 0 || !lws_read_state.object_info[st.record].has_pivot_rotation)
    return;
  float m[16];
  std::memcpy(m, lws_read_state.object_info[st.record].pivot_rotation, sizeof m);
  for (int c = 0; c < 3; ++c) {
    float turned = 0.0f;
    for (int k = 0; k < 3; ++k)
      turned += key.values[LW_KEY_POSITION_X + k] * m[4 * k + c];
    m[12 + c] = key.values[LW_KEY_POSITION_X + c] - turned;
  }
  Kv_Transform(lw_token("instance"), instance, lw_token("postmultiply"), lw_token("matrix"), m, 0);
}

// The object's motion onto its instance: its first key places it for the
// hierarchy (and is all with the option to import the first key only);
// otherwise each channel's keys, with their spans after the specified calls.
void apply_object_motion() {
  const char* instance = lws_read_state.current_instance_name;
  if (st.record < 0 || instance[0] == '\0' || !motion_has_keys(st.object_motion))
    return;
  note_animated(st.object_motion);
  if (lws3_motion_as_keys(st.object_motion, scn->frames_per_second, true, &scn->object_motion))
    lws_set_first_key(st.record, scn->object_motion.keys[0]);
  if (lw_import_keyframe0_only) {
    lw_apply_transforms(instance);
    place_pivot_rotation(instance, scn->object_motion.keys[0]);
    lw_free_motion_keyframe_data(&scn->object_motion);
    return;
  }
  lw_free_motion_keyframe_data(&scn->object_motion);
  Kv_Instance(instance, lw_token("replacechannels"), lw_token("eulerrotate"), 0);
  int32_t euler_order = 8;
  Kv_Instance(instance, lw_token("eulerorder"), &euler_order, 0);
  Import_IO_Channel_Record record{};
  if (Import_IO_Get_DefaultAnimationChannelPtrs(instance, &record) == 0)
    return;
  const bool spans = lws_host_takes_spans();
  auto channel_of = [&](int c) -> void* {
    const int slot = kSlotOfChannel[static_cast<size_t>(c)];
    // A rotation goes to its channel only when its marker slot is set.
    if (slot >= 16 && !record.slot[slot - 10])
      return nullptr;
    return record.slot[slot];
  };
  for (int c = 0; c < kLws3Channels; ++c)
    lws3_send_channel(channel_of(c), st.object_motion.channel[c],
                      kSignOfChannel[static_cast<size_t>(c)], spans);
  Import_IO_OptimizeTransformationChannels(instance);
  if (spans)
    for (int c = 0; c < kLws3Channels; ++c)
      lws3_send_spans(channel_of(c), st.object_motion.channel[c],
                      kSignOfChannel[static_cast<size_t>(c)]);
}

constexpr const char* kExtraWord[2] = {"dissolve", "morphamount"};

// ObjectDissolve (ObjDissolve) and MorphAmount (Metamorph): a value, or
// "(envelope)" and the block that follows.
void object_extra(int slot, const char* p, std::string_view word) {
  if (st.item != ITEM_OBJECT || st.record < 0)
    return;
  const char* q = p;
  if (lws3_word(&q) == "(envelope)") {
    st.envelope_slot = static_cast<int16_t>(slot);
    return;
  }
  double v = 0;
  if (!lws3_number(&p, &v)) {
    bad_value(word);
    return;
  }
  st.extra_given[slot] = true;
  st.extra_value[slot] = static_cast<float>(std::clamp(v, -3.0e38, 3.0e38));
  lws3_envelope_free(&st.extra_envelope[slot]);
}

// Dissolved at every key (or by the value): an object LightWave never draws.
bool dissolved_throughout() {
  const LWS3_Envelope& e = st.extra_envelope[0];
  if (e.count == 0)
    return st.extra_value[0] >= 1.0f;
  for (int32_t k = 0; k < e.count; ++k)
    if (!(e.keys[k].value >= 1.0))
      return false;
  return true;
}

// The dissolve and morph amount onto the object's instance, after its
// specified calls: the value (an envelope's first key), the envelope on the
// instance's envelope channel, hidden when dissolved throughout.
void send_object_extras() {
  const char* instance = lws_read_state.current_instance_name;
  if (st.record < 0 || instance[0] == '\0')
    return;
  for (int slot = 0; slot < 2; ++slot) {
    if (!st.extra_given[slot] || !lws_host_knows(kExtraWord[slot]))
      continue;
    float value = st.extra_value[slot];
    Kv_Instance(instance, lw_token(kExtraWord[slot]), &value, 0);
    if (slot == 0 && lws_host_knows("hidden") && dissolved_throughout())
      Kv_Instance(instance, lw_token("hidden"), lw_token("on"), 0);
    const LWS3_Envelope& e = st.extra_envelope[slot];
    if (e.count == 0 || lw_import_keyframe0_only || !lws_host_knows("envelopechannels"))
      continue;
    if (e.count > 1)
      scn->animated = 1;
    Import_IO_Channel_Record channels{};
    Kv_Instance(instance, lw_token("envelopechannels"), &channels, 0);
    const bool spans = lws_host_takes_spans();
    lws3_send_channel(channels.slot[slot], e, 1.0, spans);
    if (spans)
      lws3_send_spans(channels.slot[slot], e, 1.0);
  }
}

// MorphTarget: an item id (8 hex digits, resolved at the end of the scene)
// or, as LWSC 1 writes it, the target's number counted from 1.
void morph_target(const char* p) {
  if (st.item != ITEM_OBJECT || st.record < 0 || lws_current_object_record() != st.record)
    return;
  const char* q = p;
  const std::string_view word = lws3_word(&q);
  uint32_t id = 0;
  int32_t number = 0;
  const char* h = p;
  if (word.size() == 8 && lws3_hex(&h, &id) && (id >> 28) != 0) {
    st.morph_ids[st.record] = id;
  } else if (lws3_integer(&p, &number)) {
    st.morph_ids[st.record] =
        number < 1 ? 0u : (kTypeObject << 28) | static_cast<uint32_t>(number - 1);
  } else {
    bad_value("MorphTarget");
  }
}

void morph_surfaces(const char* p) {
  if (st.item != ITEM_OBJECT || st.record < 0 || lws_current_object_record() != st.record)
    return;
  int32_t on = 0;
  if (!lws3_integer(&p, &on)) {
    bad_value("MorphSurfaces");
    return;
  }
  lws_read_state.object_info[st.record].morph_surfaces = on != 0 ? 1 : 0;
}

// The record of an object id, or -1; ids are unique among the records
// that have one (from LWSC 4 on), else the objects' order.
int32_t record_of_id(uint32_t id) {
  const uint32_t number = id & 0x0FFFFFFFu;
  if (number < static_cast<uint32_t>(st.objects) && st.ids[number] == id)
    return static_cast<int32_t>(number);
  for (int32_t r = 0; r < st.objects; ++r)
    if (st.ids[r] == id)
      return r;
  return -1;
}

void finish_light() {
  if (!scn->light_name)
    return;
  lws3_motion_as_keys(st.light_motion, scn->frames_per_second, false, &scn->light_motion);
  note_animated(st.light_motion);
  if (st.light_parent_id != 0) {
    const int32_t r = record_of_id(st.light_parent_id);
    scn->light_parent = r;
    if (r < 0)
      lw_report_in<192>(3,
                        "A 'ParentItem' (%08X) of light '%s' names no object read before it; "
                        "the light is left unparented.\n",
                        static_cast<unsigned>(st.light_parent_id), scn->light_name);
  }
  if (scn->light_pending)
    lw_update_light_params();
  scn->light_pending = 0;
}

// The item that ends where the next starts (or the file ends).
void finish_item() {
  if (st.item == ITEM_OBJECT) {
    apply_object_motion();
    send_object_extras();
  } else if (st.item == ITEM_LIGHT) {
    finish_light();
  }
  for (int slot = 0; slot < 2; ++slot) {
    st.extra_given[slot] = false;
    lws3_envelope_free(&st.extra_envelope[slot]);
  }
  st.envelope_slot = -1;
  lws3_motion_free(&st.object_motion);
  lws3_motion_free(&st.light_motion);
  st.motion = nullptr;
  st.channel = -1;
  st.envelope_value = nullptr;
  st.record = -1;
}

// "[id] rest" of an item line from LWSC 4 on; the id or `fallback`.
uint32_t item_id(const char** p, uint32_t fallback) {
  uint32_t id = fallback;
  if (st.format >= 4 && lws3_id_before_more(*p))
    lws3_hex(p, &id);
  return id;
}

void start_object_record(uint32_t id) {
  LWS_Read_State& rs = lws_read_state;
  const int32_t r = rs.object_info_count - 1;
  if (r < 0 || !reserve_ids(r))
    return;
  st.ids[r] = id;
  st.parents[r] = 0;
  st.morph_ids[r] = 0;
  st.objects = rs.object_info_count;
  st.record = r;
}

void begin_item(int16_t item) {
  finish_item();
  st.item = item;
  scn->block = item == ITEM_OBJECT   ? LWS_BLOCK_OBJECT
               : item == ITEM_LIGHT  ? LWS_BLOCK_LIGHT
               : item == ITEM_CAMERA ? LWS_BLOCK_CAMERA
                                     : LWS_BLOCK_NONE;
  if (item != ITEM_OBJECT)
    lws_read_state.current_instance_name[0] = '\0';
}

// LoadObjectLayer layer [id] path; LoadObject path.
void load_object(const char* p, bool layer) {
  begin_item(ITEM_OBJECT);
  // The layer number is read; the object reader gives the whole object.
  int32_t layer_number = 1;
  if (layer && !lws3_integer(&p, &layer_number)) {
    bad_value("LoadObjectLayer");
    return;
  }
  const uint32_t id = item_id(&p, (kTypeObject << 28) | static_cast<uint32_t>(st.objects));
  char name[kNameBytes];
  lws_copy_bounded(name, lws3_rest(p), kNameBytes);
  line_num = lws3_line_number();
  lws_load_object_named(name);
  start_object_record(id);
}

void add_null(const char* p) {
  begin_item(ITEM_OBJECT);
  const uint32_t id = item_id(&p, (kTypeObject << 28) | static_cast<uint32_t>(st.objects));
  char name[kNameBytes];
  lws_copy_bounded(name, lws3_rest(p), kNameBytes);
  lws_make_null_named(name[0] ? name : "Null");
  start_object_record(id);
}

void add_light(const char* p) {
  begin_item(ITEM_LIGHT);
  item_id(&p, 0);
  ++st.light_count;
  lws_begin_light_block();
  if (scn->light_name)
    Kv_Free_Memory(scn->light_name);
  scn->light_name = nullptr;
  st.light_parent_id = 0;
}

void light_name(const char* p) {
  if (st.item != ITEM_LIGHT || scn->light_name)
    return;
  const char* name = lws3_rest(p);
  lws_name_light(name[0] ? name : "Light");
}

void light_setting(std::string_view word, const char* p) {
  if (st.item != ITEM_LIGHT || !scn->light_name)
    return;
  LWS_Scene_Params* s = scn;
  int32_t n = 0;
  double v = 0;
  bool ok = true;
  if (word == "NoSpecular") {
    // Only an extension: a host without its word is left as it was.
    if (!lws_host_knows("nospecular"))
      return;
    if (lws3_integer(&p, &n))
      s->no_specular = n != 0 ? 1 : 0;
    else
      bad_value(word);
    return;
  }
  if (word == "LightColor") {
    ok = read_color(p, s->light_color);
  } else if (word == "LightIntensity" || word == "LgtIntensity") {
    ok = read_value(p, &s->light_intensity);
  } else if (word == "LightType") {
    ok = lws3_integer(&p, &n);
    // Linear and area lights shine as the point light nearest them.
    if (ok && (n == 3 || n == 4)) {
      lw_report_in<192>(3, "Light '%s' is %s light; it is imported as a point light.\n",
                        s->light_name, n == 3 ? "a linear" : "an area");
      n = 1;
    }
    s->light_type = static_cast<int16_t>(std::clamp(n, -1, 2));
  } else if (word == "LightFalloffType") {
    ok = lws3_integer(&p, &n);
    s->falloff = n > 0 ? 1.0f : 0.0f;
    s->light_falloff = n > 0 ? 1.0f : 0.0f;
  } else if (word == "LightRange") {
    ok = read_value(p, &s->light_range);
  } else if (word == "LightConeAngle" || word == "ConeAngle") {
    ok = read_value(p, &s->cone_angle);
  } else if (word == "LightEdgeAngle" || word == "EdgeAngle") {
    ok = read_value(p, &s->edge_angle);
  } else if (word == "ShadowType") {
    ok = lws3_integer(&p, &n);
    s->shadow_type = static_cast<int16_t>(std::clamp(n, 0, 2));
  } else {
    (void)v;
    return;
  }
  if (!ok)
    bad_value(word);
  s->light_pending = 1;
}

void camera_setting(std::string_view word, const char* p) {
  if (st.item != ITEM_CAMERA || st.camera_done)
    return;
  LWS_Scene_Params* s = scn;
  bool ok = true;
  if (word == "ZoomFactor") {
    ok = read_value(p, &s->zoom_factor);
    st.zoom_given = ok;
  } else if (word == "FocalLength") {
    ok = read_value(p, &st.focal_length);
  } else if (word == "ApertureHeight") {
    ok = read_value(p, &st.aperture_height);
  } else if (word == "PixelAspect") {
    ok = read_value(p, &st.pixel_aspect);
  } else if (word == "PixelAspectRatio") {
    ok = lws3_integer(&p, &st.pixel_aspect_preset);
  } else if (word == "CustomPixelRatio") {
    float ratio = 0.0f;
    ok = read_value(p, &ratio);
    // Only the custom entry (-1) of LWSC 2's preset list says its ratio; the
    // presets' ratios are not public, so a preset keeps square pixels.
    if (ok && st.pixel_aspect_preset == -1)
      st.pixel_aspect = ratio;
  } else if (word == "FrameSize" || word == "CustomSize") {
    int32_t w = 0, h = 0;
    ok = lws3_integer(&p, &w) && lws3_integer(&p, &h);
    if (ok) {
      s->custom_size[0] = static_cast<int16_t>(std::clamp(w, 1, 32767));
      s->custom_size[1] = static_cast<int16_t>(std::clamp(h, 1, 32767));
    }
  }
  if (!ok)
    bad_value(word);
}

// ParentItem id: the item's parent (objects and lights; a camera's parent is
// not carried, as in LWSC 1).  ParentObject n (LWSC 2): the object n.
void parent_item(const char* p, bool by_number) {
  uint32_t id = 0;
  if (by_number) {
    int32_t n = 0;
    if (!lws3_integer(&p, &n)) {
      bad_value("ParentObject");
      return;
    }
    if (n < 1)
      return;
    id = (kTypeObject << 28) | static_cast<uint32_t>(n - 1);
  } else if (!lws3_hex(&p, &id)) {
    bad_value("ParentItem");
    return;
  }
  if ((id >> 28) != kTypeObject) {
    // Parents that are lights, cameras or bones have no toolkit form here.
    lw_report_in<160>(3,
                      "Line %d of the scene file: a parent of type %u (not an object) is "
                      "not carried.\n",
                      static_cast<int>(lws3_line_number()), static_cast<unsigned>(id >> 28));
    return;
  }
  if (st.item == ITEM_OBJECT && st.record >= 0)
    st.parents[st.record] = id;
  else if (st.item == ITEM_LIGHT)
    st.light_parent_id = id;
}

void pivot_position(const char* p) {
  if (st.item != ITEM_OBJECT || st.record < 0 || lws_current_object_record() < 0)
    return;
  double v[3];
  for (double& x : v)
    if (!lws3_number(&p, &x)) {
      bad_value("PivotPosition");
      return;
    }
  const float pivot[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                          static_cast<float>(v[2])};
  lws_set_pivot(st.record, pivot);
}

// PivotRotation h p b in toolkit axes: bank, then pitch, then heading,
// heading and pitch turned round as for the motion channels (row vectors,
// translation row left at 0). No public document gives the unit, so it is
// read as degrees, as the file's other angles outside envelopes are.
void pivot_rotation_matrix(const double* hpb, float* m) {
  constexpr double kRadians = 3.141592653589793 / 180.0;
  const double h = -hpb[0] * kRadians, p = -hpb[1] * kRadians, b = hpb[2] * kRadians;
  const double rb[3][3] = {
      {std::cos(b), std::sin(b), 0}, {-std::sin(b), std::cos(b), 0}, {0, 0, 1}};
  const double rp[3][3] = {
      {1, 0, 0}, {0, std::cos(p), std::sin(p)}, {0, -std::sin(p), std::cos(p)}};
  const double rh[3][3] = {
      {std::cos(h), 0, -std::sin(h)}, {0, 1, 0}, {std::sin(h), 0, std::cos(h)}};
  double bp[3][3] = {};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        bp[r][c] += rb[r][k] * rp[k][c];
  for (int i = 0; i < 16; ++i)
    m[i] = i % 5 == 0 ? 1.0f : 0.0f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k)
        v += bp[r][k] * rh[k][c];
      m[4 * r + c] = static_cast<float>(v);
    }
}

// The pivot rotation turns the object between its own rotation and its
// position: LightWave places a point by the pivot, the scale, the item's
// rotation, the pivot rotation and the position, in that order.  It goes to
// the rotation part of the instance's local axes, whose origin is the pivot.
// A light's or the camera's pivot rotation has no place in the LWSC 1 keys
// they go out as: told, and the item is placed without it.
void pivot_rotation(const char* p) {
  const bool object = st.item == ITEM_OBJECT && st.record >= 0 && lws_current_object_record() >= 0;
  const bool light = st.item == ITEM_LIGHT && scn->light_name;
  const bool camera = st.item == ITEM_CAMERA && !st.camera_done;
  if (!object && !light && !camera)
    return;
  double v[3];
  for (double& x : v)
    if (!lws3_number(&p, &x) || std::fabs(x) > 1.0e9) {
      bad_value("PivotRotation");
      return;
    }
  if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0)
    return;
  if (light) {
    lw_report_in<192>(3, "Light '%s' has a pivot rotation; it is placed without it.\n",
                      scn->light_name);
    return;
  }
  if (camera) {
    lw_report(3, "The camera has a pivot rotation; it is placed without it.\n");
    return;
  }
  float m[16];
  pivot_rotation_matrix(v, m);
  lws_set_pivot_rotation(st.record, m);
}

// ObjectMotion, LightMotion, CameraMotion, and the motions that have no
// place here (bones): what the Channel blocks that follow fill.
Line_Outcome start_motion(std::string_view word) {
  st.motion = nullptr;
  if (word == "ObjectMotion" && st.item == ITEM_OBJECT)
    st.motion = &st.object_motion;
  else if (word == "LightMotion" && st.item == ITEM_LIGHT)
    st.motion = &st.light_motion;
  else if (word == "CameraMotion" && st.item == ITEM_CAMERA && !st.camera_done)
    st.motion = &st.camera_motion;
  st.channel = -1;
  if (st.format != 2)
    return Line_Outcome::GO_ON;
  // LWSC 2: the channel count on the next line, then the channels.
  const char* line = lws3_next_line();
  if (!line)
    return Line_Outcome::SCENE_ENDS;
  int32_t channels = 0;
  const char* p = line;
  if (!lws3_integer(&p, &channels) || channels < 0) {
    bad_value(word);
    return Line_Outcome::GO_ON;
  }
  LWS3_Motion dropped = {};
  const LWS3_Keys_Read read = lws3_read_old_motion(st.motion ? st.motion : &dropped, channels);
  lws3_motion_free(&dropped);
  return after_keys(read);
}

LWS3_Keys_Read envelope_block() {
  if (st.envelope_slot >= 0) {
    const int slot = st.envelope_slot;
    st.envelope_slot = -1;
    LWS3_Envelope& e = st.extra_envelope[slot];
    const LWS3_Keys_Read read = lws3_read_envelope_block(&e);
    st.extra_given[slot] = e.count > 0;
    if (e.count > 0)
      st.extra_value[slot] = static_cast<float>(e.keys[0].value);
    return read;
  }
  if (st.envelope_value) {
    float* out = st.envelope_value;
    st.envelope_value = nullptr;
    const LWS3_Keys_Read read = lws3_read_envelope_block(&st.scratch);
    if (st.scratch.count > 0) {
      *out = static_cast<float>(st.scratch.keys[0].value);
      if (st.scratch.count > 1)
        scn->animated = 1;
      // A light's intensity keeps its keys for the host's light channels.
      if (out == &scn->light_intensity && st.scratch.count > 1)
        lws3_envelope_as_keys(st.scratch, scn->frames_per_second, &scn->light_envelope);
      if (out == &scn->zoom_factor)
        lws_keep_view_channel(&st.scratch, &scn->zoom_envelope, "ZoomFactor", "the camera",
                              nullptr);
      else if (out == &scn->cone_angle)
        lws_keep_view_channel(&st.scratch, &scn->cone_envelope, "ConeAngle", "light",
                              scn->light_name);
      else if (out == &scn->edge_angle)
        lws_keep_view_channel(&st.scratch, &scn->edge_envelope, "EdgeAngle", "light",
                              scn->light_name);
    }
    lws3_envelope_free(&st.scratch);
    return read;
  }
  LWS3_Envelope* target = nullptr;
  if (st.motion && st.channel >= 0 && st.channel < kLws3Channels)
    target = &st.motion->channel[st.channel];
  st.channel = -1;
  return lws3_read_envelope_block(target);
}

// The last camera motion as LWSC 1 keys and the zoom from the focal length
// when the file gives no zoom factor.
void finish_camera() {
  if (!st.zoom_given && st.focal_length > 0.0f && st.aperture_height > 0.0f)
    scn->zoom_factor = st.focal_length * 0.001f / (st.aperture_height * 0.5f);
  if (motion_has_keys(st.camera_motion)) {
    note_animated(st.camera_motion);
    // The camera's six channels; its scale channels stay empty (scale 1).
    lws3_motion_as_keys(st.camera_motion, scn->frames_per_second, false, &scn->camera_motion);
  }
}

// A pixel aspect other than 1, to a host that knows the word, for the
// camera the camera output made (square pixels send nothing).
void send_pixel_aspect() {
  const LW_Motion& m = scn->camera_motion;
  const float aspect = st.pixel_aspect;
  if (!m.valid || m.applied || m.key_count == 0 || !m.keys || !std::isfinite(aspect) ||
      aspect <= 0.0f || aspect == 1.0f || !lws_host_knows("pixelaspect"))
    return;
  float value = aspect;
  Kv_Camera("lightwave", lw_token("pixelaspect"), &value, 1, 0);
}

// Morph targets by id, as the records LWSC 1's morph output reads.
void resolve_morph_targets() {
  LWS_Read_State& rs = lws_read_state;
  for (int32_t r = 0; r < st.objects && r < rs.object_info_count; ++r) {
    if (st.morph_ids[r] == 0)
      continue;
    const int32_t target = record_of_id(st.morph_ids[r]);
    if (target < 0 && rs.object_info[r].own_instance)
      lw_report_in<192>(3,
                        "A 'MorphTarget' (%08X) of object '%s' names no object of the scene; "
                        "the morph is ignored.\n",
                        static_cast<unsigned>(st.morph_ids[r]), rs.object_info[r].own_instance);
    rs.object_info[r].morph_target = target;
  }
}

// Object parents by id, then the hierarchy LWSC 1 builds.
void resolve_parents() {
  for (int32_t r = 0; r < st.objects && r < lws_read_state.object_info_count; ++r) {
    if (st.parents[r] == 0)
      continue;
    const int32_t parent = record_of_id(st.parents[r]);
    if (parent < 0)
      lw_report_in<192>(3,
                        "A 'ParentItem' (%08X) names no object of the scene; the object is "
                        "left unparented.\n",
                        static_cast<unsigned>(st.parents[r]));
    lws_set_parent(r, parent);
  }
}

// The same outputs, in the same order, as at the end of an LWSC 1 scene;
// false when the hierarchy's build was stopped.
bool end_of_file_outputs() {
  finish_item();
  resolve_parents();
  resolve_morph_targets();
  lw_output_morph_targets();
  if (!lw_build_scene_hierarchy())
    return false;
  finish_camera();
  lw_output_camera();
  send_pixel_aspect();
  if (lw_import_keyframe0_only == 0 && scn->animated)
    lw_output_animation_range();
  lw_output_background();
  lws_output_fog();
  if (st.bones > 0)
    lw_report_in<160>(3,
                      "The scene's %d bones are not imported (they are counted and passed "
                      "over).\n",
                      static_cast<int>(st.bones));
  return true;
}

// The fog lines, read only for a host that takes the fog (scene_fog.h); a
// distance or amount may be an envelope, which gives its first key.
bool fog_setting(std::string_view word, const char* p) {
  if (!lws_fog_wanted())
    return true;
  LWS_Fog& f = lws_fog;
  int32_t n = 0;
  if (word == "FogType") {
    if (!lws3_integer(&p, &n))
      return false;
    f.type = n;
  } else if (word == "FogMinDistance") {
    return read_value(p, &f.min_distance);
  } else if (word == "FogMaxDistance") {
    return read_value(p, &f.max_distance);
  } else if (word == "FogMinAmount") {
    return read_value(p, &f.min_amount);
  } else if (word == "FogMaxAmount") {
    return read_value(p, &f.max_amount);
  } else if (word == "FogColor") {
    return read_color(p, f.color);
  } else if (word == "BackdropFog") {
    if (!lws3_integer(&p, &n))
      return false;
    f.backdrop = n != 0 ? 1 : 0;
  }
  return true;
}

void environment_setting(std::string_view word, const char* p) {
  LWS_Scene_Params* s = scn;
  bool ok = true;
  int32_t n = 0;
  float rgb[3];
  float f = 0;
  if (word == "FirstFrame") {
    ok = lws3_integer(&p, &s->first_frame);
  } else if (word == "LastFrame") {
    ok = lws3_integer(&p, &s->last_frame);
  } else if (word == "FrameStep") {
    ok = lws3_integer(&p, &s->frame_step);
  } else if (word == "FramesPerSecond") {
    ok = read_value(p, &s->frames_per_second);
  } else if (word == "AmbientColor") {
    ok = read_color(p, rgb);
    if (ok)
      lws_set_ambient_color(rgb);
  } else if (word == "AmbientIntensity" || word == "AmbIntensity") {
    ok = read_value(p, &f);
    if (ok)
      lws_set_ambient_intensity(f);
  } else if (word == "SolidBackdrop") {
    ok = lws3_integer(&p, &n);
    s->solid_backdrop = static_cast<int16_t>(std::clamp(n, -1, 1));
  } else if (word == "BackdropColor") {
    ok = read_color(p, s->backdrop_color);
  } else if (word == "ZenithColor") {
    ok = read_color(p, s->zenith_color);
  } else if (word == "SkyColor") {
    ok = read_color(p, s->sky_color);
  } else if (word == "GroundColor") {
    ok = read_color(p, s->ground_color);
  } else if (word == "NadirColor") {
    ok = read_color(p, s->nadir_color);
  } else if (word.rfind("Fog", 0) == 0 || word == "BackdropFog") {
    ok = fog_setting(word, p);
  }
  if (!ok)
    bad_value(word);
}

bool abort_requested() {
  if (++st.pass_counter < 10)
    return false;
  st.pass_counter = 0;
  Import_IO_Progress progress{};
  progress.size = 20;
  progress.bytes_read = lws3_bytes_read();
  progress.total_bytes = lws_read_state.file_length;
  progress.meshes_output = lw_object_count;
  progress.polygons_read = num_polygons_read;
  return Import_IO_Check_For_Abort(&progress) != 0;
}

// One line of the scene.
Line_Outcome dispatch(const char* line) {
  if (lws3_opens(line)) {
    const char* p = line + 1;
    if (lws3_word(&p) == "Envelope")
      // The end of the file inside an envelope is met again by the next line.
      return envelope_block() == LWS3_Keys_Read::READ_FAILS ? Line_Outcome::READ_FAILS
                                                            : Line_Outcome::GO_ON;
    st.envelope_value = nullptr;
    st.envelope_slot = -1;
    return after_skip(lws3_skip_block());
  }
  // "(envelope)" is followed at once by its block; any other line ends the
  // wait (LWSC 2's envelopes are lines of their own: the value keeps its
  // default).
  st.envelope_value = nullptr;
  st.envelope_slot = -1;
  if (lws3_closes(line))
    return Line_Outcome::GO_ON; // a stray closing brace
  const char* p = line;
  const std::string_view word = lws3_word(&p);
  if (word == "Plugin")
    return after_skip(lws3_skip_plugin());
  if (word == "LoadObjectLayer" || word == "LoadObject") {
    load_object(p, word == "LoadObjectLayer");
  } else if (word == "AddNullObject") {
    add_null(p);
  } else if (word == "AddLight") {
    add_light(p);
  } else if (word == "AddCamera") {
    // The first camera is the scene's; later ones are passed over.
    if (st.item == ITEM_CAMERA || st.cameras > 0)
      st.camera_done = true;
    ++st.cameras;
    begin_item(ITEM_CAMERA);
  } else if (word == "AddBone") {
    begin_item(ITEM_BONE);
    ++st.bones;
  } else if (word == "LightName") {
    light_name(p);
  } else if (word == "ObjectMotion" || word == "LightMotion" || word == "CameraMotion" ||
             word == "BoneMotion") {
    return start_motion(word);
  } else if (word == "Channel") {
    int32_t c = -1;
    st.channel = lws3_integer(&p, &c) ? c : -1;
  } else if (word == "ParentItem" || word == "ParentObject") {
    parent_item(p, word == "ParentObject");
  } else if (word == "PivotPosition") {
    pivot_position(p);
  } else if (word == "PivotRotation") {
    pivot_rotation(p);
  } else if (word == "ObjectDissolve" || word == "ObjDissolve") {
    object_extra(0, p, word);
  } else if (word == "MorphAmount" || word == "Metamorph") {
    object_extra(1, p, word);
  } else if (word == "MorphTarget") {
    morph_target(p);
  } else if (word == "MorphSurfaces") {
    morph_surfaces(p);
  } else if (st.item == ITEM_LIGHT) {
    light_setting(word, p);
  } else if (st.item == ITEM_CAMERA) {
    camera_setting(word, p);
  }
  // The scene's own settings, wherever they stand.
  environment_setting(word, p);
  return Line_Outcome::GO_ON;
}

} // namespace

void lws3_release() {
  lws3_motion_free(&st.object_motion);
  lws3_motion_free(&st.light_motion);
  lws3_motion_free(&st.camera_motion);
  lws3_envelope_free(&st.scratch);
  if (st.ids)
    Kv_Free_Memory(st.ids);
  if (st.parents)
    Kv_Free_Memory(st.parents);
  if (st.morph_ids)
    Kv_Free_Memory(st.morph_ids);
  for (LWS3_Envelope& e : st.extra_envelope)
    lws3_envelope_free(&e);
  st = State{};
  lws3_lines_end();
}

bool lws3_read_scene(LW_Reader* stream, long format) {
  lws3_release();
  st.format = format;
  st.record = -1;
  st.channel = -1;
  st.envelope_slot = -1;
  if (!lws3_lines_begin(stream))
    return false;
  // The LWSC line and the format number (on a line of its own, or after
  // LWSC on the same line).
  const char* first = lws3_next_line();
  const char* after = first ? first + (std::strncmp(first, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0) : "";
  after = lws3_rest(after + (std::strncmp(after, "LWSC", 4) == 0 ? 4 : 0));
  if (*after == '\0')
    lws3_next_line();
  for (;;) {
    if (abort_requested())
      return false;
    const char* line = lws3_next_line();
    if (!line)
      break;
    const Line_Outcome outcome = dispatch(line);
    if (outcome == Line_Outcome::READ_FAILS)
      return false;
    if (outcome == Line_Outcome::SCENE_ENDS)
      break;
  }
  return end_of_file_outputs() ? 1 : 0;
}
