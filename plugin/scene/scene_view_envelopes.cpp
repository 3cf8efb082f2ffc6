// Zoom, cone and edge envelopes onto the host's channels ("viewenvelopes").
#include "plugin/scene/scene_view_envelopes.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/common/tokens.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_motion.h"
#include "plugin/scene/scene_spans.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"

namespace {

constexpr const char* kWord = "viewenvelopes";

// One envelope onto a channel: LWSC 1's keys (with their linear flags as
// spans), or a newer scene's channel with its span types.
void send_envelope(void* channel, const LWS_View_Envelope& e) {
  if (!channel)
    return;
  if (e.keys.valid && e.keys.keys && e.keys.key_count > 0) {
    lw_send_envelope_keys(channel, e.keys);
    lws_send_envelope_spans(channel, e.keys);
  } else if (e.channel.count > 0) {
    const bool spans = lws_host_takes_spans();
    lws3_send_channel(channel, e.channel, 1.0, spans);
    if (spans)
      lws3_send_spans(channel, e.channel, 1.0);
  }
}

bool sending() { return !lw_import_keyframe0_only && lws_host_knows(kWord); }

} // namespace

bool lws_view_envelope_kept(const LWS_View_Envelope& e) {
  return (e.keys.valid && e.keys.key_count > 1) || e.channel.count > 1;
}

void lws_free_view_envelope(LWS_View_Envelope* e) {
  lw_free_motion_keyframe_data(&e->keys);
  e->keys.key_count = 0;
  lws3_envelope_free(&e->channel);
}

bool lws_read_view_value(float* out, LWS_View_Envelope* envelope, const char* keyword,
                         const char* what, const char* name) {
  lws_free_view_envelope(envelope);
  if (lws_host_knows(kWord)) {
    const int16_t ok = lws_read_float_keeping(out, &envelope->keys);
    if (!lws_view_envelope_kept(*envelope))
      lws_free_view_envelope(envelope); // one key is all in the value
    return ok;
  }
  int32_t keys = 0;
  const int16_t ok = lws_read_float_counting(out, &keys);
  if (ok)
    lws_note_first_key_only(keyword, what, name, keys, *out);
  return ok;
}

void lws_keep_view_channel(LWS3_Envelope* channel, LWS_View_Envelope* envelope, const char* keyword,
                           const char* what, const char* name) {
  lws_free_view_envelope(envelope);
  if (!lws_host_knows(kWord)) {
    lws_note_first_key_only(keyword, what, name, channel->count,
                            channel->count > 0 ? static_cast<float>(channel->keys[0].value) : 0.0f);
    return;
  }
  if (channel->count < 2)
    return;
  envelope->channel = *channel;
  *channel = LWS3_Envelope{};
}

void lws_send_camera_view_envelopes(const char* camera) {
  if (!lws_view_envelope_kept(scn->zoom_envelope) || !sending())
    return;
  Import_IO_Channel_Record channels{};
  Kv_Camera(camera, lw_token(kWord), &channels, 1, 0);
  send_envelope(channels.slot[kZoomEnvelopeSlot], scn->zoom_envelope);
}

void lws_send_light_view_envelopes(const char* light) {
  const bool cone = lws_view_envelope_kept(scn->cone_envelope);
  const bool edge = lws_view_envelope_kept(scn->edge_envelope);
  if ((!cone && !edge) || !sending())
    return;
  Import_IO_Channel_Record channels{};
  Kv_Light(light, lw_token(kWord), &channels, 0);
  if (cone)
    send_envelope(channels.slot[kConeEnvelopeSlot], scn->cone_envelope);
  if (edge)
    send_envelope(channels.slot[kEdgeEnvelopeSlot], scn->edge_envelope);
}
