// One SURF chunk through LW_Parse_Surface_Definition, as the object reader
// hands it over: the surface already made, the reader at the chunk's first
// sub-chunk.  What the call made (call log, dump, messages, trace, the
// surface record) and where the reader stopped come back for checking.
#pragma once

#include "plugin/surface/surface_info.h"
#include "tests/support/basics.h"
#include "tests/support/lwob_writer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace surf {

// Bytes the file holds after the chunk; reading them back proves that the
// parser stopped exactly at the chunk's end.
constexpr const char* kNextChunk = "NEXT";

struct Options {
  std::string surface = "Skin";
  bool with_record = true;
  LW_Surface_Info record{};      // the record as the object reader left it
  std::optional<int32_t> length; // the chunk length handed over; default: all the bytes
  bool trace = false;
  int16_t print_warnings = 0;
  float smoothing_angle = 89.5f;
  bool file_ends_after_chunk = false; // no kNextChunk bytes
  const char* stream_mode = "rb";     // "ab": every read fails and sets the error indicator
  int32_t fail_alloc = 0;             // the n-th toolkit allocation of the parse fails
  std::function<void()> setup;        // after the host reset
};

struct Parse {
  bool ok = false; // LW_Parse_Surface_Definition's result
  LW_Surface_Info record{};
  std::vector<std::string> calls; // call log of the parse alone
  std::string printed;            // messages and printed text
  std::string trace;
  nlohmann::json dump;
  int32_t consumed = 0; // bytes the parser read from the reader
  std::string next;     // the four bytes read after it
  int32_t leaked = 0;   // toolkit blocks the parse left allocated
};

Parse parse(const std::string& sub_chunks, const Options& options = {});

// Shorthands for sub-chunks.
std::string sub(const char* id, const std::string& data);
std::string u16(uint16_t v);
std::string floats(std::initializer_list<float> values);
std::string bytes(std::initializer_list<int> values);

// Dump lookups: the attributes of a surface or texture, null when absent.
nlohmann::json surface_attributes(const Parse& p, const std::string& name = "Skin");
nlohmann::json texture_attributes(const Parse& p, const std::string& name);
std::vector<std::string> texture_names(const Parse& p);

} // namespace surf
