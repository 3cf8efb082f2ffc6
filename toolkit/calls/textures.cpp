// Kv_Texture: image and procedural textures, linked into surface texture
// slots by name.  A call names a texture and creates it when it is new; a
// call of the other kind replaces what the texture held.
//
//   Kv_Texture (name, image, group..., 0), each group closed by 1:
//     textureimage int "file"      (type code of Kv_Determine_Image_File_Type)
//     enabled on|off               filter mipmap|bilinear|nearest
//     wrapu enabled on|off         wrapv enabled on|off
//   and the extensions (docs/scene-extensions.md):
//     uvmap "name"                 (the UV map of the primitives' corner maps
//                                  the image is laid on)
//     writtenas "name as the file writes it"
//     wrapmodes black|clamp|repeat|mirror black|clamp|repeat|mirror (u, v)
//   Kv_Texture (name, procedural, group..., 0), each group closed by 1:
//     name "checker"|"grid"|"rawturbulence"|"off"
//     color1 rgb float[3]          color2 rgb float[3]
//     param1 float                 param2 float
//     enabled on|off
#include "host/kv_toolkit.h"
#include "toolkit/calls/setting_values.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"
#include "toolkit/io/image_types.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

namespace {

using nlohmann::json;

std::string word(Kv_Token t) { return std::string(kl::word_of(t)); }

// The toolkit's built-in procedurals; "off" renders nothing.
constexpr const char* kProcedurals[] = {"checker", "grid", "rawturbulence", "off"};

bool read_on_off(kl::ArgCursor& c, json& target) {
  Kv_Token on{};
  if (!c.one_of(&on, {"on", "off"}))
    return false;
  target = word(on);
  return true;
}

void read_image_group(kl::ArgCursor& c, json& changes) {
  Kv_Token t{};
  if (!c.one_of(&t, {"textureimage", "enabled", "filter", "wrapu", "wrapv", "uvmap", "writtenas",
                     "wrapmodes"}))
    return;
  const std::string what = word(t);
  if (what == "uvmap") {
    const char* map = nullptr;
    if (c.string(&map))
      changes["uvmap"] = map;
  } else if (what == "writtenas") {
    const char* written = nullptr;
    if (c.string(&written))
      changes["writtenas"] = written;
  } else if (what == "wrapmodes") {
    for (const char* key : {"wrapmodeu", "wrapmodev"}) {
      Kv_Token m{};
      if (!c.one_of(&m, {"black", "clamp", "repeat", "mirror"}))
        return;
      changes[key] = word(m);
    }
  } else if (what == "textureimage") {
    int32_t type = 0;
    const char* file = nullptr;
    if (!c.integer(&type))
      return;
    if (type < 0 || type >= kl::kImageTypeCount) {
      c.fail_at(c.position() - 1, "no image type has the code " + std::to_string(type));
      return;
    }
    if (c.string(&file))
      changes["textureimage"] = {
          {"type", type}, {"format", kl::image_type_word(type)}, {"file", file}};
  } else if (what == "enabled") {
    read_on_off(c, changes["enabled"]);
  } else if (what == "filter") {
    Kv_Token f{};
    if (c.one_of(&f, {"mipmap", "bilinear", "nearest"}))
      changes["filter"] = word(f);
  } else { // wrapu, wrapv
    if (c.word("enabled"))
      read_on_off(c, changes[what]);
  }
  c.closer();
}

void read_procedural_group(kl::ArgCursor& c, json& changes) {
  Kv_Token t{};
  if (!c.one_of(&t, {"name", "color1", "color2", "param1", "param2", "enabled"}))
    return;
  const std::string what = word(t);
  if (what == "name") {
    const char* name = nullptr;
    if (!c.string(&name))
      return;
    bool known = false;
    for (const char* p : kProcedurals)
      known = known || std::strcmp(p, name) == 0;
    if (!known) {
      c.fail_at(c.position() - 1, "no procedural texture is named \"" + std::string(name) + "\"");
      return;
    }
    changes["name"] = name;
  } else if (what == "color1" || what == "color2") {
    const float* rgb = nullptr;
    if (c.word("rgb") && kl::finite_floats(c, &rgb, 3, "the colour"))
      changes[what] = kl::floats_json(rgb, 3);
  } else if (what == "param1" || what == "param2") {
    float v = 0.0f;
    if (kl::finite_number(c, &v, "a procedural parameter"))
      changes[what] = v;
  } else {
    read_on_off(c, changes["enabled"]);
  }
  c.closer();
}

} // namespace

extern "C" KV_API int32_t Kv_Texture_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Texture", list, count);
  const char* name = nullptr;
  if (c.string(&name) && !*name)
    c.fail("a texture needs a name");
  Kv_Token kind{};
  c.one_of(&kind, {"image", "procedural"});
  const bool image = kl::is_word(kind, "image");
  json changes = json::object();
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    if (image)
      read_image_group(c, changes);
    else
      read_procedural_group(c, changes);
  }
  c.end();
  if (c.ok()) {
    kl::Table<kl::Attributed>& textures = kl::db().textures;
    kl::Attributed* texture = textures.find(name);
    if (!texture)
      texture = &textures.add(name);
    json& a = texture->attributes;
    if (a.value("kind", "") != word(kind))
      a = json{{"kind", word(kind)}};
    a.merge_patch(changes);
  }
  return c.finish();
}
