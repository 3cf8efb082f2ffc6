#include "toolkit/db/dump.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string_view>
#include <system_error>
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
// A C++ library without threads (mingw's win32 thread model): one thread.
#define LW_DUMP_THREADS 0
#else
#define LW_DUMP_THREADS 1
#include <thread>
#endif
#include <vector>

namespace kl {
namespace {

using nlohmann::json;

// A float as the shortest decimal that reads back as the same float; not a
// number and infinities become null, which JSON can hold.
json num(float f) {
  if (!std::isfinite(f))
    return nullptr;
  char buf[32];
  for (int digits = 6; digits < 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
    const double d = std::strtod(buf, nullptr);
    if (static_cast<float>(d) == f)
      return d;
  }
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return std::strtod(buf, nullptr);
}

template <class It> json floats(It first, It last) {
  json a = json::array();
  for (; first != last; ++first)
    a.push_back(num(*first));
  return a;
}

// Triples of a flat x, y, z array (a vector or a database block); a
// trailing partial triple is left out.
template <class Floats> json triples(const Floats& v) {
  json a = json::array();
  for (size_t i = 0; i + 3 <= v.size(); i += 3)
    a.push_back(floats(v.begin() + static_cast<std::ptrdiff_t>(i),
                       v.begin() + static_cast<std::ptrdiff_t>(i + 3)));
  return a;
}

// The corner maps of a primitive, each with its values grouped per corner.
json corner_maps(const IndexedPolygons& p) {
  json a = json::array();
  for (const CornerMap& map : p.corner_maps) {
    json values = json::array();
    const size_t dim = map.dimension > 0 ? static_cast<size_t>(map.dimension) : 1;
    for (size_t i = 0; i + dim <= map.values.size(); i += dim)
      values.push_back(floats(map.values.begin() + static_cast<std::ptrdiff_t>(i),
                              map.values.begin() + static_cast<std::ptrdiff_t>(i + dim)));
    a.push_back({{"kind", map.kind},
                 {"name", map.name},
                 {"dimension", map.dimension},
                 {"values", std::move(values)}});
  }
  return a;
}

json text_or_null(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

json node_ref(const NodeRef& r) {
  if (r.kind.empty() && r.name.empty())
    return nullptr;
  return json{{"kind", r.kind}, {"name", r.name}};
}

json node_refs(const std::vector<NodeRef>& refs) {
  json a = json::array();
  for (const NodeRef& r : refs)
    a.push_back(node_ref(r));
  return a;
}

json primitive(const IndexedPolygons& p) {
  // Polygons are cut from the index list by their vertex counts; counts
  // beyond the indices held end the list instead of reading past it.
  json polygons = json::array();
  size_t at = 0;
  for (int32_t n : p.verts_per_poly) {
    if (n < 0 || at + static_cast<size_t>(n) > p.indices.size())
      break;
    polygons.push_back(json(std::vector<int32_t>(
        p.indices.begin() + static_cast<std::ptrdiff_t>(at),
        p.indices.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(n)))));
    at += static_cast<size_t>(n);
  }
  json j = {{"type", "indexedpolygons"},
            {"points", triples(p.points)},
            {"polygons", std::move(polygons)},
            {"indice_offset", p.indice_offset},
            {"clockwise", p.clockwise},
            {"surfaces", p.surfacelink.empty() ? json(nullptr) : json(p.surfacelink)}};
  if (p.normals.empty()) {
    j["normals"] = nullptr;
  } else {
    j["normals"] = triples(p.normals);
    j["normals_angle"] = num(p.normals_angle);
  }
  // Only primitives with corner maps have the member, so that dumps of
  // objects without them read as before.
  if (!p.corner_maps.empty())
    j["corner_maps"] = corner_maps(p);
  return j;
}

json object(const Object& o) {
  json prims = json::array();
  for (const IndexedPolygons& p : o.primitives)
    prims.push_back(primitive(p));
  return {{"name", o.name},
          {"empty_node", o.empty_node},
          {"defined", o.defined},
          {"surface", text_or_null(o.surface)},
          {"primitives", std::move(prims)},
          {"children", node_refs(o.children)}};
}

json channel(const Channel& ch) {
  json keys = json::array();
  for (const Keyframe& k : ch.keys) {
    json key = {{"id", k.id},
                {"time", k.time},
                {"value", num(k.value)},
                {"tension", num(k.tension)},
                {"continuity", num(k.continuity)},
                {"bias", num(k.bias)},
                {"easefrom", num(k.easefrom)},
                {"easeto", num(k.easeto)}};
    if (!k.span.empty()) {
      key["span"] = k.span;
      json params = json::array();
      for (float p : k.span_params)
        params.push_back(num(p));
      key["span_params"] = std::move(params);
    }
    keys.push_back(std::move(key));
  }
  json out = {{"name", ch.name},
              {"type", text_or_null(ch.type)},
              {"preextrap", ch.preextrap},
              {"postextrap", ch.postextrap}};
  if (!ch.prebehavior.empty()) {
    out["prebehavior"] = ch.prebehavior;
    out["postbehavior"] = ch.postbehavior;
  }
  out["keyframes"] = std::move(keys);
  return out;
}

// Channels of a record, by slot; empty slots and stale ids are left out.
json channels(const Database& d, const std::vector<int32_t>& ids) {
  json a = json::array();
  for (size_t slot = 0; slot < ids.size(); ++slot) {
    const int32_t id = ids[slot];
    if (id < 1 || static_cast<size_t>(id) > d.channels.size())
      continue;
    json c = channel(d.channels[static_cast<size_t>(id) - 1]);
    c["slot"] = slot;
    a.push_back(std::move(c));
  }
  return a;
}

json instance(const Database& d, const Instance& in) {
  const Kv_LocalAxes& la = in.localaxes;
  return {{"name", in.name},
          {"master", text_or_null(in.master)},
          {"parent", node_ref(in.parent)},
          {"children", node_refs(in.children)},
          {"matrix", floats(in.matrix.begin(), in.matrix.end())},
          {"localaxes",
           {{"matrix", floats(std::begin(la.matrix), std::end(la.matrix))},
            {"scale", num(la.scale)},
            {"flags", {la.flags[0], la.flags[1], la.flags[2]}}}},
          {"euler", {{"rotate", in.euler_rotate}, {"order", in.euler_order}}},
          {"channels", channels(d, in.channels)},
          {"txtrparam", in.txtrparam},
          {"dissolve", in.dissolve ? num(*in.dissolve) : json(nullptr)},
          {"hidden", in.hidden},
          {"morph",
           in.morph_target.kind.empty() && !in.morph_amount && !in.morph_surfaces
               ? json(nullptr)
               : json{{"target", node_ref(in.morph_target)},
                      {"amount", in.morph_amount ? num(*in.morph_amount) : json(nullptr)},
                      {"surfaces", in.morph_surfaces ? json(*in.morph_surfaces) : json(nullptr)}}},
          {"polygon_size", in.polygon_size ? num(*in.polygon_size) : json(nullptr)},
          {"envelope_channels", channels(d, in.envelope_channels)}};
}

json attributed(const Attributed& a) { return {{"name", a.name}, {"attributes", a.attributes}}; }

template <class T, class F> json table(const Table<T>& t, F each) {
  json a = json::array();
  t.each([&](const T& item) { a.push_back(each(item)); });
  return a;
}

json light(const Database& d, const Light& l) {
  json light = attributed(l);
  light["parent"] = node_ref(l.parent);
  light["channels"] = channels(d, l.channels);
  // Only a light with envelopes (viewenvelopes) has the member, so every
  // other dump reads as before.
  if (!l.envelopes.empty())
    light["envelopes"] = channels(d, l.envelopes);
  return light;
}

json camera(const Database& d, const Camera& c) {
  json cam = attributed(c);
  cam["channels"] = channels(d, c.channels);
  if (!c.envelopes.empty())
    cam["envelopes"] = channels(d, c.envelopes);
  return cam;
}

// The members of the dump besides the tables.
json small_parts(const Database& d) {
  json j = json::object();
  j["background"] = d.background;
  j["animation"] = d.animation;
  j["options"] = d.options;
  // Only a scene with fog has the member, so every other dump reads as before.
  if (!d.fog.empty())
    j["fog"] = d.fog;
  json handles = json::array();
  for (const NodeRef& h : d.saved_handles)
    handles.push_back(node_ref(h));
  j["handles"] = std::move(handles);
  j["root_imported_instance"] = text_or_null(d.root_imported_instance);
  const auto& cs = d.class_storage;
  j["class_storage"] = {{"class_id", cs.registered ? json(cs.class_id) : json(nullptr)},
                        {"a", cs.registered ? json(cs.a) : json(nullptr)},
                        {"b", cs.registered ? json(cs.b) : json(nullptr)},
                        {"aux", cs.aux_registered ? json(cs.aux) : json(nullptr)}};
  return j;
}

// --- The streamed dump -----------------------------------------------------

// Where the text goes: a buffer emptied into the file when it grows large.
struct Out {
  Checked_File* file = nullptr; // null: the text is kept
  std::string text;
  size_t used = 0; // bytes of text in use
  bool failed = false;
  bool (*keep_going)() = nullptr;
};

constexpr size_t kFlushBytes = 1 << 20;

void flush(Out& o) {
  if (o.file && o.used > 0) {
    // After a failure or a stop the rest is only counted off, not written.
    if (!o.failed && o.keep_going && !o.keep_going())
      o.failed = true;
    if (!o.failed && !o.file->write(o.text.data(), o.used))
      o.failed = true;
    o.used = 0;
  }
}

// Space for n more bytes at the end of the text.
char* room(Out& o, size_t n) {
  if (o.file && o.used >= kFlushBytes)
    flush(o);
  if (o.used + n > o.text.size())
    o.text.resize(std::max(o.text.size() * 2, o.used + n + kFlushBytes));
  return &o.text[o.used];
}

#if LW_DUMP_THREADS
// A large finished piece: straight to the file after what is buffered,
// or onto the kept text.
void put_piece(Out& o, std::string_view s) {
  if (s.empty())
    return;
  if (!o.file) {
    std::memcpy(room(o, s.size()), s.data(), s.size());
    o.used += s.size();
    return;
  }
  flush(o);
  if (!o.failed && o.keep_going && !o.keep_going())
    o.failed = true;
  if (!o.failed && !o.file->write(s.data(), s.size()))
    o.failed = true;
}
#endif

void put(Out& o, std::string_view s) {
  std::memcpy(room(o, s.size()), s.data(), s.size());
  o.used += s.size();
}

constexpr int kMaxPad = 256;
const char kSpaces[kMaxPad + 1] =
    "                                                                "
    "                                                                "
    "                                                                "
    "                                                                ";

void pad(Out& o, int indent) {
  for (; indent > 0; indent -= kMaxPad)
    put(o, std::string_view(kSpaces, static_cast<size_t>(std::min(indent, kMaxPad))));
}

// A small record through nlohmann::json, indented to its place.
void put_json(Out& o, const json& j, int indent) {
  const std::string text = j.dump(2, ' ', false, json::error_handler_t::replace);
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    put(o, std::string_view(text).substr(start, nl + 1 - start));
    pad(o, indent);
  }
  put(o, std::string_view(text).substr(start));
}

void put_int(Out& o, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  put(o, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// num(f) as nlohmann::json writes it: the double of the fewest
// of 6 to 9 digits that read back as the float, written by the library's
// own double formatter.
size_t float_chars_searched(float f, char* out, size_t room) {
  char digits[32];
  double value = 0.0;
  for (int n = 6; n <= 9; ++n) {
    const auto r =
        std::to_chars(digits, digits + sizeof digits, f, std::chars_format::scientific, n - 1);
    std::from_chars(digits, r.ptr, value);
    if (static_cast<float>(value) == f)
      break;
  }
  return static_cast<size_t>(nlohmann::detail::to_chars(out, out + room, value) - out);
}

// The same double found faster.  A normal float that is not a power of two
// has a rounding interval symmetric about it, so its shortest round-trip
// digits (std::to_chars) are the correctly rounded digits of that length,
// and as no decimal of fewer than 6 digits is ever needed, they are mostly
// those the search stops at.  Subnormals (fewer digits of precision) and
// powers of two (an interval narrower below) go the long way.  The double
// is the digits times a power of ten, one correctly rounded operation while
// the power is exact, read back otherwise.  The search reads its digits
// back through a double, rounding twice: where that lands on another float,
// or (found by comparing every finite float with the search) where it makes
// shorter digits read back as this one, the long way is taken too.
size_t float_chars(float f, char* out, size_t room) {
  if (!std::isfinite(f)) {
    std::memcpy(out, "null", 4);
    return 4;
  }
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  const uint32_t magnitude = bits & 0x7fffffffu;
  constexpr uint32_t kRoundsTwiceShorter = 0x15ae43feu; // 7.038531e-26 reads back as it
  if ((bits & 0x7f800000u) == 0 || (bits & 0x7fffffu) == 0 || magnitude == kRoundsTwiceShorter)
    return float_chars_searched(f, out, room);
  char sci[32]; // d.dddddddde-xx
  const char* end = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific).ptr;
  const char* c = sci;
  const bool negative = *c == '-';
  c += negative ? 1 : 0;
  uint64_t digits = 0;
  int count = 0;
  for (; c < end && *c != 'e'; ++c)
    if (*c != '.') {
      digits = digits * 10 + static_cast<uint64_t>(*c - '0');
      ++count;
    }
  int exponent = 0;
  std::from_chars(c + (c + 1 < end && c[1] == '+' ? 2 : 1), end, exponent);
  const int scale = exponent - (count - 1); // the value is digits * 10^scale
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double value = 0.0;
  if (scale >= 0 && scale <= 22) {
    value = static_cast<double>(digits) * kPowers[scale];
  } else if (scale < 0 && scale >= -22) {
    value = static_cast<double>(digits) / kPowers[-scale];
  } else {
    std::from_chars(sci + (negative ? 1 : 0), end, value);
  }
  if (negative)
    value = -value;
  if (static_cast<float>(value) != f)
    return float_chars_searched(f, out, room);
  return static_cast<size_t>(nlohmann::detail::to_chars(out, out + room, value) - out);
}

void put_float(Out& o, float f) {
  char buf[64];
  put(o, std::string_view(buf, float_chars(f, buf, sizeof buf)));
}

// A JSON array of count elements written by each(i, indent).
template <class F> void put_array(Out& o, size_t count, int indent, F each) {
  if (count == 0) {
    put(o, "[]");
    return;
  }
  put(o, "[\n");
  for (size_t i = 0; i < count; ++i) {
    if (i)
      put(o, ",\n");
    pad(o, indent + 2);
    each(i, indent + 2);
  }
  put(o, "\n");
  pad(o, indent);
  put(o, "]");
}

// A JSON object; its members come out in key order, as nlohmann::json
// keeps them.
using Members = std::map<std::string, std::function<void(int)>>;

void put_members(Out& o, const Members& members, int indent) {
  if (members.empty()) {
    put(o, "{}");
    return;
  }
  put(o, "{\n");
  bool first = true;
  for (const auto& [key, write] : members) {
    if (!first)
      put(o, ",\n");
    first = false;
    pad(o, indent + 2);
    put(o, "\"");
    put(o, key);
    put(o, "\": ");
    write(indent + 2);
  }
  put(o, "\n");
  pad(o, indent);
  put(o, "}");
}

// Elements first..last of a large array, formatted by fill(out, first,
// last).  Long arrays are cut into runs formatted on several threads and
// written in order; at most two rounds of runs are held at a time.
template <class Fill> void put_runs(Out& o, size_t count, Fill fill) {
#if !LW_DUMP_THREADS
  fill(o, 0, count);
}
#else
  constexpr size_t kRun = 8192; // elements a thread formats at a time
  const size_t threads = std::min<size_t>(8, std::thread::hardware_concurrency());
  if (threads < 2 || count < 2 * kRun) {
    fill(o, 0, count);
    return;
  }
  const size_t runs = (count + kRun - 1) / kRun;
  std::vector<Out> held[2]{std::vector<Out>(threads), std::vector<Out>(threads)};
  // A run's failure (no memory) is raised again here, once its round is in.
  std::vector<std::exception_ptr> errors[2]{std::vector<std::exception_ptr>(threads),
                                            std::vector<std::exception_ptr>(threads)};
  std::vector<std::thread> working;
  working.reserve(threads);
  auto finish = [&] {
    for (std::thread& t : working)
      t.join();
    working.clear();
  };
  // No thread outlives this call, whatever leaves it.
  struct Joined {
    std::vector<std::thread>& running;
    ~Joined() {
      for (std::thread& t : running)
        t.join();
    }
  } joined{working};
  // Round r holds runs r * threads onwards, one per thread.
  auto start = [&](size_t round) {
    for (size_t k = 0; k < threads; ++k) {
      const size_t run = round * threads + k;
      Out& out = held[round % 2][k];
      out.used = 0;
      if (run >= runs)
        continue;
      auto work = [&fill, &out, &error = errors[round % 2][k], run, count] {
        try {
          fill(out, run * kRun, std::min(count, (run + 1) * kRun));
        } catch (...) {
          error = std::current_exception();
        }
      };
      try {
        working.emplace_back(work);
      } catch (const std::system_error&) { // no thread to be had: this one does it
        work();
      }
    }
  };
  const size_t rounds = (runs + threads - 1) / threads;
  start(0);
  for (size_t round = 0; round < rounds && !o.failed; ++round) {
    finish();
    for (std::exception_ptr& e : errors[round % 2])
      if (e)
        std::rethrow_exception(e);
    if (round + 1 < rounds) // formatted while this round is written
      start(round + 1);
    for (const Out& b : held[round % 2])
      put_piece(o, std::string_view(b.text.data(), b.used));
  }
}
#endif

// Triples first..last of a flat x, y, z array, each as put_array writes
// an element of the outer array, straight into the buffer.
template <class Floats>
void fill_triples(Out& o, const Floats& v, size_t outer, size_t inner, size_t first, size_t last) {
  for (size_t t = first; t < last; ++t) {
    char* w = room(o, 6 + outer * 2 + 3 * (inner + 66));
    char* const begin = w;
    if (t) {
      *w++ = ',';
      *w++ = '\n';
    }
    std::memcpy(w, kSpaces, outer);
    w += outer;
    *w++ = '[';
    *w++ = '\n';
    for (size_t c = 0; c < 3; ++c) {
      std::memcpy(w, kSpaces, inner);
      w += inner;
      w += float_chars(v[t * 3 + c], w, 64);
      if (c < 2)
        *w++ = ',';
      *w++ = '\n';
    }
    std::memcpy(w, kSpaces, outer);
    w += outer;
    *w++ = ']';
    o.used += static_cast<size_t>(w - begin);
  }
}

// Triples of a flat x, y, z array (a trailing partial triple is left out),
// laid out as put_array would.
template <class Floats> void put_triples(Out& o, const Floats& v, int indent) {
  const size_t count = v.size() / 3;
  if (count == 0 || indent + 4 > kMaxPad) {
    put_array(o, count, indent, [&](size_t t, int in) {
      put_array(o, 3, in, [&](size_t c, int) { put_float(o, v[t * 3 + c]); });
    });
    return;
  }
  const size_t outer = static_cast<size_t>(indent + 2);
  const size_t inner = static_cast<size_t>(indent + 4);
  put(o, "[\n");
  put_runs(o, count, [&](Out& out, size_t first, size_t last) {
    fill_triples(out, v, outer, inner, first, last);
  });
  put(o, "\n");
  pad(o, indent);
  put(o, "]");
}

// Polygons first..last, each as put_array writes an element of the outer
// array, straight into the buffer: this is most of a large dump.
void fill_polygons(Out& o, const IndexedPolygons& p, const std::vector<size_t>& starts,
                   size_t outer, size_t inner, size_t first, size_t last) {
  // Indentation is stored 32 bytes at a time (one fixed-size copy) and the
  // pointer moved by its real width; the space asked for covers the excess.
  const bool short_pads = inner <= 32;
  auto spaces = [&](char* w, size_t width) {
    if (short_pads)
      std::memcpy(w, kSpaces, 32);
    else
      std::memcpy(w, kSpaces, width);
    return w + width;
  };
  for (size_t i = first; i < last; ++i) {
    const size_t n = static_cast<size_t>(p.verts_per_poly[i]);
    char* w = room(o, 40 + outer * 2 + n * (inner + 14));
    char* const begin = w;
    if (i) {
      *w++ = ',';
      *w++ = '\n';
    }
    w = spaces(w, outer);
    if (n == 0) {
      *w++ = '[';
      *w++ = ']';
    } else {
      *w++ = '[';
      const int32_t* index = p.indices.data() + starts[i];
      for (size_t c = 0; c < n; ++c) {
        *w++ = c ? ',' : '\n';
        if (c)
          *w++ = '\n';
        w = spaces(w, inner);
        w = std::to_chars(w, w + 12, index[c]).ptr;
      }
      *w++ = '\n';
      w = spaces(w, outer);
      *w++ = ']';
    }
    o.used += static_cast<size_t>(w - begin);
  }
}

// The polygons' point numbers, laid out as put_array would.
void put_polygons(Out& o, const IndexedPolygons& p, const std::vector<size_t>& starts, int indent) {
  if (starts.empty()) {
    put(o, "[]");
    return;
  }
  if (indent + 4 > kMaxPad) { // deeper than any dump nests: the general way
    put_array(o, starts.size(), indent, [&](size_t i, int in2) {
      put_array(o, static_cast<size_t>(p.verts_per_poly[i]), in2,
                [&](size_t c, int) { put_int(o, p.indices[starts[i] + c]); });
    });
    return;
  }
  const size_t outer = static_cast<size_t>(indent + 2);
  const size_t inner = static_cast<size_t>(indent + 4);
  put(o, "[\n");
  put_runs(o, starts.size(), [&](Out& out, size_t first, size_t last) {
    fill_polygons(out, p, starts, outer, inner, first, last);
  });
  put(o, "\n");
  pad(o, indent);
  put(o, "]");
}

void put_primitive(Out& o, const IndexedPolygons& p, int indent) {
  if (o.failed) // nothing more reaches the file: the large parts are skipped
    return;
  // The polygons the dump holds: as in primitive(), counts beyond the
  // indices end the list.
  std::vector<size_t> starts;
  starts.reserve(p.verts_per_poly.size());
  size_t at = 0;
  for (int32_t n : p.verts_per_poly) {
    if (n < 0 || at + static_cast<size_t>(n) > p.indices.size())
      break;
    starts.push_back(at);
    at += static_cast<size_t>(n);
  }
  Members m;
  m["type"] = [&](int in) { put_json(o, "indexedpolygons", in); };
  m["points"] = [&](int in) { put_triples(o, p.points, in); };
  m["polygons"] = [&](int in) { put_polygons(o, p, starts, in); };
  m["indice_offset"] = [&](int) { put_int(o, p.indice_offset); };
  m["clockwise"] = [&](int) { put(o, p.clockwise ? "true" : "false"); };
  m["surfaces"] = [&](int in) {
    if (p.surfacelink.empty()) {
      put(o, "null");
      return;
    }
    // Neighbouring polygons mostly share a surface: its text is kept.
    const std::string* last = nullptr;
    std::string text;
    put_array(o, p.surfacelink.size(), in, [&](size_t i, int) {
      if (!last || *last != p.surfacelink[i]) {
        last = &p.surfacelink[i];
        text = json(*last).dump(-1, ' ', false, json::error_handler_t::replace);
      }
      put(o, text);
    });
  };
  if (p.normals.empty()) {
    m["normals"] = [&](int) { put(o, "null"); };
  } else {
    m["normals"] = [&](int in) { put_triples(o, p.normals, in); };
    m["normals_angle"] = [&](int) { put_float(o, p.normals_angle); };
  }
  if (!p.corner_maps.empty())
    m["corner_maps"] = [&](int in) { put_json(o, corner_maps(p), in); };
  put_members(o, m, indent);
}

void put_object(Out& o, const Object& ob, int indent) {
  Members m;
  m["name"] = [&](int in) { put_json(o, ob.name, in); };
  m["empty_node"] = [&](int) { put(o, ob.empty_node ? "true" : "false"); };
  m["defined"] = [&](int) { put(o, ob.defined ? "true" : "false"); };
  m["surface"] = [&](int in) { put_json(o, text_or_null(ob.surface), in); };
  m["primitives"] = [&](int in) {
    put_array(o, ob.primitives.size(), in,
              [&](size_t i, int in2) { put_primitive(o, ob.primitives[i], in2); });
  };
  m["children"] = [&](int in) { put_json(o, node_refs(ob.children), in); };
  put_members(o, m, indent);
}

// A table, one record at a time.
template <class T, class F> void put_table(Out& o, const Table<T>& t, int indent, F each) {
  std::vector<const T*> live;
  live.reserve(t.live_count());
  t.each([&](const T& item) { live.push_back(&item); });
  put_array(o, live.size(), indent, [&](size_t i, int in) { each(*live[i], in); });
}

void put_database(Out& o, const Database& d) {
  Members m;
  m["objects"] = [&](int in) {
    put_table(o, d.objects, in, [&](const Object& ob, int in2) { put_object(o, ob, in2); });
  };
  m["instances"] = [&](int in) {
    put_table(o, d.instances, in,
              [&](const Instance& x, int in2) { put_json(o, instance(d, x), in2); });
  };
  auto attributed_table = [&](const Table<Attributed>& t) {
    return [&o, &t](int in) {
      put_table(o, t, in, [&](const Attributed& x, int in2) { put_json(o, attributed(x), in2); });
    };
  };
  m["surfaces"] = attributed_table(d.surfaces);
  m["textures"] = attributed_table(d.textures);
  m["lights"] = [&](int in) {
    put_table(o, d.lights, in, [&](const Light& l, int in2) { put_json(o, light(d, l), in2); });
  };
  m["cameras"] = [&](int in) {
    put_table(o, d.cameras, in, [&](const Camera& c, int in2) { put_json(o, camera(d, c), in2); });
  };
  // The rest is small: one JSON value each.
  const json rest = small_parts(d);
  for (auto it = rest.begin(); it != rest.end(); ++it) {
    const json& value = it.value();
    m[it.key()] = [&o, &value](int in) { put_json(o, value, in); };
  }
  put_members(o, m, 0);
  put(o, "\n");
}

} // namespace

