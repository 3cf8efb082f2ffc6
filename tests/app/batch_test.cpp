// Several FILEs exported into a folder, each by a run of its own (--jobs
// side by side), and the side files of a .gltf: written whole or not at all.
#include "tests/app/process.h"
#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using app_test::entries;
using app_test::lwimport;
using app_test::Outcome;
using Names = std::vector<std::string>;

const std::string kHouse = std::string(LW_SOURCE_DIR) + "/examples/house.lwo";

bool has_export() {
  static const bool has =
      lwimport({"--help"}).out.find("--jobs N") != std::string::npos &&
      lwimport({kHouse, "-o", harness::temp_dir("batch") + "x.glb"}).err.find("no glTF export") ==
          std::string::npos;
  return has;
}

// A folder of inputs: copies of the example object under the given names.
std::string inputs(const Names& names) {
  const std::string dir = harness::temp_dir("batch");
  const std::string house = harness::read_file(kHouse);
  for (const std::string& n : names)
    harness::write_file(dir + n, house);
  return dir;
}

// The 12-byte header of a binary glTF: magic, version 2, the file's length.
void expect_glb(const std::string& path) {
  SCOPED_TRACE(path);
  const std::string bytes = harness::read_file(path);
  ASSERT_GE(bytes.size(), 20u);
  uint32_t version = 0, length = 0;
  std::memcpy(&version, bytes.data() + 4, 4);
  std::memcpy(&length, bytes.data() + 8, 4);
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(length, bytes.size());
  EXPECT_EQ(bytes.substr(16, 4), "JSON");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

std::string last_line(const std::string& text) {
  const std::vector<std::string> all = lines(text);
  return all.empty() ? "" : all.back();
}

TEST(Batch, FilesSideBySideGoToTheFolderEachUnderItsName) {
  if (!has_export())
    GTEST_SKIP() << "this build has no glTF export";
  const std::string dir = inputs({"a.lwo", "b.lwo", "c.lwo"});
  // "out/" does not exist yet: it is made.
  Outcome o = lwimport({"--jobs", "2", "a.lwo", "b.lwo", "c.lwo", "-o", "out/"}, dir);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(entries(dir + "out"), (Names{"a.glb", "b.glb", "c.glb"}));
  for (const char* n : {"a.glb", "b.glb", "c.glb"})
    expect_glb(dir + "out/" + n);
  EXPECT_EQ(entries(dir), (Names{"a.lwo", "b.lwo", "c.lwo", "out"}));

  // Each run's lines arrive together: its summary, its file and its export
  // in a row, never mixed with another's.
  const std::vector<std::string> err = lines(o.err);
  ASSERT_EQ(err.size(), 10u) << o.err;
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    size_t at = 0;
    while (at < err.size() && err[at].rfind(std::string("lwimport: ") + name + ".lwo in ", 0) != 0)
      ++at;
    ASSERT_TRUE(at > 0 && at + 1 < err.size()) << o.err;
    EXPECT_EQ(err[at - 1].rfind("lwimport: 4 objects, ", 0), 0u) << o.err;
    EXPECT_EQ(err[at + 1], std::string("lwimport: exported out/") + name + ".glb");
  }
  EXPECT_EQ(err.back(), "lwimport: 3 files converted");
  // The plug-in's statistics of each run, whole.
  EXPECT_EQ(lines(o.out).size(), 3u * 6) << o.out;

  // The same into an existing folder named without a trailing slash.
  o = lwimport({"a.lwo", "b.lwo", "-o", "out"}, dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(entries(dir + "out"), (Names{"a.glb", "b.glb", "c.glb"}));
  // One FILE into a folder is a single run with the same target.
  o = lwimport({"b.lwo", "-o", "one/"}, dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(last_line(o.err), "lwimport: exported one/b.glb");
  EXPECT_EQ(entries(dir + "one"), (Names{"b.glb"}));
}

TEST(Batch, AFailedFileIsNamedLastAndTheOthersAreWritten) {
  if (!has_export())
    GTEST_SKIP() << "this build has no glTF export";
  const std::string dir = inputs({"a.lwo", "c.lwo"});
  harness::write_file(dir + "bad.lwo", "FORM\0\0\0\4LWOX");
  harness::write_file(dir + "out/bad.glb", "earlier export");
  Outcome o = lwimport({"-j", "3", "a.lwo", "bad.lwo", "missing.lwo", "c.lwo", "-o", "out/"}, dir);
  EXPECT_EQ(o.exit_code, 1) << o.err;
  EXPECT_EQ(last_line(o.err), "lwimport: 2 of 4 files failed: bad.lwo, missing.lwo") << o.err;
  EXPECT_EQ(entries(dir + "out"), (Names{"a.glb", "bad.glb", "c.glb"}));
  expect_glb(dir + "out/a.glb");
  expect_glb(dir + "out/c.glb");
  EXPECT_EQ(harness::read_file(dir + "out/bad.glb"), "earlier export");
}

TEST(Batch, TargetsThatWouldCollideAreRefusedBeforeAnythingRuns) {
  const std::string dir = inputs({"a.lwo", "sub/a.lwo", "a.lws"});
  struct Case {
    Names args;
    std::string message;
  };
  const Case cases[] = {
      {{"a.lwo", "sub/a.lwo", "-o", "out/"},
       "a.lwo and sub/a.lwo would both be exported to out/a.glb"},
      {{"sub/a.lwo", "b.lwo", "a.lws", "-o", "out/"},
       "sub/a.lwo and a.lws would both be exported to out/a.glb"},
      {{"a.lwo", "./a.lwo", "-o", "out/"}, "a.lwo and ./a.lwo are the same FILE"},
      {{"sub/../a.lwo", "b.lwo", "a.lwo"}, "sub/../a.lwo and a.lwo are the same FILE"},
      {{"a.lwo", "sub/x.glb", "-o", "sub/"}, "the output sub/x.glb is the input sub/x.glb"},
      {{"a.lwo", "sub/a.lwo", "-o", "x.glb"},
       "with several FILEs, -o names a folder (DIR/): x.glb"},
      {{"a.lwo", "sub/a.lwo", "--dump", "d.json"}, "--dump takes one FILE"},
      {{"a.lwo", "b.lwo", "--jobs", "0"}, "--jobs needs a count from 1 to 256, got '0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Outcome o = lwimport(c.args, dir);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "lwimport: " + c.message + "\nTry 'lwimport --help'.\n");
    EXPECT_EQ(entries(dir), (Names{"a.lwo", "a.lws", "sub"}));
  }
}

// Waits (up to 20 s) until dir holds n entries; false when the run ended first.
bool wait_for_entries(const std::string& dir, size_t n, pid_t run) {
  for (int i = 0; i < 2000; ++i) {
    if (entries(dir).size() >= n)
      return true;
    if (waitpid(run, nullptr, WNOHANG) != 0)
      return false;
    usleep(10000);
  }
  return false;
}

// Two scenes that name 40,000 missing objects each: both runs take seconds,
// and are under way (their temporary files exist) when Ctrl-C comes; the
// last file waits for a free place.
TEST(Batch, CtrlCStopsEveryRunAndLeavesNothingHalfWritten) {
  if (!has_export())
    GTEST_SKIP() << "this build has no glTF export";
  const std::string dir = inputs({"a.lwo", "c.lwo"});
  std::string busy = "LWSC\n1\n\n";
  for (int i = 0; i < 40000; ++i)
    busy += "LoadObject missing_" + std::to_string(i) + ".lwo\n";
  for (const char* n : {"1", "2"}) {
    harness::write_file(dir + "p" + n + ".lws", busy);
    harness::write_file(dir + "out/p" + n + ".glb", "earlier export");
  }
  app_test::Child child =
      app_test::start({"--jobs=2", "a.lwo", "p1.lws", "p2.lws", "c.lwo", "-o", "out/"}, dir);
  // p2's run starts when a's has ended.
  // a.glb, the two earlier files and the temporary files of the two runs.
  ASSERT_TRUE(wait_for_entries(dir + "out", 5, child.pid));
  kill(child.pid, SIGINT);
  Outcome o = app_test::finish(child);
  EXPECT_EQ(o.exit_code, 130) << o.err;
  const std::vector<std::string> err = lines(o.err);
  ASSERT_GE(err.size(), 3u);
  EXPECT_EQ(err[err.size() - 2], "lwimport: 1 of 4 files converted") << o.err;
  EXPECT_EQ(err.back(), "lwimport: interrupted");
  // Each stopped run said so itself, and c.lwo's never started.
  EXPECT_EQ(std::count(err.begin(), err.end(), "lwimport: interrupted"), 3) << o.err;
  EXPECT_EQ(o.err.find("c.lwo"), std::string::npos) << o.err;
  EXPECT_EQ(entries(dir + "out"), (Names{"a.glb", "p1.glb", "p2.glb"}));
  expect_glb(dir + "out/a.glb");
  EXPECT_EQ(harness::read_file(dir + "out/p1.glb"), "earlier export");
  EXPECT_EQ(harness::read_file(dir + "out/p2.glb"), "earlier export");
}

// An object whose surface has a colour image, so its .gltf has a buffer and
// an image file beside it.
std::string textured_object(const std::string& dir, const std::string& image = "label.bmp") {
  namespace w = lwob;
  const std::string texture = w::sub_chunk("CTEX", w::name("Planar Image Map")) +
                              w::sub_chunk("TIMG", w::name(image)) +
                              w::sub_chunk("TFLG", w::u16(0x0004)) +
                              w::sub_chunk("TSIZ", w::f32(1) + w::f32(1) + w::f32(1));
  auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // A BMP of two pixels, 24 bits.
  harness::write_file(dir + "label.bmp", "BM" + le32(54 + 8) + le32(0) + le32(54) + le32(40) +
                                             le32(2) + le32(1) + le16(1) + le16(24) + le32(0) +
                                             le32(8) + le32(2835) + le32(2835) + le32(0) + le32(0) +
                                             std::string("\0\0\xFF\xFF\0\0\0\0", 8));
  return harness::write_file(dir + (image == "label.bmp" ? "label.lwo" : "other.lwo"),
                             w::form(w::pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) +
                                     w::srfs({"Label"}) + w::pols({{{0, 1, 2}, 1}}) +
                                     w::surf("Label", texture)));
}

TEST(GltfSideFiles, AreCommittedWithTheTargetOrNotAtAll) {
  if (!has_export())
    GTEST_SKIP() << "this build has no glTF export";
  const std::string dir = harness::temp_dir("side");
  const std::string object = textured_object(dir);
  const Names all{"label.bmp", "label.lwo", "s.bin", "s.gltf", "s_0.png"};

  // A complete run writes the three files and nothing else.
  Outcome o = lwimport({object, "-o", "s.gltf"}, dir);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(entries(dir), all);
  EXPECT_EQ(harness::read_file(dir + "s_0.png").substr(1, 3), "PNG");
  EXPECT_NE(harness::read_file(dir + "s.gltf").find("\"uri\": \"s.bin\""), std::string::npos);

  // The buffer is an output: no other output nor the input may be it.
  for (const Names& args : {Names{"--dump", "s.bin", object, "-o", "s.gltf"},
                            Names{"--call-log", "./s.bin", object, "-o", "s.gltf"}}) {
    o = lwimport(args, dir);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.err,
              "lwimport: the buffer s.bin of s.gltf is " + args[1] + "\nTry 'lwimport --help'.\n");
  }

  struct Case {
    const char* what;
    Names args;
    std::string in_the_way; // a folder where a side file goes
    int exit_code;
    std::string message; // the last line
  };
  const Case cases[] = {
      {"a stopped import", {"--abort-after", "1"}, "", 1, "lwimport: stopped"},
      // Found at the commit: a failed write, not a usage error.
      {"a folder in the buffer's place",
       {},
       "s.bin",
       1,
       "lwimport: cannot write s.bin: Is a directory"},
      {"a folder in the image's place",
       {},
       "s_0.png",
       1,
       "lwimport: cannot write s_0.png: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"s.bin", "s.gltf", "s_0.png"}) {
      std::filesystem::remove_all(dir + n);
      harness::write_file(dir + n, std::string("earlier ") + n);
    }
    if (!c.in_the_way.empty()) {
      std::filesystem::remove(dir + c.in_the_way);
      std::filesystem::create_directory(dir + c.in_the_way);
    }
    Names args = c.args;
    args.insert(args.end(), {object, "-o", "s.gltf"});
    o = lwimport(args, dir);
    EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
    EXPECT_EQ(last_line(o.err), c.message) << o.err;
    if (!c.in_the_way.empty()) {
      EXPECT_NE(o.err.find("lwimport: cannot write " + c.in_the_way + ": Is a directory\n"),
                std::string::npos)
          << o.err;
    }
    // Every earlier file as it was, and no temporary file or folder.
    EXPECT_EQ(entries(dir), all);
    for (const char* n : {"s.bin", "s.gltf", "s_0.png"})
      if (n != c.in_the_way) {
        EXPECT_EQ(harness::read_file(dir + n), std::string("earlier ") + n);
      }
  }
}

TEST(GltfSideFiles, NeverReplaceAnImageTheSceneUses) {
  if (!has_export())
    GTEST_SKIP() << "this build has no glTF export";
  const std::string dir = harness::temp_dir("side");
  ASSERT_EQ(lwimport({textured_object(dir), "-o", "s.gltf"}, dir).exit_code, 0);
  // An object whose texture is the image file of that export: exported to
  // s.gltf again, its own image file would replace the texture.
  const std::string other = textured_object(dir, "s_0.png");
  const std::string png = harness::read_file(dir + "s_0.png");
  const Outcome o = lwimport({other, "-o", "s.gltf"}, dir);
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_NE(o.err.find("lwimport: the output s_0.png is s_0.png, which the run read\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(harness::read_file(dir + "s_0.png"), png);
  // Nor another output.
  const Outcome dumped = lwimport({"--dump", "s_0.png", dir + "label.lwo", "-o", "s.gltf"}, dir);
  EXPECT_EQ(dumped.exit_code, 2) << dumped.err;
  EXPECT_NE(dumped.err.find("lwimport: the file s_0.png of s.gltf is s_0.png\n"), std::string::npos)
      << dumped.err;
  EXPECT_EQ(harness::read_file(dir + "s_0.png"), png);
  EXPECT_EQ(entries(dir),
            (Names{"label.bmp", "label.lwo", "other.lwo", "s.bin", "s.gltf", "s_0.png"}));
}

} // namespace
