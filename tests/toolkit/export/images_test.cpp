// Images as the export takes them: PNG and JPEG decoded by libpng and
// libjpeg-turbo, faulty files mended and written anew or refused with a
// reason, sizes bounded before decoding, links judged by where they lead.
#include "toolkit/export/images.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <cstdio>
#include <cstdlib>
// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

void append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data),
              static_cast<unsigned char*>(data) + size);
}

// JPEG through libjpeg: stb's JPEG writer shifts negative values.
Bytes jpeg(const unsigned char* pixels, int width, int height, int channels) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = channels;
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = const_cast<unsigned char*>(pixels) + y * width * channels;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// A width x 1 picture, red then blue pixels alternating, as PNG or JPEG.
Bytes picture(bool png, int width = 2) {
  std::vector<unsigned char> rgb;
  for (int x = 0; x < width; ++x) {
    const bool red = x % 2 == 0;
    rgb.insert(rgb.end(), {static_cast<unsigned char>(red ? 255 : 0), 0,
                           static_cast<unsigned char>(red ? 0 : 255)});
  }
  Bytes out;
  if (png)
    stbi_write_png_to_func(&append, &out, width, 1, 3, rgb.data(), width * 3);
  else
    out = jpeg(rgb.data(), width, 1, 3);
  return out;
}

// A 2 x 2 grey picture, one byte a pixel.
Bytes grey(bool png) {
  const unsigned char pixels[] = {0, 85, 170, 255};
  Bytes out;
  if (png)
    stbi_write_png_to_func(&append, &out, 2, 2, 1, pixels, 2);
  else
    out = jpeg(pixels, 2, 2, 1);
  return out;
}

uint32_t crc32(const unsigned char* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    b.push_back(static_cast<unsigned char>(v >> s));
}

// One PNG chunk with its checksum.
void chunk(Bytes& b, const std::string& type, const Bytes& data) {
  be32(b, static_cast<uint32_t>(data.size()));
  const size_t start = b.size();
  b.insert(b.end(), type.begin(), type.end());
  b.insert(b.end(), data.begin(), data.end());
  be32(b, crc32(b.data() + start, b.size() - start));
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A PNG header that declares the size, then an empty IDAT and IEND.
Bytes png_header_only(uint32_t w, uint32_t h) {
  Bytes b = kPngSignature, ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(b, "IHDR", ihdr);
  chunk(b, "IDAT", {});
  chunk(b, "IEND", {});
  return b;
}

// The good PNG with a chunk put in before its IDAT.
Bytes png_with_chunk_before_idat(const std::string& type) {
  Bytes good = picture(true);
  const size_t ihdr_end = 8 + 8 + 13 + 4;
  Bytes b(good.begin(), good.begin() + ihdr_end);
  chunk(b, type, {1, 2, 3});
  b.insert(b.end(), good.begin() + ihdr_end, good.end());
  return b;
}

// A JPEG whose first segment after SOI is a DHT that declares 272 codes.
Bytes jpeg_with_oversized_huffman_table() {
  const Bytes good = picture(false);
  Bytes b(good.begin(), good.begin() + 2);
  const size_t length = 2 + 1 + 16 + 272;
  b.insert(b.end(), {0xFF, 0xC4, static_cast<unsigned char>(length >> 8),
                     static_cast<unsigned char>(length & 0xFF), 0x00});
  b.insert(b.end(), 16, 17);
  b.insert(b.end(), 272, 0);
  b.insert(b.end(), good.begin() + 2, good.end());
  return b;
}

bool has_control(const std::string& s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return true;
  return false;
}

TEST(ImageDecode, SoundFilesAreKeptMendedOnesWrittenAnewBadOnesRefusedWithAReason) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string kind;
    enum { kept, rewritten, refused } outcome;
    std::string says; // in the note when used, in the problem when refused
  };
  Bytes bad_crc = picture(true);
  bad_crc[8 + 8 + 13] ^= 0xFF; // the IHDR checksum
  Bytes cut_png = picture(true);
  cut_png.resize(cut_png.size() - 12); // IEND gone
  Bytes cut_jpeg = picture(false);
  cut_jpeg.resize(cut_jpeg.size() - 2); // EOI gone
  const std::string tga_header("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x01\0\x18\x20", 18);
  const std::vector<Case> cases = {
      {"a sound PNG", picture(true), "png", Case::kept, ""},
      {"a sound JPEG", picture(false), "jpeg", Case::kept, ""},
      {"a grey PNG", grey(true), "png", Case::kept, ""},
      {"a grey JPEG", grey(false), "jpeg", Case::kept, ""},
      {"a PNG with a bad checksum", bad_crc, "png", Case::rewritten,
       "needed repair (IHDR: CRC error) and is embedded written anew as PNG"},
      {"a PNG without its end", cut_png, "png", Case::rewritten, "needed repair"},
      {"a JPEG without its end", cut_jpeg, "jpeg", Case::rewritten, "needed repair"},
      {"a JPEG table of more than 256 codes", jpeg_with_oversized_huffman_table(), "jpeg",
       Case::refused, "cannot be decoded as JPG (Bogus Huffman table definition)"},
      {"a PNG header of 30000 x 30000", png_header_only(30000, 30000), "png", Case::refused,
       "is 30000 x 30000 pixels, more than the export decodes (256 MB of pixels)"},
      {"a Targa header of 65535 x 65535", Bytes(tga_header.begin(), tga_header.end()), "tga",
       Case::refused, "holds no pixels (the file ends after its header)"},
      {"a PNG 9000 pixels wide", picture(true, 9000), "png", Case::kept,
       "is 9000 x 1 pixels; viewers may refuse more than 8192 on a side"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kl::gltf::Loaded_Image r = kl::gltf::decode_image(c.bytes, c.kind);
    if (c.outcome == Case::refused) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.problem, c.says);
      continue;
    }
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.note.find(c.says), 0u) << r.note;
    if (c.says.empty()) {
      EXPECT_EQ(r.note, "");
    }
    if (c.outcome == Case::kept) {
      EXPECT_EQ(r.bytes, c.bytes);
      EXPECT_EQ(r.mime, c.kind == "png" ? "image/png" : "image/jpeg");
      continue;
    }
    // Written anew: a PNG that decodes without a fault, the same two pixels.
    EXPECT_TRUE(r.converted);
    EXPECT_EQ(r.mime, "image/png");
    const kl::gltf::Loaded_Image again = kl::gltf::decode_image(r.bytes, "png");
    ASSERT_TRUE(again.ok) << again.problem;
    EXPECT_EQ(again.note, "");
    EXPECT_EQ(again.bytes, r.bytes);
  }
  // The size bound holds for a Targa that does carry pixel bytes, too.
  std::string big = tga_header;
  big[12] = big[13] = big[14] = big[15] = '\xFF';
  big += std::string(6, '\0');
  const kl::gltf::Loaded_Image r = kl::gltf::decode_image(Bytes(big.begin(), big.end()), "tga");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.problem.find("is 65535 x 65535 pixels"), 0u) << r.problem;
}

