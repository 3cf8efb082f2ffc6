#include "bench/inputs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {
namespace {

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}
void putf(std::string& s, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  put32(s, bits);
}
void chunk(std::string& out, const char* id, const std::string& data) {
  out.append(id, 4);
  put32(out, static_cast<uint32_t>(data.size()));
  out += data;
  if (data.size() % 2)
    out += '\0';
}
std::string name(const std::string& text) {
  std::string s = text;
  s += '\0';
  if (s.size() % 2)
    s += '\0';
  return s;
}

// LWOB numbers vertices in 16 bits, so a polygon reaches only the first
// 65,536 points: a larger object is that many points' grid written
// points / 65,536 times, each copy's triangles on the first copy's points.
int32_t copies_of(const Object_Shape& shape) {
  return shape.points > 65536 ? shape.points / 65536 : 1;
}

int32_t side_of(const Object_Shape& shape) {
  const int32_t per_copy = shape.points / copies_of(shape);
  const auto side = static_cast<int32_t>(std::lround(std::sqrt(double(per_copy))));
  if (side * side * copies_of(shape) != shape.points || side < 2)
    throw std::invalid_argument("object points must be a square, or copies of 65,536");
  return side;
}

} // namespace

int64_t triangles_of(const Object_Shape& shape) {
  const int64_t side = side_of(shape);
  return 2 * (side - 1) * (side - 1) * copies_of(shape);
}

int64_t write_object(const std::string& path, const Object_Shape& shape) {
  const int32_t side = side_of(shape);
  std::string pnts;
  pnts.reserve(static_cast<size_t>(shape.points) * 12);
  for (int32_t copy = 0; copy < copies_of(shape); ++copy)
    for (int32_t r = 0; r < side; ++r)
      for (int32_t c = 0; c < side; ++c) {
        const float x = float(c) / float(side - 1), z = float(r) / float(side - 1);
        putf(pnts, x);
        putf(pnts, 0.05f * std::sin(12.0f * x) * std::cos(9.0f * z));
        putf(pnts, z);
      }
  std::string srfs;
  for (int32_t k = 0; k < shape.surfaces; ++k)
    srfs += name("Surface" + std::to_string(k + 1));

  std::string pols, ptag;
  pols.reserve(static_cast<size_t>(triangles_of(shape)) * 10);
  if (shape.lwo2) {
    pols = "FACE";
    ptag = "SURF";
  }
  uint32_t polygon = 0;
  const bool quads = shape.quads;
  for (int32_t copy = 0; copy < copies_of(shape); ++copy)
    for (int32_t r = 0; r + 1 < side; ++r) {
      const int32_t surface = 1 + static_cast<int32_t>(int64_t(r) * shape.surfaces / (side - 1));
      for (int32_t c = 0; c + 1 < side; ++c) {
        const uint32_t a = uint32_t(r * side + c), b = a + 1, d = a + uint32_t(side), e = d + 1;
        // One polygon; in LWO2 its surface goes to PTAG under the polygon's
        // number as a variable-length index.
        auto add = [&](std::initializer_list<uint32_t> corners) {
          put16(pols, uint32_t(corners.size()));
          for (uint32_t v : corners)
            if (shape.lwo2 && v >= 0xFF00)
              put32(pols, 0xFF000000u | v); // LWO2's variable-length index
            else
              put16(pols, v);
          if (!shape.lwo2) {
            put16(pols, uint32_t(surface));
            return;
          }
          if (polygon < 0xFF00)
            put16(ptag, polygon);
          else
            put32(ptag, 0xFF000000u | polygon);
          put16(ptag, uint32_t(surface - 1));
          ++polygon;
        };
        if (quads) {
          add({a, d, e, b});
        } else {
          add({a, d, b});
          add({b, d, e});
        }
      }
    }
  std::string body = shape.lwo2 ? "LWO2" : "LWOB";
  if (shape.lwo2) {
    chunk(body, "TAGS", srfs);
    chunk(body, "LAYR", std::string(18, '\0'));
    chunk(body, "PNTS", pnts);
    chunk(body, "POLS", pols);
    chunk(body, "PTAG", ptag);
  } else {
    chunk(body, "PNTS", pnts);
    chunk(body, "SRFS", srfs);
    chunk(body, "POLS", pols);
  }
  for (int32_t k = 0; k < shape.surfaces; ++k) {
    std::string surf = name("Surface" + std::to_string(k + 1));
    if (shape.lwo2) {
      surf += name(""); // the source surface
    } else {
      surf += "FLAG";
      put16(surf, 2);
      put16(surf, 4); // smoothing
    }
    surf += "SMAN";
    put16(surf, 4);
    putf(surf, 60.0f * 3.14159265f / 180.0f);
    chunk(body, "SURF", surf);
  }
  std::string file = "FORM";
  put32(file, static_cast<uint32_t>(body.size()));
  file += body;
  std::ofstream out(path, std::ios::binary);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
  return static_cast<int64_t>(file.size());
}