nlohmann::json dump_database(const Database& d) {
  json j = json::object();
  j["objects"] = table(d.objects, object);
  j["instances"] = table(d.instances, [&](const Instance& in) { return instance(d, in); });
  j["surfaces"] = table(d.surfaces, attributed);
  j["textures"] = table(d.textures, attributed);
  j["lights"] = table(d.lights, [&](const Light& l) { return light(d, l); });
  j["cameras"] = table(d.cameras, [&](const Camera& c) { return camera(d, c); });
  const json rest = small_parts(d);
  for (auto it = rest.begin(); it != rest.end(); ++it)
    j[it.key()] = it.value();
  return j;
}

bool write_database_dump(const Database& d, Checked_File& file, bool (*keep_going)()) {
  Out o;
  o.file = &file;
  o.keep_going = keep_going;
  put_database(o, d);
  flush(o);
  return !o.failed;
}

std::string database_dump_text(const Database& d) {
  Out o;
  put_database(o, d);
  o.text.resize(o.used - 1); // the closing line feed is the file's
  return std::move(o.text);
}

std::string dump_float_text(float f) {
  char buf[64];
  return std::string(buf, float_chars(f, buf, sizeof buf));
}

std::string summarise_database(const Database& d) {
  auto part = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
  };
  return part(d.objects.live_count(), "object", "objects") + ", " +
         part(d.instances.live_count(), "instance", "instances") + ", " +
         part(d.surfaces.live_count(), "surface", "surfaces") + ", " +
         part(d.textures.live_count(), "texture", "textures") + ", " +
         part(d.lights.live_count(), "light", "lights") + ", " +
         part(d.cameras.live_count(), "camera", "cameras");
}

} // namespace kl
