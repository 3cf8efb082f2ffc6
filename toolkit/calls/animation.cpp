// Keyframe controllers of animation channels, and the default channels of
// an instance.
//
//   Kv_AnimController (int32* result, ctrlrid, channel handle, group..., 0):
//     type kftcb 1
//     preextraptype|postextraptype reset|constant|cycle|oscillate|linear 1
//     keyframe int32* id, item..., 1 with the items
//       add | kfid int | time int32* | value float | tcb tension|cont|bias|easefrom|easeto float
//   keyspans extension (docs/scene-extensions.md):
//     behaviors reset|constant|repeat|oscillate|offsetrepeat|linear (pre) ... (post) 1
//     spans int n, int32* types[n], float* params[4 n], 1
//       the span of each of the channel's n keys in time order (0 TCB,
//       1 Hermite, 2 1D Bezier, 3 linear, 4 stepped, 5 2D Bezier) and its
//       four parameters; n must be the channel's key count
//   A keyframe group either adds a key (add, with a time) or edits the key
//   kfid; the key's id is stored in its id slot and result gets 1, both 0
//   when the call is refused.
#include "toolkit/calls/animation.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "toolkit/calls/setting_values.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/core/tokens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace kl {

void* channel_handle(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

Channel* channel_of_handle(Database& d, const void* handle) {
  const intptr_t id = reinterpret_cast<intptr_t>(handle);
  if (id < 1 || static_cast<size_t>(id) > d.channels.size())
    return nullptr;
  return &d.channels[static_cast<size_t>(id - 1)];
}

int32_t add_channel(Database& d, const std::string& name) {
  d.channels.emplace_back();
  d.channels.back().name = name;
  return static_cast<int32_t>(d.channels.size());
}

void clear_channels(Database& d, const std::vector<int32_t>& ids) {
  for (int32_t id : ids)
    if (Channel* ch = channel_of_handle(d, channel_handle(id))) {
      Channel fresh;
      fresh.name = std::move(ch->name);
      // Key ids keep counting, so an old id never names a new key.
      fresh.next_id = ch->next_id;
      *ch = std::move(fresh);
    }
}

void fill_channel_record(Database& d, std::vector<int32_t>& ids, int32_t first_slot,
                         const std::string_view* names, size_t name_count,
                         Import_IO_Channel_Record* record) {
  if (ids.size() != IMPORT_IO_CHANNEL_SLOTS)
    ids.resize(IMPORT_IO_CHANNEL_SLOTS, 0);
  for (size_t i = 0; i < name_count && first_slot + i < ids.size(); ++i) {
    int32_t& id = ids[static_cast<size_t>(first_slot) + i];
    if (id == 0)
      id = add_channel(d, std::string(names[i]));
  }
  for (size_t slot = 0; slot < IMPORT_IO_CHANNEL_SLOTS; ++slot)
    record->slot[slot] = channel_handle(ids[slot]);
}

} // namespace kl

