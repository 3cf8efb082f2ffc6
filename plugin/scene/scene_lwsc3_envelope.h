// Channel envelopes of newer scenes: `{ Envelope ... }` blocks (LWSC 3 to
// 5) and LWSC 2's key lines read into key arrays, and a channel's keys onto
// a host channel: as TCB keys where TCB keys say it, with their spans for a
// host that takes them (keyspans), or sampled at every frame.
#pragma once

#include "envelope/lw_envelope.h"
#include "plugin/scene/scene_motion.h"

#include <cstdint>

// One channel: keys in time order (seconds, values as the file gives them).
struct LWS3_Envelope {
  LW_Env_Key* keys; // toolkit memory, owned
  int32_t count;
  int32_t capacity;
  int16_t pre, post; // LW_Behavior
};

// The nine channels of a motion: position x, y, z, heading, pitch, bank
// (radians), scale x, y, z; a camera's first six.
constexpr int kLws3Channels = 9;
struct LWS3_Motion {
  LWS3_Envelope channel[kLws3Channels];
};

void lws3_envelope_free(LWS3_Envelope* envelope);
void lws3_motion_free(LWS3_Motion* motion);
// Appends one key (kept in time order); false after an out-of-memory
// report.
bool lws3_envelope_add(LWS3_Envelope* envelope, const LW_Env_Key& key);
// The value at a time; `rest` without keys.
double lws3_envelope_at(const LWS3_Envelope& envelope, double seconds, double rest);

// How a read of key lines ended.
enum class LWS3_Keys_Read : int16_t {
  COMPLETE,       // read to its end (bad lines reported and passed over)
  AT_END_OF_FILE, // the file ends inside the keys
  READ_FAILS,     // out of memory or blocks nested too deep (reported)
};

// The body of an `{ Envelope` block, the line after it up to its `}`,
// into `envelope` (emptied first; null: read and dropped).  The end of
// the file inside the block is reported.
LWS3_Keys_Read lws3_read_envelope_block(LWS3_Envelope* envelope);
// LWSC 2: after the channel count, per channel a key count and its key
// lines "value time span p1 p2 p3", then the line of behaviours.  A bad
// key count or behaviour line ends the motion there (COMPLETE).
LWS3_Keys_Read lws3_read_old_motion(LWS3_Motion* motion, int32_t channels);

// The motion as LWSC 1 keys: one key at each time any channel has a key,
// every value the channel's value there (degrees, z negated); frames at
// `fps`.  With first_only only the first such key.  Fills `out` (toolkit
// memory); false when it has no key.
bool lws3_motion_as_keys(const LWS3_Motion& motion, float fps, bool first_only, LW_Motion* out);

// An envelope as LWSC 1 envelope keys (values[0], frames at `fps`): the
// keys of a light's intensity for the host's light channels.
bool lws3_envelope_as_keys(const LWS3_Envelope& envelope, float fps, LW_Motion* out);

// One channel's keys onto a host channel, every value times `sign` (the
// toolkit's z and angle directions).  Spans are sent afterwards with
// lws3_send_spans, once the specified calls of the item are done.
void lws3_send_channel(void* channel, const LWS3_Envelope& envelope, double sign, bool spans);
void lws3_send_spans(void* channel, const LWS3_Envelope& envelope, double sign);
// True when a channel needs more than TCB keys (spans or sampling).
bool lws3_needs_spans(const LWS3_Envelope& envelope);
