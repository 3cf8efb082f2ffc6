// The keyspans extension (docs/scene-extensions.md): the span of every key
// of a channel and the channel's behaviours, for a host that knows the
// word, after the channel's keys went through the specified calls.
#pragma once

#include "host/kv_types.h"
#include "plugin/scene/scene_motion.h"

#include <cstdint>

// True when the host takes spans (asks Kv_Inquire_Token once per call).
bool lws_host_takes_spans();

// One channel's spans: n span types (LW_Span) and 4 n parameters, for the
// channel's keys in time order, and its behaviours (LW_Behavior).
void lws_send_channel_spans(void* channel, int32_t n, const int32_t* types, const float* params,
                            int16_t pre, int16_t post);

// LWSC 1: a motion or envelope with a key whose linear flag is set makes the
// span that ends at that key linear; its channels get their spans (the
// other keys TCB of their tension, continuity and bias).  Nothing for a
// motion without such a key or a host without the word.
void lws_send_motion_spans(const Import_IO_Channel_Record& record, const LW_Motion& motion);
void lws_send_envelope_spans(void* channel, const LW_Motion& envelope);
