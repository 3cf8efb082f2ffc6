// Kv_TxtrParam and Kv_Inquire_TxtrParam: the texture projection of an
// instance, a model and a frame of four points (origin and the ends of the
// u, v and w axes).
//
//   Kv_TxtrParam (instance, "name", group..., 0), each group closed by 1:
//     enabled on|off                       coordsystem world|primitive
//     origin float[3]   upoint float[3]    vpoint float[3]   wpoint float[3]
//     model orthographic|spherical|cylindrical|box
//   Kv_Inquire_TxtrParam (instance, "name", group..., 0): the same groups
//     with an output slot (token or float[3]) in place of each value.
//
// An instance that was never given a projection reports it disabled, in
// primitive coordinates, orthographic, with the unit frame at the origin.
#include "host/kv_toolkit.h"
#include "toolkit/calls/setting_values.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;

std::string word(Kv_Token t) { return std::string(kl::word_of(t)); }

struct Setting {
  std::string_view name;
  bool point; // float[3] when true, else a word
  std::string_view default_word;
  float default_point[3];
};

const Setting kSettings[] = {{"enabled", false, "off", {}},
                             {"coordsystem", false, "primitive", {}},
                             {"origin", true, {}, {0.0f, 0.0f, 0.0f}},
                             {"upoint", true, {}, {1.0f, 0.0f, 0.0f}},
                             {"vpoint", true, {}, {0.0f, 1.0f, 0.0f}},
                             {"wpoint", true, {}, {0.0f, 0.0f, 1.0f}},
                             {"model", false, "orthographic", {}}};

bool read_word_value(kl::ArgCursor& c, const Setting& s, Kv_Token* out) {
  if (s.name == "enabled")
    return c.one_of(out, {"on", "off"});
  if (s.name == "coordsystem")
    return c.one_of(out, {"world", "primitive"});
  return c.one_of(out, {"orthographic", "spherical", "cylindrical", "box"});
}

const Setting* read_setting_name(kl::ArgCursor& c) {
  Kv_Token t{};
  if (!c.one_of(&t, {"enabled", "coordsystem", "origin", "upoint", "vpoint", "wpoint", "model"}))
    return nullptr;
  for (const Setting& s : kSettings)
    if (kl::is_word(t, s.name))
      return &s;
  return nullptr;
}

// The instance named by the list's first two arguments, or null (reported).
kl::Instance* read_instance(kl::ArgCursor& c) {
  const char* name = nullptr;
  if (!c.word("instance") || !c.string(&name))
    return nullptr;
  kl::Instance* instance = kl::db().instances.find(name);
  if (!instance)
    c.fail_at(c.position() - 1, "no instance is named \"" + std::string(name) + "\"");
  return instance;
}

} // namespace

extern "C" KV_API int32_t Kv_TxtrParam_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_TxtrParam", list, count);
  kl::Instance* instance = read_instance(c);
  json changes = json::object();
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    const Setting* s = read_setting_name(c);
    if (!s)
      break;
    if (s->point) {
      const float* v = nullptr;
      if (kl::finite_floats(c, &v, 3, "a projection point"))
        changes[std::string(s->name)] = kl::floats_json(v, 3);
    } else {
      Kv_Token t{};
      if (read_word_value(c, *s, &t))
        changes[std::string(s->name)] = word(t);
    }
    c.closer();
  }
  c.end();
  if (c.ok())
    instance->txtrparam.merge_patch(changes);
  return c.finish();
}

extern "C" KV_API int32_t Kv_Inquire_TxtrParam_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Inquire_TxtrParam", list, count);
  const kl::Instance* instance = read_instance(c);
  struct Answer {
    const Setting* setting;
    Kv_Token* word_out;
    float* point_out;
  };
  std::vector<Answer> answers;
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    Answer a{read_setting_name(c), nullptr, nullptr};
    if (!a.setting)
      break;
    if (a.setting->point)
      c.floats_out(&a.point_out, 3);
    else
      c.token_out(&a.word_out);
    if (c.closer())
      answers.push_back(a);
  }
  c.end();
  if (c.ok()) {
    const json& p = instance->txtrparam;
    for (const Answer& a : answers) {
      const std::string key(a.setting->name);
      if (a.point_out) {
        for (size_t i = 0; i < 3; ++i)
          a.point_out[i] = p.contains(key) ? p[key][i].get<float>() : a.setting->default_point[i];
      } else {
        *a.word_out =
            kl::token_of(p.contains(key) ? p[key].get<std::string>() : a.setting->default_word);
      }
    }
  }
  return c.finish();
}
