// The shared read buffer and the value readers on it.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/run_state.h"
#include "tests/support/basics.h"
#include "tests/support/lwob_writer.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

void print_error(Import_IO_Error* error) { Import_IO_printf("%s", error->message); }

// The reader record over the bytes, in a file or (in_memory) in a span of
// memory, with a fresh, reset reader inside an open run whose messages are
// collected in printed.
class Reader : public ::testing::Test {
protected:
  void open(const std::string& bytes, bool in_memory = false) {
    Kl_Host_Reset();
    Kl_Host_Set_Text_Sink(&capture, &printed);
    Import_IO_Initialize("test.lwo", &print_error);
    held = bytes;
    if (in_memory) {
      lw_reader_attach_span(&lw_input, reinterpret_cast<const unsigned char*>(held.data()),
                            static_cast<int64_t>(held.size()), "test.lwo");
    } else {
      file = fopen(lwob::write_temp_file(bytes).c_str(), "rb");
      ASSERT_NE(file, nullptr);
      lw_reader_attach_file(&lw_input, file, "test.lwo");
    }
    ASSERT_TRUE(lw_io_alloc_file_read_buffer(&lw_input));
    lw_io_reset_reader(&lw_input);
  }
  void TearDown() override {
    lw_reader_detach(&lw_input);
    if (file)
      fclose(file);
    file = nullptr;
    lw_io_free_file_read_buffer(&lw_input);
    Import_IO_Cleanup();
    Kl_Host_Set_Text_Sink(nullptr, nullptr);
  }
  FILE* file = nullptr;
  std::string held;
  LW_Reader* stream = &lw_input;
  std::string printed;
};

constexpr const char* kReadError = "File read error encountered while reading from Lightwave file";

} // namespace

TEST_F(Reader, EndOfFileRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::function<int64_t(LW_Reader*)> read;
    int64_t value;
    int32_t offset_after;
  };
  const Case cases[] = {
      {"fgetc on an empty file", "", [](LW_Reader* f) { return LW_Buffered_fgetc(f); }, -1, 0},
      {"byte fetch on an empty file", "", [](LW_Reader* f) { return lw_get_byte(f); }, 0xFF, 0},
      {"get_UWORD on an empty file", "", [](LW_Reader* f) { return get_UWORD(f); }, 0xFFFF, 0},
      {"get_UWORD on the last byte", "\x12", [](LW_Reader* f) { return get_UWORD(f); }, 0x12FF, 1},
      {"get_UWORD on two bytes", "\xAB\xCD", [](LW_Reader* f) { return get_UWORD(f); }, 0xABCD, 2},
      {"32-bit value, signed", "\xFF\xFF\xFF\xFE", [](LW_Reader* f) { return get_ULONG(f); }, -2,
       4},
      {"32-bit value cut short", std::string("\x00\x01", 2),
       [](LW_Reader* f) { return get_ULONG(f); }, 0x01FFFF, 2},
      {"fgetc after the last byte", "\x07",
       [](LW_Reader* f) {
         LW_Buffered_fgetc(f);
         return LW_Buffered_fgetc(f);
       },
       -1, 1},
  };
  for (bool in_memory : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_memory ? " (memory)" : " (file)"));
      open(c.bytes, in_memory);
      EXPECT_EQ(c.read(stream), c.value);
      EXPECT_EQ(lw_input.offset, c.offset_after);
      TearDown();
    }
  EXPECT_EQ(printed, "") << "the byte readers never report";
}

