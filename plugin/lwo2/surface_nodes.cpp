// FORM NODS of an LWO3 surface: the base attributes of the material node
// the Surface node's Material input is connected to, when that node is
// LightWave's Standard material.  No published document describes the node
// forms; the layout read here is the one LightWave 2018 writes (docs/lwo2.md).
#include "plugin/common/four_cc.h"
#include "plugin/common/limits.h"
#include "plugin/lwo2/lwo2_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct Slot_Name {
  const char* name;
  LW2_Node_Slot slot;
};
// The Standard node's inputs that are LWO2's surface attributes.
constexpr Slot_Name kSlots[] = {
    {"Diffuse", LW2_NODE_DIFFUSE},
    {"Luminosity", LW2_NODE_LUMINOSITY},
    {"Specular", LW2_NODE_SPECULAR},
    {"Glossiness", LW2_NODE_GLOSSINESS},
    {"Reflection", LW2_NODE_REFLECTION},
    {"Transparency", LW2_NODE_TRANSPARENCY},
    {"Refraction Index", LW2_NODE_REFRACTION_INDEX},
    {"Translucency", LW2_NODE_TRANSLUCENCY},
    {"Color Highlight", LW2_NODE_COLOR_HIGHLIGHT},
    {"Color Filter", LW2_NODE_COLOR_FILTER},
    {"Diffuse Sharpness", LW2_NODE_SHARPNESS},
    {"Bump Height", LW2_NODE_BUMP_HEIGHT},
};

double f8(LW2_Cursor& c) {
  const uint64_t high = lw2_u4(c);
  const uint64_t bits = high << 32 | lw2_u4(c);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The data of the first child FORM of this type, or an empty cursor.
LW2_Cursor find_form(LW2_Cursor c, uint32_t type) {
  LW2_Child k;
  while (lw2_next_child(c, &k))
    if (k.id == kLw2Form && k.type == type)
      return k.data;
  return LW2_Cursor{c.end, c.end, false};
}

// The values of an entry's FORM VALU: its first chunk names the type;
// "vparam" and "vparam3" keep a count and the doubles in the first chunk of
// a nested FORM VALU, "double" keeps its double after the name.  Returns
// how many finite values were read into out (up to 3).
int read_values(LW2_Cursor valu, double out[3]) {
  LW2_Child k;
  if (!lw2_next_child(valu, &k) || k.id != kLw2Anonymous)
    return 0;
  const char* type = lw2_s0(k.data, nullptr);
  int count = 0;
  if (std::strcmp(type, "double") == 0) {
    out[0] = f8(k.data);
    count = k.data.short_read ? 0 : 1;
  } else if (std::strcmp(type, "vparam") == 0 || std::strcmp(type, "vparam3") == 0) {
    LW2_Cursor inner = find_form(valu, fourcc("VALU"));
    if (!lw2_next_child(inner, &k) || k.id != kLw2Anonymous)
      return 0;
    const uint32_t n = lw2_u4(k.data);
    for (uint32_t i = 0; i < n && i < 3; ++i) {
      out[i] = f8(k.data);
      if (k.data.short_read)
        break;
      count = static_cast<int>(i) + 1;
    }
  }
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(out[i]))
      return 0;
  return count;
}

// The attribute entries of a Standard node's FORM NDTA.
void read_standard(LW2_Cursor ndta, LW2_Node_Values* out) {
  LW2_Cursor adat =
      find_form(find_form(find_form(ndta, fourcc("SATR")), fourcc("META")), fourcc("ADAT"));
  LW2_Child entry;
  while (lw2_next_child(adat, &entry)) {
    if (entry.id != kLw2Form || entry.type != fourcc("ENTR"))
      continue;
    const char* name = "";
    double v[3] = {0, 0, 0};
    int count = 0;
    LW2_Child k;
    while (lw2_next_child(entry.data, &k)) {
      if (k.id == fourcc("NAME"))
        name = lw2_s0(k.data, nullptr);
      else if (k.id == kLw2Form && k.type == fourcc("VALU"))
        count = read_values(k.data, v);
    }
    if (std::strcmp(name, "Color") == 0 && count == 3) {
      for (int i = 0; i < 3; ++i)
        out->color[i] = static_cast<float>(v[i]);
      out->has_color = true;
      continue;
    }
    for (const Slot_Name& s : kSlots)
      if (count >= 1 && std::strcmp(name, s.name) == 0) {
        out->value[s.slot] = static_cast<float>(v[0]);
        out->has[s.slot] = true;
      }
  }
}

// The node feeding the Surface node's Material input (NCON: per connection
// the receiving node, its input, the giving node and its output).
void material_node(LW2_Cursor ncon, char* name, size_t size) {
  char receiver[kNameBytes] = "", input[kNameBytes] = "";
  LW2_Child k;
  while (lw2_next_child(ncon, &k)) {
    const char* text = lw2_s0(k.data, nullptr);
    if (k.id == fourcc("INME"))
      snprintf(receiver, sizeof receiver, "%s", text);
    else if (k.id == fourcc("IINM"))
      snprintf(input, sizeof input, "%s", text);
    else if (k.id == fourcc("IINN") && std::strcmp(receiver, "Surface") == 0 &&
             std::strcmp(input, "Material") == 0)
      snprintf(name, size, "%s", text);
  }
}

} // namespace

void lw2_read_surface_nodes(LW2_Cursor nods, LW2_Node_Values* out) {
  char material[kNameBytes] = "";
  material_node(find_form(nods, fourcc("NCON")), material, sizeof material);
  LW2_Cursor nnds = find_form(nods, fourcc("NNDS"));
  // NSRV names the server of the node form after it.  Without a
  // connection, the first Standard node is taken as the material.
  char server[kNameBytes] = "";
  bool read = false;
  LW2_Child k;
  while (lw2_next_child(nnds, &k)) {
    if (k.id == fourcc("NSRV")) {
      snprintf(server, sizeof server, "%s", lw2_s0(k.data, nullptr));
      continue;
    }
    if (k.id != kLw2Form || k.type != fourcc("NTAG"))
      continue;
    if (std::strcmp(server, "Surface") == 0 || std::strcmp(server, "Input") == 0)
      continue;
    const char* node_name = "";
    LW2_Cursor ndta{k.data.end, k.data.end, false};
    LW2_Child item;
    while (lw2_next_child(k.data, &item)) {
      if (item.id == fourcc("NNME"))
        node_name = lw2_s0(item.data, nullptr);
      else if (item.id == kLw2Form && item.type == fourcc("NDTA"))
        ndta = item.data;
    }
    const bool is_material = material[0] ? std::strcmp(node_name, material) == 0 : !read;
    if (!read && is_material && std::strcmp(server, "Standard") == 0) {
      read_standard(ndta, out);
      read = true;
    } else {
      ++out->unread_nodes;
    }
  }
}