namespace {

// The record slots of an instance's default channels.  Slots 6, 7 and 8 say
// that rotation about pitch, heading and bank is animatable: they hold the
// handles of slots 16, 17 and 18.  All other slots are null.
constexpr int32_t kFirstChannelSlot = 10;
constexpr std::array<std::string_view, 9> kChannelNames = {
    "position.x", "position.y",     "position.z",       "scale.x",      "scale.y",
    "scale.z",    "rotation.pitch", "rotation.heading", "rotation.bank"};
constexpr int32_t kRotationMarkerSlot = 6;
constexpr int32_t kRotationSlot = 16;

struct KeyStep {
  int32_t* id_out = nullptr;
  bool add = false;
  std::optional<int32_t> kfid, time;
  std::optional<float> value;
  std::array<std::optional<float>, 5> tcb; // tension, cont, bias, easefrom, easeto
};

constexpr std::array<std::string_view, 6> kSpanNames = {"tcb",    "hermite", "bezier",
                                                        "linear", "stepped", "bezier2d"};

const std::initializer_list<std::string_view> kBehaviorWords = {
    "reset", "constant", "repeat", "oscillate", "offsetrepeat", "linear"};

constexpr std::array<std::string_view, 5> kTcbWords = {"tension", "cont", "bias", "easefrom",
                                                       "easeto"};

kl::Keyframe* find_key(kl::Channel& ch, int32_t id) {
  if (!ch.keys.empty() && ch.keys.back().id == id)
    return &ch.keys.back();
  for (kl::Keyframe& k : ch.keys)
    if (k.id == id)
      return &k;
  return nullptr;
}

// Keys stay in time order; a key joins after those of the same time.
// Appending in time order, as motions arrive, costs nothing to search.
void insert_key(kl::Channel& ch, const kl::Keyframe& key) {
  if (ch.keys.empty() || ch.keys.back().time <= key.time) {
    ch.keys.push_back(key);
    return;
  }
  auto at = std::upper_bound(ch.keys.begin(), ch.keys.end(), key.time,
                             [](int32_t t, const kl::Keyframe& k) { return t < k.time; });
  ch.keys.insert(at, key);
}

void read_keyframe(kl::ArgCursor& c, kl::Channel* ch, KeyStep& k) {
  c.ints_out(&k.id_out, 1);
  const int32_t group_start = c.position();
  while (c.ok() && !c.done() && !c.peek_int(1) && !c.peek_int(0)) {
    Kv_Token t{};
    if (!c.one_of(&t, {"add", "kfid", "time", "value", "tcb"}))
      return;
    if (kl::is_word(t, "add")) {
      k.add = true;
    } else if (kl::is_word(t, "kfid")) {
      int32_t id = 0;
      if (c.integer(&id)) {
        k.kfid = id;
        if (ch && !find_key(*ch, id))
          c.fail_at(c.position() - 1, "the channel has no keyframe " + std::to_string(id));
      }
    } else if (kl::is_word(t, "time")) {
      const int32_t* time = nullptr;
      if (c.ints_in(&time, 1))
        k.time = *time;
    } else if (kl::is_word(t, "value")) {
      float v = 0.0f;
      if (kl::finite_number(c, &v, "the value"))
        k.value = v;
    } else {
      Kv_Token which{};
      float v = 0.0f;
      if (c.one_of(&which, {"tension", "cont", "bias", "easefrom", "easeto"}) &&
          kl::finite_number(c, &v, "the tcb value"))
        for (size_t i = 0; i < kTcbWords.size(); ++i)
          if (kl::is_word(which, kTcbWords[i]))
            k.tcb[i] = v;
    }
  }
  if (!c.ok())
    return;
  if (k.add && k.kfid)
    c.fail_at(group_start, "a keyframe group either adds a key or names one with kfid");
  else if (!k.add && !k.kfid)
    c.fail_at(group_start, "a keyframe group needs add or kfid");
  else if (k.add && !k.time)
    c.fail_at(group_start, "a new keyframe needs a time");
  c.closer(1);
}

struct Spans {
  const int32_t* types = nullptr; // null: none given
  const float* params = nullptr;
};

// "spans": one span per key of the channel as it stands before the call's
// own keyframe groups.
void read_spans(kl::ArgCursor& c, const kl::Channel* ch, Spans& out) {
  int32_t n = 0;
  const int32_t count_at = c.position();
  const int32_t* types = nullptr;
  const float* params = nullptr;
  if (!c.integer(&n))
    return;
  if (n < 0) {
    c.fail_at(count_at, "a span count cannot be negative");
    return;
  }
  if (!c.bulk_ints(&types, n) || !c.bulk_floats(&params, int64_t{4} * n) || !c.closer(1))
    return;
  if (ch && static_cast<size_t>(n) != ch->keys.size()) {
    c.fail_at(count_at, "the channel has " + std::to_string(ch->keys.size()) + " keys, not " +
                            std::to_string(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i)
    if (types[i] < 0 || static_cast<size_t>(types[i]) >= kSpanNames.size()) {
      c.fail_at(count_at + 1, "span type " + std::to_string(types[i]) + " is none of 0 to 5");
      return;
    }
  for (int64_t i = 0; i < int64_t{4} * n; ++i)
    if (!std::isfinite(params[i])) {
      c.fail_at(count_at + 2, "the span parameters must be finite");
      return;
    }
  out.types = types;
  out.params = params;
}

void apply_key(kl::Channel& ch, const KeyStep& k) {
  kl::Keyframe key;
  if (k.add) {
    key.id = ch.next_id++;
  } else {
    const kl::Keyframe* old = find_key(ch, *k.kfid);
    key = *old;
    // A new time may move the key; take it out and put it back in order.
    ch.keys.erase(ch.keys.begin() + (old - ch.keys.data()));
  }
  if (k.time)
    key.time = *k.time;
  if (k.value)
    key.value = *k.value;
  float* tcb[5] = {&key.tension, &key.continuity, &key.bias, &key.easefrom, &key.easeto};
  for (size_t i = 0; i < k.tcb.size(); ++i)
    if (k.tcb[i])
      *tcb[i] = *k.tcb[i];
  insert_key(ch, key);
  *k.id_out = key.id;
}

} // namespace

extern "C" {

KV_API int32_t Kv_AnimController_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_AnimController", list, count);
  int32_t* result = nullptr;
  c.ints_out(&result, 1);
  kl::Channel* ch = nullptr;
  void* handle = nullptr;
  const int32_t handle_at = c.position() + 1;
  if (c.word("ctrlrid") && c.pointer(&handle))
    ch = kl::channel_of_handle(kl::db(), handle);
  std::optional<std::string> type, pre, post, pre_behavior, post_behavior;
  std::vector<KeyStep> keys;
  Spans spans;
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    Kv_Token t{};
    if (!c.one_of(&t,
                  {"type", "preextraptype", "postextraptype", "keyframe", "behaviors", "spans"}))
      break;
    Kv_Token v{};
    if (kl::is_word(t, "spans")) {
      read_spans(c, ch, spans);
    } else if (kl::is_word(t, "behaviors")) {
      Kv_Token after{};
      if (c.one_of(&v, kBehaviorWords) && c.one_of(&after, kBehaviorWords) && c.closer(1)) {
        pre_behavior = std::string(kl::word_of(v));
        post_behavior = std::string(kl::word_of(after));
      }
    } else if (kl::is_word(t, "type")) {
      if (c.one_of(&v, {"kftcb"}) && c.closer(1))
        type = std::string(kl::word_of(v));
    } else if (kl::is_word(t, "keyframe")) {
      keys.emplace_back();
      read_keyframe(c, ch, keys.back());
    } else if (c.one_of(&v, {"reset", "constant", "cycle", "oscillate", "linear"}) && c.closer(1)) {
      (kl::is_word(t, "preextraptype") ? pre : post) = std::string(kl::word_of(v));
    }
  }
  c.end();
  // An unknown handle is reported once the list is read, so that every
  // keyframe id slot is known and receives 0.
  if (c.ok() && !ch)
    c.fail_at(handle_at, "no animation channel has this handle");
  if (c.ok()) {
    if (type)
      ch->type = *type;
    if (pre)
      ch->preextrap = *pre;
    if (post)
      ch->postextrap = *post;
    if (pre_behavior) {
      ch->prebehavior = *pre_behavior;
      ch->postbehavior = *post_behavior;
    }
    if (spans.types)
      for (size_t i = 0; i < ch->keys.size(); ++i) {
        ch->keys[i].span = std::string(kSpanNames[static_cast<size_t>(spans.types[i])]);
        for (size_t j = 0; j < 4; ++j)
          ch->keys[i].span_params[j] = spans.params[4 * i + j];
      }
    for (const KeyStep& k : keys)
      apply_key(*ch, k);
  } else {
    for (const KeyStep& k : keys)
      if (k.id_out)
        *k.id_out = 0;
  }
  if (result)
    *result = c.ok() ? 1 : 0;
  return c.finish();
}

// Fills the record with the instance's default channels, made on the first
// ask (and remade for slots an optimisation emptied); later asks hand out
// the same handles.
KV_API int16_t Import_IO_Get_DefaultAnimationChannelPtrs(const char* instance,
                                                         Import_IO_Channel_Record* record) {
  kl::LogLine("Import_IO_Get_DefaultAnimationChannelPtrs").str(instance).out().write();
  kl::Database& d = kl::db();
  kl::Instance* self = instance ? d.instances.find(instance) : nullptr;
  if (!self || !record) {
    kl::report_toolkit_error(4, "ERR_BAD_ARGUMENT", "Import_IO_Get_DefaultAnimationChannelPtrs",
                             std::string(record ? "no instance is named \"" +
                                                      std::string(instance ? instance : "") + "\""
                                                : "the channel record is null") +
                                 "; the call is ignored");
    return 0;
  }
  if (self->channels.size() != IMPORT_IO_CHANNEL_SLOTS)
    self->channels.resize(IMPORT_IO_CHANNEL_SLOTS, 0);
  for (size_t i = 0; i < kChannelNames.size(); ++i) {
    int32_t& id = self->channels[kFirstChannelSlot + i];
    if (id == 0)
      id = kl::add_channel(d, std::string(kChannelNames[i]));
  }
  for (int32_t slot = 0; slot < IMPORT_IO_CHANNEL_SLOTS; ++slot)
    record->slot[slot] = kl::channel_handle(self->channels[static_cast<size_t>(slot)]);
  for (int32_t k = 0; k < 3; ++k)
    record->slot[kRotationMarkerSlot + k] = record->slot[kRotationSlot + k];
  return 1;
}

// The optimisation drops the channels that received no key: an instance
// without a channel for a value keeps that value's rest state, which is all
// an empty channel says.
KV_API void Import_IO_OptimizeTransformationChannels(const char* instance) {
  kl::LogLine("Import_IO_OptimizeTransformationChannels").str(instance).write();
  kl::Database& d = kl::db();
  kl::Instance* self = instance ? d.instances.find(instance) : nullptr;
  if (!self) {
    kl::report_toolkit_error(4, "ERR_BAD_ARGUMENT", "Import_IO_OptimizeTransformationChannels",
                             "no instance is named \"" + std::string(instance ? instance : "") +
                                 "\"; the call is ignored");
    return;
  }
  for (int32_t& id : self->channels)
    if (const kl::Channel* ch = kl::channel_of_handle(d, kl::channel_handle(id)))
      if (ch->keys.empty())
        id = 0;
}

} // extern "C"
