// The IFF header, the chunk walk and its messages.
#include "tests/support/object_run.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <filesystem>

using object_run::read_bytes;
using object_run::Settings;
namespace w = lwob;

namespace {

std::string points3() { return w::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); }
std::string triangle() { return w::srfs({"Default"}) + w::pols({{{0, 1, 2}, 1}}); }

// The path as the reader shows it: lower-cased.
std::string lowered(std::string path) {
  for (char& c : path)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

std::string corrupt_at(const std::string& path, int offset) {
  char hex[16];
  snprintf(hex, sizeof hex, "%x", offset);
  return "Lightwave object file '" + path + "' is corrupt at file offset 0x" + hex +
         ". IFF chunk name or block length is bad. Parsing aborted.";
}

} // namespace

TEST(ChunkWalk, MinimalObject) {
  auto r = read_bytes(object_run::minimal_object());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(r.vertices, 3);
  EXPECT_EQ(r.polygons, 1);
  EXPECT_EQ(r.indices, 3);
  EXPECT_EQ(r.surfaces, 1);
  const auto& prim = object_run::object_named(r.dump, "object.lwo")["primitives"][0];
  EXPECT_EQ(prim["polygons"], nlohmann::json::parse("[[1, 2, 3]]"));
}

TEST(ChunkWalk, TraceLines) {
  Settings s;
  s.trace = true;
  s.file_name = "Tri.LWO";
  auto r = read_bytes(object_run::minimal_object(), s);
  ASSERT_TRUE(r.ok);
  std::string path = r.trace.substr(r.trace.find('\'') + 1);
  path = path.substr(0, path.find('\''));
  EXPECT_EQ(std::filesystem::path(path).filename(), "tri.lwo");
  EXPECT_EQ(r.trace, "\nReading from Lightwave object file '" + path +
                         "'.\n"
                         "\tPNTS chunk: Number of vertex coordinates = 3\n"
                         "\t\t0 = (0, 0, 0)\n"
                         "\t\t1 = (1, 0, 0)\n"
                         "\t\t2 = (0, 1, 0)\n"
                         "\tSRFS chunk: Number of surfaces read in = 1\n"
                         "\t\tSurface # 1: Default\n"
                         "\tPOLS chunk: Number of polygons = 1\n"
                         "Outputting mesh for object: 'tri.lwo'.\n");
}

TEST(ChunkWalk, RefusedFiles) {
  const std::string body = points3() + triangle();
  const int header = 12; // FORM, its length, LWOB
  struct Case {
    const char* what;
    std::string bytes;
    int16_t read_header;
    std::string message; // with {path} and {base}
  };
  const Case cases[] = {
      {"zero FORM length", w::raw_form(0, "LWOB", body), 0,
       "Bad FORM length (zero) in Lighwave file {path}"},
      // LWO2 and LWO3 have readers of their own.
      {"form type of no object reader", w::raw_form(4 + int(body.size()), "LWO4", body), 0,
       "File '{path}' is not in the Lighwave LWOB format"},
      {"no FORM when the reader reads the header", "LWOB" + body, 1,
       "File '{path}' is not in the IFF format."},
      {"only the header", w::form(""), 0, "Object '{base}' does not have any polygons in it!\n"},
      {"points but no polygons", w::form(points3() + w::srfs({"A"})), 0,
       "Object '{base}' does not have any polygons in it!\n"},
      {"two points", w::form(w::pnts({{0, 0, 0}, {1, 0, 0}}) + triangle()), 0,
       "Object '{base}' does not have any vertices in it!\n"},
      {"chunk name byte 0x1F", w::form(w::chunk("PNT\x1F", "") + body), 0,
       corrupt_at("{path}", header + 8)},
      {"chunk name byte 0x80", w::form(body + w::chunk("\x80XYZ", "abcd")), 0,
       corrupt_at("{path}", header + int(body.size()) + 8)},
      {"negative chunk length", w::form(w::raw_chunk("PNTS", -12, "")), 0,
       corrupt_at("{path}", header + 8)},
      {"FORM length beyond the chunks", w::raw_form(200, "LWOB", body), 0,
       corrupt_at("{path}", header + int(body.size()))},
      {"vertex number not a point", w::form(points3() + w::srfs({"A"}) + w::pols({{{0, 1, 3}, 1}})),
       0, "Object '{base}' has a polygon with vertex number 3, but only 3 vertices!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.read_header = c.read_header;
    s.file_name = "Bad.LWO";
    std::string file = lwob::write_temp_file(c.bytes, s.file_name);
    auto r = object_run::read_path(file, s);
    std::string message = c.message;
    for (auto [key, value] :
         {std::pair<std::string, std::string>{"{path}", lowered(file)}, {"{base}", "bad.lwo"}})
      for (size_t at; (at = message.find(key)) != std::string::npos;)
        message.replace(at, key.size(), value);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.fatal);
    EXPECT_EQ(r.printed, message);
    EXPECT_EQ(r.dump["objects"].size(), 0u);
    EXPECT_EQ(r.polygons, 0);
  }
}

TEST(ChunkWalk, ChunkNameAndLengthLimits) {
  // Name bytes 0x20 and 0x7F are accepted; so is a length of the file's
  // length + 100 (the last chunk, so the FORM ends with it); one more is not.
  const std::string body = points3() + triangle() + w::chunk(" AB\x7F", "xyz");
  const int32_t file_length = 12 + int32_t(body.size()) + 8;
  for (int32_t extra : {100, 101}) {
    SCOPED_TRACE(extra);
    const int32_t n = file_length + extra;
    std::string bytes = w::raw_form(4 + int32_t(body.size()) + 8 + n + n % 2, "LWOB",
                                    body + w::raw_chunk("LAST", n, ""));
    ASSERT_EQ(int32_t(bytes.size()), file_length);
    auto r = read_bytes(bytes);
    if (extra == 100) {
      EXPECT_TRUE(r.ok);
      EXPECT_EQ(r.printed, "");
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.printed.find("is corrupt at file offset 0x" +
                               [&] {
                                 char hex[16];
                                 snprintf(hex, sizeof hex, "%x", file_length);
                                 return std::string(hex);
                               }() +
                               "."),
                std::string::npos)
          << r.printed;
    }
  }
}

