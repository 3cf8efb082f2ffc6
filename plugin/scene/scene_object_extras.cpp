// Dissolve, morph and polygon-size keywords of an object's block, carried to
// a host that knows their words (scene_extensions.h).  LightWave fades an
// object by its dissolve (1: not drawn), blends its points towards its
// morph target's points by the morph amount, and draws each polygon scaled
// about its centre by the polygon size; the reader records these on the
// object's instance and never changes the object's own points.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/tokens.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_objects.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_spans.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"

#include <climits>
#include <cstdio>

namespace {

// Slots of the instance's envelope channels ("envelopechannels").
constexpr int kDissolveSlot = 0;
constexpr int kMorphAmountSlot = 1;

// The record the keyword belongs to, or -1: none when no object's block is
// open or when the host does not know the word.  The keyword's values are
// then left in the file, passed over as stray tokens.
int32_t record_for(const char* word) {
  if (!lws_host_knows(word))
    return -1;
  return lws_current_object_record();
}

// The instance of the current object's record.
const char* current_instance() { return lws_read_state.current_instance_name; }

// A value or an envelope sent as `word` (the value: the first key's), the
// envelope's keys onto the instance's envelope channel `slot`.  The keys
// stay in scn->object_envelope for the caller.
bool send_value_and_envelope(const char* word, int slot, float* value) {
  LW_Motion& envelope = scn->object_envelope;
  if (!lws_read_float_keeping(value, &envelope))
    return false;
  const char* instance = current_instance();
  Kv_Instance(instance, lw_token(word), value, 0);
  if (envelope.valid && !lw_import_keyframe0_only && lws_host_knows("envelopechannels")) {
    Import_IO_Channel_Record channels{};
    Kv_Instance(instance, lw_token("envelopechannels"), &channels, 0);
    lw_send_envelope_keys(channels.slot[slot], envelope);
    lws_send_envelope_spans(channels.slot[slot], envelope);
  }
  return true;
}

// Dissolved at every key: an object LightWave never draws.  A dissolve
// above 1 hides as much as 1 does.
bool dissolved_throughout(float value, const LW_Motion& envelope) {
  if (!envelope.valid || !envelope.keys)
    return value >= 1.0f;
  for (int32_t k = 0; k < envelope.key_count; ++k)
    if (!(envelope.keys[k].values[0] >= 1.0f))
      return false;
  return true;
}

} // namespace

bool lws_handle_ObjDissolve() {
  const int32_t r = record_for("dissolve");
  if (r < 0)
    return true;
  float dissolve = 0.0f;
  int16_t ok = send_value_and_envelope("dissolve", kDissolveSlot, &dissolve);
  if (ok && lws_host_knows("hidden") && dissolved_throughout(dissolve, scn->object_envelope))
    Kv_Instance(current_instance(), lw_token("hidden"), lw_token("on"), 0);
  lw_free_motion_keyframe_data(&scn->object_envelope);
  return ok;
}

bool lws_handle_Metamorph() {
  const int32_t r = record_for("morphamount");
  if (r < 0)
    return true;
  float amount = 0.0f;
  int16_t ok = send_value_and_envelope("morphamount", kMorphAmountSlot, &amount);
  lw_free_motion_keyframe_data(&scn->object_envelope);
  return ok;
}

bool lws_handle_PolygonSize() {
  const int32_t r = record_for("polygonsize");
  if (r < 0)
    return true;
  float size = 1.0f;
  if (!lws_read_float(&size))
    return false;
  Kv_Instance(current_instance(), lw_token("polygonsize"), &size, 0);
  return true;
}

// The target is named by number and may come later in the file: it is
// resolved once the whole scene is read.
bool lws_handle_MorphTarget() {
  const int32_t r = record_for("morphtarget");
  if (r < 0)
    return true;
  int32_t number = 0;
  if (!lws_read_long(&number))
    return false;
  lws_read_state.object_info[r].morph_target = number == INT32_MIN ? INT32_MIN : number - 1;
  return true;
}

bool lws_handle_MorphSurfaces() {
  const int32_t r = record_for("morphsurfaces");
  if (r < 0)
    return true;
  int32_t on = 0;
  if (!lws_read_long(&on))
    return false;
  lws_read_state.object_info[r].morph_surfaces = on != 0 ? 1 : 0;
  return true;
}

void lw_output_morph_targets() {
  LWS_Read_State& rs = lws_read_state;
  if (!rs.object_info || !lws_host_knows("morphtarget"))
    return;
  for (int32_t i = 0; i < rs.object_info_count; ++i) {
    const LWS_Object_Info& record = rs.object_info[i];
    if (record.morph_target == -1 || !record.own_instance)
      continue;
    const int32_t t = record.morph_target;
    if (t < 0 || t >= rs.object_info_count || t == i || !rs.object_info[t].own_instance) {
      lw_report_in<kLongMessageBytes>(
          3,
          "A 'MorphTarget' number (%ld) of object '%s' names no other object of the "
          "%d in the scene; the morph is ignored.\n",
          t == INT32_MIN ? static_cast<long>(INT32_MIN) : static_cast<long>(t) + 1,
          record.own_instance, static_cast<int>(rs.object_info_count));
      continue;
    }
    const char* target = rs.object_info[t].own_instance;
    if (record.morph_surfaces != -1 && lws_host_knows("morphsurfaces"))
      Kv_Instance(record.own_instance, lw_token("morphtarget"), lw_token("instance"), target,
                  lw_token("morphsurfaces"), lw_token(record.morph_surfaces ? "on" : "off"), 0);
    else
      Kv_Instance(record.own_instance, lw_token("morphtarget"), lw_token("instance"), target, 0);
  }
}
