#include "tests/support/lwo2_writer.h"

namespace lwo2 {

std::string form(std::string_view body, std::string_view type) {
  return lwob::raw_form(static_cast<int32_t>(4 + body.size()), type, body);
}

std::string vx(uint32_t index) {
  if (index < 0xFF00)
    return lwob::u16(static_cast<uint16_t>(index));
  return lwob::u32(0xFF000000u | index);
}

std::string tags(const std::vector<std::string>& names) {
  std::string data;
  for (const std::string& n : names)
    data += lwob::name(n);
  return lwob::chunk("TAGS", data);
}

std::string layr(uint16_t number, uint16_t flags, lwob::Point pivot, std::string_view layer_name,
                 int32_t parent) {
  std::string data = lwob::u16(number) + lwob::u16(flags);
  for (float p : pivot)
    data += lwob::f32(p);
  data += lwob::name(layer_name);
  if (parent >= 0)
    data += lwob::u16(static_cast<uint16_t>(parent));
  return lwob::chunk("LAYR", data);
}

std::string pols(const std::vector<Polygon>& polygons, std::string_view type) {
  std::string data(type);
  for (const Polygon& p : polygons) {
    data += lwob::u16(static_cast<uint16_t>(p.size()));
    for (uint32_t v : p)
      data += vx(v);
  }
  return lwob::chunk("POLS", data);
}

std::string ptag(std::string_view type, const std::vector<std::pair<uint32_t, uint16_t>>& entries) {
  std::string data(type);
  for (const auto& [polygon, tag] : entries)
    data += vx(polygon) + lwob::u16(tag);
  return lwob::chunk("PTAG", data);
}

std::string ptag_surf(const std::vector<std::pair<uint32_t, uint16_t>>& entries) {
  return ptag("SURF", entries);
}

namespace {

std::string map_chunk(std::string_view id, bool per_polygon, std::string_view type,
                      uint16_t dimension, std::string_view map_name,
                      const std::vector<Map_Entry>& entries) {
  std::string data = std::string(type) + lwob::u16(dimension) + lwob::name(map_name);
  for (const Map_Entry& e : entries) {
    data += vx(e.point);
    if (per_polygon)
      data += vx(e.polygon);
    for (float v : e.values)
      data += lwob::f32(v);
  }
  return lwob::chunk(id, data);
}

} // namespace

std::string vmap(std::string_view type, uint16_t dimension, std::string_view map_name,
                 const std::vector<Map_Entry>& entries) {
  return map_chunk("VMAP", false, type, dimension, map_name, entries);
}

std::string vmad(std::string_view type, uint16_t dimension, std::string_view map_name,
                 const std::vector<Map_Entry>& entries) {
  return map_chunk("VMAD", true, type, dimension, map_name, entries);
}

std::string surf(std::string_view surface_name, std::string_view sub_chunks) {
  return lwob::chunk("SURF", lwob::name(surface_name) + lwob::name("") + std::string(sub_chunks));
}

std::string clip_still(uint32_t index, std::string_view file) {
  return lwob::chunk("CLIP", lwob::u32(index) + lwob::sub_chunk("STIL", lwob::name(file)));
}

std::string blok_image(std::string_view channel, uint16_t projection, uint32_t clip,
                       std::string_view uv_map, std::string_view more) {
  const std::string header =
      lwob::sub_chunk("IMAP", lwob::name("\x80") + lwob::sub_chunk("CHAN", std::string(channel)) +
                                  lwob::sub_chunk("ENAB", lwob::u16(1)));
  std::string body = header + lwob::sub_chunk("PROJ", lwob::u16(projection)) +
                     lwob::sub_chunk("AXIS", lwob::u16(1)) + lwob::sub_chunk("IMAG", vx(clip));
  if (!uv_map.empty())
    body += lwob::sub_chunk("VMAP", lwob::name(uv_map));
  return lwob::sub_chunk("BLOK", body + std::string(more));
}

} // namespace lwo2