std::string write_scene(const std::string& dir, const std::string& scene_name,
                        const Scene_Shape& shape, const Object_Shape& object) {
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/Objects");
  fs::create_directories(dir + "/Scenes");
  for (int32_t f = 0; f < shape.files; ++f) {
    const std::string path = dir + "/Objects/" + shape.files_prefix + std::to_string(f) + ".lwo";
    if (!fs::exists(path))
      write_object(path, object);
  }
  std::string s = "LWSC\n1\n\nFirstFrame 1\nLastFrame 600\nFrameStep 1\n\n";
  char line[256];
  for (int32_t i = 0; i < shape.objects; ++i) {
    s += "LoadObject Objects\\" + shape.files_prefix + std::to_string(i % shape.files) + ".lwo\n";
    s += "ObjectMotion (unnamed)\n  9\n  " + std::to_string(shape.keys) + "\n";
    for (int32_t k = 0; k < shape.keys; ++k) {
      std::snprintf(line, sizeof line, "  %g %g %g %g 0 0 1 1 1\n  %d 0 0 0 0\n", i * 0.5, k * 0.1,
                    -k * 0.2, k * 9.0, k * 30);
      s += line;
    }
    s += "EndBehavior 1\n";
    // Every third object hangs from the one before it.
    if (i % 3 == 2)
      s += "ParentObject " + std::to_string(i) + "\n";
    s += "\n";
  }
  s += "AmbientColor 255 255 255\nAmbIntensity 0.250000\n\n";
  for (int32_t l = 0; l < shape.lights; ++l) {
    s += "AddLight\nLightName Light" + std::to_string(l + 1) +
         "\nLightMotion (unnamed)\n  9\n  1\n  -10 10 -10 45 35 0 1 1 1\n  0 0 0 0 0\n"
         "EndBehavior 1\nLightColor 255 250 235\nLgtIntensity 1.000000\n";
    s += shape.spot_lights ? "LightType 2\nConeAngle 30.0\nEdgeAngle 5.0\n\n" : "LightType 0\n\n";
  }
  s += "CameraMotion (unnamed)\n  9\n  1\n  0 2 -6 0 10 0 1 1 1\n  0 0 0 0 0\nEndBehavior 1\n"
       "ZoomFactor 3.200000\n";
  const std::string path = dir + "/Scenes/" + scene_name;
  std::ofstream out(path, std::ios::binary);
  out << s;
  if (!out)
    throw std::runtime_error("cannot write " + path);
  return path;
}

std::string write_scene_lwsc5(const std::string& dir, const std::string& scene_name,
                              const Scene_Shape& shape, const Object_Shape& object) {
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/Objects");
  fs::create_directories(dir + "/Scenes");
  for (int32_t f = 0; f < shape.files; ++f) {
    const std::string path = dir + "/Objects/obj" + std::to_string(f) + ".lwo";
    if (!fs::exists(path))
      write_object(path, object);
  }
  std::string s = "LWSC\n5\n\nFirstFrame 1\nLastFrame 600\nFramesPerSecond 30\n\n";
  char line[256];
  for (int32_t i = 0; i < shape.objects; ++i) {
    std::snprintf(line, sizeof line, "LoadObjectLayer 1 %08X Objects/obj%d.lwo\n",
                  0x10000000u + static_cast<unsigned>(i), i % shape.files);
    s += line;
    s += "ObjectMotion\nNumChannels 9\n";
    for (int32_t c = 0; c < 9; ++c) {
      s += "Channel " + std::to_string(c) + "\n{ Envelope\n";
      const bool keyed = c <= 3;
      s += "  " + std::to_string(keyed ? shape.keys : 1) + "\n";
      for (int32_t k = 0; k < (keyed ? shape.keys : 1); ++k) {
        const double v = c == 0   ? i * 0.5
                         : c == 1 ? k * 0.1
                         : c == 2 ? k * 0.2
                         : c == 3 ? k * 0.15
                                  : c >= 6;
        std::snprintf(line, sizeof line, "  Key %g %g %d 0 0 0 0 0 0\n", v, k / 1.0, k ? 3 : 0);
        s += line;
      }
      s += "  Behaviors 1 1\n}\n";
    }
    s += "{ Nodal_Block\n  { Root\n    Location 0 0\n  }\n}\n"
         "Plugin CustomObjHandler 1 Bench\nEndPlugin\n";
    if (i % 3 == 2) {
      std::snprintf(line, sizeof line, "ParentItem %08X\n",
                    0x10000000u + static_cast<unsigned>(i - 1));
      s += line;
    }
    s += "\n";
  }
  s += "AmbientColor 1 1 1\nAmbientIntensity 0.25\n\n";
  for (int32_t l = 0; l < 2; ++l)
    s += "AddLight " + std::to_string(20000000 + l) + "\nLightName Light" + std::to_string(l + 1) +
         "\nLightMotion\nNumChannels 9\nChannel 1\n{ Envelope\n  1\n  Key 10 0 0 0 0 0 0 0 0\n"
         "  Behaviors 1 1\n}\nLightColor 1 0.98 0.92\nLightIntensity 1\nLightType 0\n\n";
  s += "AddCamera 30000000\nCameraName Camera\nCameraMotion\nNumChannels 6\nChannel 2\n"
       "{ Envelope\n  1\n  Key -6 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\nZoomFactor 3.2\n";
  const std::string path = dir + "/Scenes/" + scene_name;
  std::ofstream out(path, std::ios::binary);
  out << s;
  if (!out)
    throw std::runtime_error("cannot write " + path);
  return path;
}

} // namespace bench