TEST(ChunkWalk, UnknownChunksOfOddLengthAreSkippedWithTheirPad) {
  const std::string bytes = w::form(w::chunk("ODD1", "abc") + points3() + w::chunk("ODD2", "q") +
                                    triangle() + w::chunk("EVEN", "wxyz"));
  auto quiet = read_bytes(bytes);
  EXPECT_TRUE(quiet.ok);
  EXPECT_EQ(quiet.printed, "");
  EXPECT_EQ(quiet.polygons, 1);

  Settings s;
  s.print_warnings = 1;
  s.trace = true;
  auto loud = read_bytes(bytes, s);
  EXPECT_TRUE(loud.ok);
  EXPECT_EQ(loud.printed, "Unknown  sub-chunk found in Lightwave file: name = 'ODD1', size = 3\n"
                          "Unknown  sub-chunk found in Lightwave file: name = 'ODD2', size = 1\n"
                          "Unknown  sub-chunk found in Lightwave file: name = 'EVEN', size = 4\n");
  size_t unrecognized = 0;
  for (size_t at = 0;
       (at = loud.trace.find("\t\tUnrecognized chunk name!\n", at)) != std::string::npos; ++at)
    ++unrecognized;
  EXPECT_EQ(unrecognized, 3u);
}

TEST(ChunkWalk, AbortPollBeforeEachChunk) {
  const std::string bytes = object_run::minimal_object();
  auto all = read_bytes(bytes);
  auto polls = calls_starting(all, "Import_IO_Check_For_Abort(");
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(polls[0], "Import_IO_Check_For_Abort([20, 12, 90, 0, 0])");
  EXPECT_EQ(polls[2], "Import_IO_Check_For_Abort([20, 72, 90, 0, 0])");

  Settings s;
  s.setup = [] { Kl_Host_Set_Abort_After(3); };
  auto stopped = read_bytes(bytes, s);
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.printed, "");
  EXPECT_EQ(stopped.dump["objects"].size(), 0u);
  EXPECT_EQ(stopped.polygons, 0);
}

TEST(ChunkWalk, PointsFromTheChunkLength) {
  // 40 bytes hold three whole points; the rest is passed over and the next
  // chunk is read in step.
  std::string data = w::f32(0) + w::f32(0) + w::f32(0) + w::f32(1) + w::f32(0) + w::f32(0) +
                     w::f32(0) + w::f32(1) + w::f32(0) + "\x41\x42\x43\x44";
  auto r = read_bytes(w::form(w::chunk("PNTS", data) + triangle()));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.vertices, 3);
  EXPECT_EQ(object_run::object_named(r.dump, "object.lwo")["primitives"][0]["points"].size(), 3u);

  // Floats cut by the end of the file.
  auto cut = read_bytes(w::form(w::raw_chunk("PNTS", 36, data.substr(0, 30))));
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.printed, "File read error encountered while reading from Lightwave file");
}

TEST(ChunkWalk, SceneCallReadsTheHeaderItself) {
  Settings s;
  s.read_header = 1;
  s.file_name = "Cone.lwo";
  auto r = read_bytes(object_run::minimal_object(), s);
  EXPECT_TRUE(r.ok);
  ASSERT_FALSE(r.calls.empty());
  EXPECT_EQ(r.calls[0], "Import_IO_Display_Info_Text(\"Processing Object: cone.lwo\")");
}

TEST(ChunkWalk, SurfChunksGetTheirSrfsEntry) {
  // Read twice into one database, so that the second read's surface has a
  // unique name of its own.  Its SURF chunk is handed that name and its
  // record (FLAG: smooth); a SURF chunk of a name SRFS does not list keeps
  // its own name and has no record.
  const std::string bytes =
      w::form(points3() + triangle() + w::surf("Other", w::sub_chunk("FLAG", w::u16(4))) +
              w::surf("Default", w::sub_chunk("FLAG", w::u16(4))));
  auto first = read_bytes(bytes);
  Settings again;
  again.reset_host = false;
  auto second = read_bytes(bytes, again);
  ASSERT_TRUE(first.ok) << first.printed;
  ASSERT_TRUE(second.ok) << second.printed;
  auto made = calls_starting(second, "Kv_Surface(\"");
  ASSERT_FALSE(made.empty());
  const std::string unique = made[0].substr(12, made[0].find('"', 12) - 12);
  EXPECT_NE(unique, "Default");
  EXPECT_FALSE(calls_starting(second, "Kv_Surface(\"" + unique + "\", ").size() < 2)
      << "the surface converter worked on the unique name";
  EXPECT_FALSE(calls_starting(second, "Kv_Surface(\"Other\", ").empty());
  EXPECT_EQ(calls_starting(second, "Kv_Surface(\"Default\", ").size(), 0u);
  EXPECT_EQ(calls_starting(second, "Kv_Manipulate_IndexedPolygons(").size(), 1u);

  auto unlisted = read_bytes(
      w::form(points3() + triangle() + w::surf("Other", w::sub_chunk("FLAG", w::u16(4)))));
  EXPECT_EQ(calls_starting(unlisted, "Kv_Manipulate_IndexedPolygons(").size(), 0u);
}
