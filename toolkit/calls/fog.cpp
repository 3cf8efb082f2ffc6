// Kv_Background (fog, groups..., 0), each group once at most:
//   type linear|nonlinear1|nonlinear2   how the amount grows with distance
//   distance float[2]                   where the amount is its minimum, its maximum
//   amount float[2]                     the minimum and maximum amount, 0 to 1
//   rgb float[3]                        the fog's colour
//   backdrop on|off                     whether the backdrop is fogged too
// The record is {type, distance, amount, rgb, backdrop}; a group left out
// keeps LightWave's default (linear, 0 to 1, 0 to 1, 130 130 140 of 255,
// off).
#include "toolkit/calls/fog.h"

#include "host/kv_toolkit.h"
#include "toolkit/calls/setting_values.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kl {

int32_t fog_record(ArgCursor& c) {
  using nlohmann::json;
  const float default_rgb[3] = {130 / 255.0f, 130 / 255.0f, 140 / 255.0f};
  const float unit[2] = {0.0f, 1.0f};
  json fog = {{"type", "linear"},
              {"distance", floats_json(unit, 2)},
              {"amount", floats_json(unit, 2)},
              {"rgb", floats_json(default_rgb, 3)},
              {"backdrop", "off"}};
  c.word("fog");
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    Kv_Token t{};
    if (c.accept_word("type")) {
      if (c.one_of(&t, {"linear", "nonlinear1", "nonlinear2"}))
        fog["type"] = std::string(word_of(t));
    } else if (c.accept_word("distance")) {
      const float* d = nullptr;
      if (finite_floats(c, &d, 2, "a fog distance")) {
        if (d[0] < 0.0f || d[1] < 0.0f)
          c.fail_at(c.position() - 1, "a fog distance is negative");
        else
          fog["distance"] = floats_json(d, 2);
      }
    } else if (c.accept_word("amount")) {
      const float* a = nullptr;
      if (finite_floats(c, &a, 2, "a fog amount")) {
        if (a[0] < 0.0f || a[0] > 1.0f || a[1] < 0.0f || a[1] > 1.0f)
          c.fail_at(c.position() - 1, "a fog amount is not between 0 and 1");
        else
          fog["amount"] = floats_json(a, 2);
      }
    } else if (c.accept_word("rgb")) {
      const float* rgb = nullptr;
      if (finite_floats(c, &rgb, 3, "the fog colour"))
        fog["rgb"] = floats_json(rgb, 3);
    } else if (c.accept_word("backdrop")) {
      if (c.one_of(&t, {"on", "off"}))
        fog["backdrop"] = std::string(word_of(t));
    } else {
      c.fail("expected type, distance, amount, rgb or backdrop");
    }
  }
  c.end();
  if (c.ok())
    db().fog = std::move(fog);
  return c.finish();
}

} // namespace kl
