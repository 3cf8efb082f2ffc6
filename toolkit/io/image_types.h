// The toolkit's image file type codes, as Kv_Determine_Image_File_Type
// stores them and Kv_Texture's "textureimage" takes them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kl {

enum Image_File_Type : int32_t {
  kImageUnknown = 0, // neither the signature nor the extension is known
  kImageIff = 1,     // IFF "FORM" (ILBM and friends); .iff .ilbm .lbm
  kImagePng = 2,     // 89 50 4E 47 0D 0A 1A 0A; .png
  kImageJpeg = 3,    // FF D8 FF; .jpg .jpeg .jpe
  kImageTarga = 4,   // "TRUEVISION-XFILE." footer; .tga .targa
  kImageBmp = 5,     // "BM"; .bmp
  kImageGif = 6,     // "GIF87a" / "GIF89a"; .gif
  kImageTiff = 7,    // "II*\0" / "MM\0*"; .tif .tiff
  kImageTypeCount
};

// The word of a code ("iff", "png", ..., "unknown").
std::string_view image_type_word(int32_t code);

// The type of an image file: from its first and last bytes when the file
// can be read and they are known, else from its extension.
Image_File_Type determine_image_file_type(const char* file_name);

} // namespace kl
