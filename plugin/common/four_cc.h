// An IFF chunk ID as the 32-bit big-endian word the readers compare.
#pragma once

#include <cstdint>

constexpr uint32_t fourcc(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[3]));
}

static_assert(fourcc("FORM") == 0x464F524Du, "big-endian order");
