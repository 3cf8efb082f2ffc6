// Envelopes of the camera's zoom factor and of a spot light's cone and edge
// angles, for a host that knows "viewenvelopes" (docs/scene-extensions.md).
// The specified calls keep the first key's value; the whole envelope goes
// onto the host's channels after the item's other calls.
#pragma once

#include "plugin/scene/scene_params.h"

// Slots of the "viewenvelopes" record: the camera's zoom factor in 0; a
// light's cone angle in 0, its edge angle in 1.
constexpr int kZoomEnvelopeSlot = 0;
constexpr int kConeEnvelopeSlot = 0;
constexpr int kEdgeEnvelopeSlot = 1;

bool lws_view_envelope_kept(const LWS_View_Envelope& envelope);
void lws_free_view_envelope(LWS_View_Envelope* envelope);
// Reads a value or an LWSC 1 envelope into `out` (the first key), keeping
// an envelope of two keys or more in `envelope` for a host that knows the
// word; for any other host the keys are counted and a note tells that only
// the first is kept (`keyword`, `what`, `name` as lws_note_first_key_only).
bool lws_read_view_value(float* out, LWS_View_Envelope* envelope, const char* keyword,
                         const char* what, const char* name);
// A newer scene's envelope channel (moved from *channel, which is emptied)
// or the note for a host without the word.
void lws_keep_view_channel(LWS3_Envelope* channel, LWS_View_Envelope* envelope, const char* keyword,
                           const char* what, const char* name);
// The camera's and the current light's envelopes, after their calls.
void lws_send_camera_view_envelopes(const char* camera);
void lws_send_light_view_envelopes(const char* light);
