#include "toolkit/export/builder.h"

#include <cmath>
#include <limits>

namespace kl::gltf {

using nlohmann::json;
using tinygltf::Value;

Value to_value(const json& j) {
  if (j.is_boolean())
    return Value(j.get<bool>());
  if (j.is_number_integer())
    return Value(static_cast<int>(j.get<int64_t>()));
  if (j.is_number())
    return Value(j.get<double>());
  if (j.is_string())
    return Value(j.get<std::string>());
  if (j.is_array()) {
    Value::Array a;
    for (const json& e : j)
      a.push_back(to_value(e));
    return Value(std::move(a));
  }
  if (j.is_object()) {
    Value::Object o;
    for (auto it = j.begin(); it != j.end(); ++it)
      o[it.key()] = to_value(it.value());
    return Value(std::move(o));
  }
  return Value();
}

double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

double linear(double c) {
  c = clamp01(c);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::array<double, 4> quaternion(const Mat4& scaled) {
  Mat4 m = scaled;
  for (size_t r = 0; r < 3; ++r) {
    const double l =
        std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]);
    if (l > 0.0)
      for (size_t c = 0; c < 3; ++c)
        m[4 * r + c] /= l;
  }
  // Column-vector rotation c[r][k] = m[k][r].
  auto c = [&](size_t r, size_t k) { return m[4 * k + r]; };
  const double tr = c(0, 0) + c(1, 1) + c(2, 2);
  std::array<double, 4> q{};
  if (tr > 0.0) {
    const double s = std::sqrt(tr + 1.0) * 2.0;
    q = {(c(2, 1) - c(1, 2)) / s, (c(0, 2) - c(2, 0)) / s, (c(1, 0) - c(0, 1)) / s, 0.25 * s};
  } else if (c(0, 0) > c(1, 1) && c(0, 0) > c(2, 2)) {
    const double s = std::sqrt(1.0 + c(0, 0) - c(1, 1) - c(2, 2)) * 2.0;
    q = {0.25 * s, (c(0, 1) + c(1, 0)) / s, (c(0, 2) + c(2, 0)) / s, (c(2, 1) - c(1, 2)) / s};
  } else if (c(1, 1) > c(2, 2)) {
    const double s = std::sqrt(1.0 + c(1, 1) - c(0, 0) - c(2, 2)) * 2.0;
    q = {(c(0, 1) + c(1, 0)) / s, 0.25 * s, (c(1, 2) + c(2, 1)) / s, (c(0, 2) - c(2, 0)) / s};
  } else {
    const double s = std::sqrt(1.0 + c(2, 2) - c(0, 0) - c(1, 1)) * 2.0;
    q = {(c(0, 2) + c(2, 0)) / s, (c(1, 2) + c(2, 1)) / s, 0.25 * s, (c(1, 0) - c(0, 1)) / s};
  }
  const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& x : q)
    x /= l;
  return q;
}

bool is_identity(const Matrix& m) {
  for (size_t i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
      return false;
  return true;
}

void Bin::append(const void* data, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    if (blocks.empty() || blocks.back().size() == kBlock) {
      blocks.emplace_back();
      blocks.back().reserve(kBlock);
    }
    std::vector<unsigned char>& last = blocks.back();
    const size_t n = std::min(bytes, kBlock - last.size());
    last.insert(last.end(), p, p + n);
    p += n;
    bytes -= n;
    size += n;
  }
}

int add_view(Builder& b, const void* data, size_t bytes, int target) {
  static constexpr unsigned char kZeros[4] = {0, 0, 0, 0};
  b.bin.append(kZeros, (4 - b.bin.size % 4) % 4);
  tinygltf::BufferView v;
  v.buffer = 0;
  v.byteOffset = b.bin.size;
  v.byteLength = bytes;
  v.target = target;
  b.bin.append(data, bytes);
  b.m.bufferViews.push_back(v);
  return static_cast<int>(b.m.bufferViews.size() - 1);
}

int add_floats(Builder& b, const std::vector<float>& values, int type, size_t width, int target,
               bool bounds) {
  tinygltf::Accessor a;
  a.bufferView = add_view(b, values.data(), values.size() * sizeof(float), target);
  a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  a.count = values.size() / width;
  a.type = type;
  if (bounds) {
    a.minValues.assign(width, std::numeric_limits<double>::infinity());
    a.maxValues.assign(width, -std::numeric_limits<double>::infinity());
    for (size_t i = 0; i < values.size(); i += width)
      for (size_t c = 0; c < width && i + c < values.size(); ++c) {
        a.minValues[c] = std::min<double>(a.minValues[c], values[i + c]);
        a.maxValues[c] = std::max<double>(a.maxValues[c], values[i + c]);
      }
  }
  b.m.accessors.push_back(a);
  return static_cast<int>(b.m.accessors.size() - 1);
}

int add_indices(Builder& b, const std::vector<uint32_t>& idx) {
  tinygltf::Accessor a;
  a.bufferView = add_view(b, idx.data(), idx.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
  a.count = idx.size();
  a.type = TINYGLTF_TYPE_SCALAR;
  b.m.accessors.push_back(a);
  return static_cast<int>(b.m.accessors.size() - 1);
}

void add_extension(Builder& b, const char* name) {
  if (std::find(b.m.extensionsUsed.begin(), b.m.extensionsUsed.end(), name) ==
      b.m.extensionsUsed.end())
    b.m.extensionsUsed.push_back(name);
}

int add_node(Builder& b, tinygltf::Node n, int parent) {
  const int index = static_cast<int>(b.m.nodes.size());
  b.m.nodes.push_back(std::move(n));
  if (parent >= 0)
    b.m.nodes[static_cast<size_t>(parent)].children.push_back(index);
  else
    b.m.scenes[0].nodes.push_back(index);
  return index;
}

} // namespace kl::gltf