TEST_F(Reader, FileOffsetCountsAcrossBufferRefills) {
  std::string bytes(3 * kReadBufferBytes + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  for (bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "memory" : "file");
    open(bytes, in_memory);
    EXPECT_EQ(lw_reader_size(stream), static_cast<int64_t>(bytes.size()));
    bool same = true;
    for (size_t i = 0; i < bytes.size(); ++i) {
      same = same && LW_Buffered_fgetc(stream) == static_cast<unsigned char>(bytes[i]);
      // Every refill takes one whole buffer of the input, or its rest.
      if (i % kReadBufferBytes == 0) {
        EXPECT_EQ(lw_reader_position(stream),
                  static_cast<int64_t>(std::min(i + kReadBufferBytes, bytes.size())));
      }
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(lw_input.offset, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(LW_Buffered_fgetc(stream), -1);
    EXPECT_EQ(lw_input.offset, static_cast<int32_t>(bytes.size()));
    TearDown();
  }
}

TEST_F(Reader, PeekLeavesThePositionAsItWas) {
  for (bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "memory" : "file");
    open("LWSC\n3\n", in_memory);
    char head[8] = {};
    EXPECT_EQ(lw_reader_peek(stream, head, 5), 5);
    EXPECT_EQ(std::string(head, 5), "LWSC\n");
    EXPECT_EQ(lw_reader_position(stream), 0);
    EXPECT_EQ(LW_Buffered_fgetc(stream), 'L');
    TearDown();
  }
}

TEST_F(Reader, GetFloat) {
  open(lwob::f32(1.0f) + lwob::f32(2.0f) + lwob::f32(-3.0f) + std::string("\xC2\xC8\x00\x00", 4) +
       "\x3F\x80");
  float out[3] = {9, 9, 9};
  EXPECT_TRUE(get_FLOAT(stream, 0, out));
  EXPECT_EQ(lw_input.offset, 0);
  EXPECT_EQ(out[0], 9.0f);

  EXPECT_TRUE(get_FLOAT(stream, 3, out));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], -3.0f);
  EXPECT_EQ(lw_input.offset, 12);
  EXPECT_TRUE(get_FLOAT(stream, 1, out));
  EXPECT_EQ(out[0], -100.0f);
  EXPECT_EQ(printed, "");

  // The last value is cut by the end of the file: one report, false.
  EXPECT_FALSE(get_FLOAT(stream, 2, out));
  EXPECT_EQ(printed, kReadError);
}

TEST_F(Reader, GetFloatOnAStreamInError) {
  open("");
  // Reading a stream opened for writing sets its error indicator.
  FILE* broken = fopen(lwob::write_temp_file("\x3F\x80\x00\x00").c_str(), "a");
  ASSERT_NE(broken, nullptr);
  fgetc(broken);
  ASSERT_TRUE(ferror(broken));
  float out[1] = {7};
  LW_Reader broken_input{};
  lw_reader_attach_file(&broken_input, broken, "broken.lwo");
  EXPECT_FALSE(get_FLOAT(&broken_input, 1, out));
  EXPECT_EQ(printed, kReadError);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(lw_input.offset, 0);
  fclose(broken);
}

TEST_F(Reader, GetLwStringName) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t count;
    std::string text;
    int32_t left;
    int32_t offset;
  };
  const Case cases[] = {
      {"even name with its pad", std::string("Skin\0\0", 6), 20, "Skin", 14, 6},
      {"odd name, no pad", std::string("Metal\0", 6), 20, "Metal", 14, 6},
      {"two letters and a pad", std::string("ab\0\0", 4), 4, "ab", 0, 4},
      {"ended by the count", "abcdef", 3, "abc", 0, 3},
      {"no pad beyond the count", std::string("abc\0", 4), 3, "abc", 0, 3},
      {"ended by the file", "xyz", 10, "xyz", 7, 3},
      {"cut at 1023 characters", std::string(1100, 'n'), 2000, std::string(1023, 'n'), 977, 1023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.bytes);
    char* slot = nullptr;
    Import_IO_Copy_String(&slot, "earlier");
    int32_t left = c.count;
    get_lw_string_name(stream, &slot, &left);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::string(slot), c.text);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(lw_input.offset, c.offset);
    Kv_Free_Memory(slot);
    TearDown();
  }
}

TEST_F(Reader, OutputWarningReportsAndSkips) {
  open(std::string(65535, 'x') + "Z");
  output_warning(stream, "", "ABCD", 0);
  EXPECT_EQ(lw_input.offset, 0);
  output_warning(stream, "", "WXYZ", 65535);
  EXPECT_EQ(lw_input.offset, 65535);
  EXPECT_EQ(LW_Buffered_fgetc(stream), 'Z');
  EXPECT_EQ(printed, "Unknown  sub-chunk found in Lightwave file: name = 'ABCD', size = 0\n"
                     "Unknown  sub-chunk found in Lightwave file: name = 'WXYZ', size = 65535\n");
}
