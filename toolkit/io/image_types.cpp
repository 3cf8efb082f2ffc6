// Kv_Determine_Image_File_Type: an image's type from its signature, or from
// its extension when the file cannot be read or its signature is unknown.
#include "toolkit/io/image_types.h"

#include "host/kv_toolkit.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/io/regular_open.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace kl {
namespace {

constexpr std::array<std::string_view, kImageTypeCount> kWords = {"unknown", "iff", "png", "jpeg",
                                                                  "targa",   "bmp", "gif", "tiff"};

bool starts_with(const unsigned char* head, size_t n, std::string_view magic) {
  return n >= magic.size() && std::memcmp(head, magic.data(), magic.size()) == 0;
}

Image_File_Type from_signature(std::FILE* f) {
  unsigned char head[12] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  using namespace std::string_view_literals;
  if (starts_with(head, n, "FORM"sv))
    return kImageIff;
  if (starts_with(head, n, "\x89PNG\r\n\x1a\n"sv))
    return kImagePng;
  if (starts_with(head, n, "\xFF\xD8\xFF"sv))
    return kImageJpeg;
  if (starts_with(head, n, "GIF87a"sv) || starts_with(head, n, "GIF89a"sv))
    return kImageGif;
  if (starts_with(head, n, "II*\0"sv) || starts_with(head, n, "MM\0*"sv))
    return kImageTiff;
  if (starts_with(head, n, "BM"sv))
    return kImageBmp;
  // Targa has no leading magic; version 2 files end with a footer.
  constexpr std::string_view kTargaFooter = "TRUEVISION-XFILE.\0"sv;
  unsigned char tail[kTargaFooter.size()] = {};
  if (std::fseek(f, -static_cast<long>(sizeof tail), SEEK_END) == 0 &&
      std::fread(tail, 1, sizeof tail, f) == sizeof tail &&
      std::memcmp(tail, kTargaFooter.data(), sizeof tail) == 0)
    return kImageTarga;
  return kImageUnknown;
}

Image_File_Type from_extension(const char* file_name) {
  const char* dot = std::strrchr(file_name, '.');
  const char* slash = std::strpbrk(dot ? dot : file_name, "/\\");
  if (!dot || slash)
    return kImageUnknown;
  std::string ext;
  for (const char* p = dot + 1; *p; ++p)
    ext += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  struct Entry {
    std::string_view ext;
    Image_File_Type type;
  };
  static constexpr Entry kExtensions[] = {
      {"iff", kImageIff},     {"ilbm", kImageIff},  {"lbm", kImageIff},  {"png", kImagePng},
      {"jpg", kImageJpeg},    {"jpeg", kImageJpeg}, {"jpe", kImageJpeg}, {"tga", kImageTarga},
      {"targa", kImageTarga}, {"bmp", kImageBmp},   {"gif", kImageGif},  {"tif", kImageTiff},
      {"tiff", kImageTiff}};
  for (const Entry& e : kExtensions)
    if (e.ext == ext)
      return e.type;
  return kImageUnknown;
}

} // namespace

std::string_view image_type_word(int32_t code) {
  return code >= 0 && code < kImageTypeCount ? kWords[static_cast<size_t>(code)] : "unknown";
}

Image_File_Type determine_image_file_type(const char* file_name) {
  if (!file_name || !*file_name)
    return kImageUnknown;
  if (std::FILE* f = open_regular(file_name, "rb")) {
    const Image_File_Type type = from_signature(f);
    std::fclose(f);
    if (type != kImageUnknown)
      return type;
  }
  return from_extension(file_name);
}

} // namespace kl

extern "C" KV_API void Kv_Determine_Image_File_Type(const char* file_name, int32_t* out) {
  kl::LogLine("Kv_Determine_Image_File_Type").str(file_name).raw(out ? "out" : "null").write();
  if (!out) {
    kl::report_toolkit_error(4, "ERR_BAD_ARGUMENT", "Kv_Determine_Image_File_Type",
                             "no slot for the type; the call is ignored");
    return;
  }
  *out = kl::determine_image_file_type(file_name);
}