TEST(ImageDecode, MessagesCarryNoControlCharactersOfTheFile) {
  // An unknown critical chunk whose type holds a newline and an escape.
  const kl::gltf::Loaded_Image r =
      kl::gltf::decode_image(png_with_chunk_before_idat("\n\x1b[2"), "png");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.problem, "");
  EXPECT_FALSE(has_control(r.problem)) << r.problem;
  EXPECT_EQ(r.problem.find("cannot be decoded as PNG ("), 0u) << r.problem;
}

std::string temp_dir(const std::string& name) {
  const std::string dir = ::testing::TempDir() + "images_" + name + "/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(ImageSearch, ALinkCountsAsWhereItLeads) {
  const std::string scene = temp_dir("scene"), outside = temp_dir("outside");
  write(outside + "far.png", picture(true));
  write(scene + "near.png", picture(true));
  fs::create_symlink(outside + "far.png", scene + "far_link.png");
  fs::create_symlink(scene + "near.png", scene + "near_link.png");
  fs::create_directories(scene + "Images");
  fs::create_directory_symlink(outside, scene + "Linked");
  kl::gltf::Image_Folders folders;
  folders.scene_dir = scene;
  const std::string outside_problem =
      "lies outside the scene's folder, the content folder and the search path";
  EXPECT_EQ(kl::gltf::load_image("far_link.png", folders).problem, outside_problem);
  EXPECT_EQ(kl::gltf::load_image("Linked/far.png", folders).problem, outside_problem);
  EXPECT_TRUE(kl::gltf::load_image("near_link.png", folders).ok);
  // Leave to go elsewhere takes links as any other file.
  folders.allow_elsewhere = true;
  EXPECT_TRUE(kl::gltf::load_image("far_link.png", folders).ok);
  EXPECT_TRUE(kl::gltf::load_image("Linked/far.png", folders).ok);
  // A folder on the search path may itself be reached through a link.
  folders.allow_elsewhere = false;
  folders.search_path = {scene + "Linked"};
  EXPECT_TRUE(kl::gltf::load_image("far.png", folders).ok);
}

} // namespace
