// What a user sees, and what is left on disk, when an output cannot be
// written, an output would replace a file the run reads, the import fails,
// or a name is not a regular file.
#include "tests/app/process.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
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
      lwimport({kHouse, "-o", harness::temp_dir("faults") + "x.glb"}).err.find("no glTF export") ==
      std::string::npos;
  return has;
}

// Runs lwimport, killing it after 20 s: a run that blocks fails the test
// instead of hanging it.
Outcome lwimport_within(const Names& args, const std::string& cwd) {
  app_test::Child child = app_test::start(args, cwd, false, [] { alarm(20); });
  return app_test::finish(child);
}

std::string last_line(const std::string& text) {
  const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t start = text.rfind('\n', end ? end - 1 : 0);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// Every output kind, each onto an earlier file; the limit on file sizes
// (ulimit -f) cuts each write short.
TEST(Faults, AWriteThatFailsEndsTheRunWithItsReasonAndKeepsTheEarlierFile) {
  struct Case {
    Names args;
    std::string target;
    std::string message;
    bool needs_export;
  };
  const Case cases[] = {
      {{"--dump", "out.json"},
       "out.json",
       "lwimport: cannot write the dump out.json: File too large",
       false},
      {{"--call-log", "out.log"},
       "out.log",
       "lwimport: cannot write the call log out.log: File too large",
       false},
      {{"-o", "out.glb"},
       "out.glb",
       "lwimport: the export failed: cannot write out.glb: File too large",
       true},
      {{"-o", "out.gltf"},
       "out.gltf",
       "lwimport: the export failed: cannot write out.gltf: File too large",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.needs_export && !has_export())
      continue;
    const std::string dir = harness::temp_dir("faults");
    harness::write_file(dir + c.target, "earlier");
    Names args = c.args;
    args.push_back(kHouse);
    app_test::Child child = app_test::start(args, dir, false, [] {
      const rlimit limit{1024, 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    const Outcome o = app_test::finish(child);
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_EQ(last_line(o.err), c.message) << o.err;
    EXPECT_EQ(o.err.find("Try 'lwimport --help'."), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("exported"), std::string::npos) << o.err;
    EXPECT_EQ(harness::read_file(dir + c.target), "earlier");
    EXPECT_EQ(entries(dir), Names{c.target});
  }
}

// The plug-in's trace file: a write that fails is a warning, since the
// import itself is whole.
TEST(Faults, ATraceFileCutShortIsReported) {
  const std::string dir = harness::temp_dir("faults");
  app_test::Child child =
      app_test::start({"--debug-trace", "--working-dir", dir, kHouse}, dir, false, [] {
        const rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  const Outcome o = app_test::finish(child);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.out.find("Could not write output debug file '" + dir + "\\debuglw.txt'."),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.err.find("lwimport: 1 warning reported"), std::string::npos) << o.err;
}

// A full disk: a small tmpfs, where the machine lets the test mount one.
TEST(Faults, AFullDiskSaysSoAndKeepsTheEarlierFile) {
  const std::string dir = harness::temp_dir("faults_full");
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=32k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  harness::write_file(dir + "out.json", "earlier");
  const Outcome o = lwimport({"--dump", dir + "out.json", "--call-log", dir + "out.log", kHouse});
  // Both fit at first (a 12 KiB dump and a 4 KiB log); with the disk then
  // nearly full, the dump no longer does.
  harness::write_file(dir + "filler", std::string(8192, 'x'));
  const Outcome full = lwimport({"--dump", dir + "out.json", kHouse});
  const Names left = entries(dir);
  const std::string earlier = harness::read_file(dir + "out.json");
  umount(dir.c_str());
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(full.exit_code, 1) << full.err;
  EXPECT_EQ(last_line(full.err),
            "lwimport: cannot write the dump " + dir + "out.json: No space left on device");
  EXPECT_EQ(left, (Names{"filler", "out.json", "out.log"}));
  EXPECT_EQ(earlier.substr(0, 1), "{") << "the first run's dump is still there";
}

// Decided: a read-only target is refused with its reason, before the run.
TEST(Faults, AReadOnlyTargetIsRefusedAsAnotherUser) {
  const std::string dir = harness::temp_dir("faults_ro");
  harness::write_file(dir + "t.json", "earlier");
  chmod(dir.c_str(), 0777);
  chmod((dir + "t.json").c_str(), 0444);
  std::function<void()> as_user;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
      GTEST_SKIP() << "running as root, and there is no user nobody to drop to";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    as_user = [uid, gid] {
      if (setgid(gid) != 0 || setuid(uid) != 0)
        _exit(97);
    };
  }
  app_test::Child child = app_test::start({"--dump", "t.json", kHouse}, dir, false, as_user);
  const Outcome o = app_test::finish(child);
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_EQ(o.err, "lwimport: cannot write t.json: Permission denied\nTry 'lwimport --help'.\n");
  EXPECT_EQ(harness::read_file(dir + "t.json"), "earlier");
  EXPECT_EQ(entries(dir), Names{"t.json"});
}

TEST(Faults, ALinkAsTargetStaysAndTheFileItPointsToIsReplaced) {
  const std::string dir = harness::temp_dir("faults");
  std::filesystem::create_directory(dir + "real");
  harness::write_file(dir + "real/db.json", "earlier");
  ASSERT_EQ(symlink("real/db.json", (dir + "link.json").c_str()), 0);
  const Outcome o = lwimport({"--dump", "link.json", kHouse}, dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.json"));
  EXPECT_EQ(harness::read_file(dir + "real/db.json").substr(0, 1), "{");
  EXPECT_EQ(entries(dir), (Names{"link.json", "real"}));
  EXPECT_EQ(entries(dir + "real"), Names{"db.json"});
}

TEST(Faults, AnOutputNameAsLongAsTheFolderTakesIsWritten) {
  const std::string dir = harness::temp_dir("faults");
  const long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 20);
  // A name cut for the temporary file is cut between characters.
  std::string name;
  while (name.size() + 2 + 5 <= static_cast<size_t>(limit))
    name += "\xC3\xA9";
  name += ".json";
  const Outcome o = lwimport({"--dump", name, kHouse}, dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(entries(dir), Names{name});
}

TEST(Faults, AFailedImportKeepsEveryEarlierOutput) {
  const std::string dir = harness::temp_dir("faults");
  harness::write_file(dir + "not_iff.lwo", "this is no IFF file at all");
  const Names runs[] = {{"--fail-alloc", "5", kHouse}, {"not_iff.lwo"}};
  for (const Names& run : runs) {
    SCOPED_TRACE(run.back());
    for (const char* n : {"k.json", "k.log"})
      harness::write_file(dir + n, "earlier");
    Names args{"--dump", "k.json", "--call-log", "k.log"};
    args.insert(args.end(), run.begin(), run.end());
    const Outcome o = lwimport(args, dir);
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_EQ(harness::read_file(dir + "k.json"), "earlier");
    EXPECT_EQ(harness::read_file(dir + "k.log"), "earlier");
    EXPECT_EQ(entries(dir), (Names{"k.json", "k.log", "not_iff.lwo"}));
  }
}

// Each output that is a file the run reads, as it was really opened, is
// refused (exit 2) and the file stays.
TEST(Faults, NoOutputReplacesAFileTheRunReads) {
  const std::string dir = harness::temp_dir("faults");
  const std::string house = harness::read_file(kHouse);
  harness::write_file(dir + "obj.lwo", house);
  harness::write_file(dir + "Model.LWO", house);
  harness::write_file(dir + "debuglw.txt", house);
  harness::write_file(dir + "scene.lws", "LWSC\n1\n\nLoadObject obj.lwo\n");
  std::filesystem::create_directory(dir + "plug");
  harness::write_file(dir + "plug/imp_lw.ini", "");
  struct Case {
    Names args;
    std::string kept;
    std::string message;
  };
  const Case cases[] = {
      // The scene's object, known once the scene has been read.
      {{"scene.lws", "--dump", "obj.lwo"}, "obj.lwo", "the output obj.lwo is "},
      // The input as the plug-in opens it: Windows matches names in any case.
      {{"model.lwo", "--dump", "Model.LWO"}, "Model.LWO", "the output Model.LWO is the input "},
      // The trace file is the input.
      {{"--debug-trace", "debuglw.txt"}, "debuglw.txt", "the trace file "},
      // The trace file is an output, still to be made.
      {{"--debug-trace", "--working-dir", "plug", "--dump", "plug/debuglw.txt", "obj.lwo"},
       "obj.lwo",
       "the output plug/debuglw.txt is "},
      // The plug-in's settings file.
      {{"--plugin-dir", "plug", "--call-log", "plug/imp_lw.ini", "obj.lwo"},
       "plug/imp_lw.ini",
       "the output plug/imp_lw.ini is "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string before = harness::read_file(dir + c.kept);
    const Outcome o = lwimport(c.args, dir);
    EXPECT_EQ(o.exit_code, 2) << o.err;
    EXPECT_NE(o.err.find("lwimport: " + c.message), std::string::npos) << o.err;
    EXPECT_EQ(harness::read_file(dir + c.kept), before);
    EXPECT_EQ(entries(dir), (Names{"Model.LWO", "debuglw.txt", "obj.lwo", "plug", "scene.lws"}));
  }
}

TEST(Faults, NothingButARegularFileIsOpened) {
  const std::string dir = harness::temp_dir("faults");
  harness::write_file(dir + "house.lwo", harness::read_file(kHouse));
  ASSERT_EQ(mkfifo((dir + "piped.lwo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "piped.png").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "folder.lwo");

  // The main input: said at once, as for a directory.
  Outcome o = lwimport_within({"piped.lwo"}, dir);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "lwimport: cannot import piped.lwo: it is not a regular file\n");

  // A scene's object that is a pipe or a folder is named for what it is,
  // and becomes a null object; the run goes on.
  harness::write_file(dir + "scene.lws", "LWSC\n1\n\nLoadObject piped.lwo\nLoadObject folder.lwo\n"
                                         "LoadObject house.lwo\n");
  o = lwimport_within({"--no-statistics", "scene.lws"}, dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.out.find("Lightwave object file 'piped.lwo' referenced at line number 2 of scene "
                       "file 'scene.lws' is not a regular file. Adding null object instead.\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Lightwave object file 'folder.lwo' referenced at line number 3 of scene "
                       "file 'scene.lws' is a directory. Adding null object instead.\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.err.find("not found"), std::string::npos) << o.err;

  // Found on the search path: passed over too.
  harness::write_file(dir + "search.lws", "LWSC\n1\n\nLoadObject elsewhere\\piped.lwo\n");
  o = lwimport_within({"--no-statistics", "--search-path", dir, "search.lws"}, dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.signal, 0);
}

TEST(Faults, SmallThingsOfTheCommandLine) {
  const std::string dir = harness::temp_dir("faults");
  struct Case {
    Names args;
    std::string message;
  };
  const Case refused[] = {
      {{"--smoothing-angle", "-5", kHouse}, "--smoothing-angle takes 0 to 180 degrees, got '-5'"},
      {{"--smoothing-angle", "720", kHouse}, "--smoothing-angle takes 0 to 180 degrees, got '720'"},
      {{"--smoothing-angle", "1e30", kHouse},
       "--smoothing-angle takes 0 to 180 degrees, got '1e30'"},
      {{"--content-dir", dir + "nonexistent", kHouse},
       "--content-dir " + dir + "nonexistent is not a folder"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args[1]);
    const Outcome o = lwimport(c.args, dir);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.err, "lwimport: " + c.message + "\nTry 'lwimport --help'.\n");
  }
  for (const char* angle : {"0", "180", "37.5"})
    EXPECT_EQ(lwimport({"--smoothing-angle", angle, kHouse}).exit_code, 0) << angle;
  if (has_export())
    for (const char* target : {"x.glTF", "x.Glb", "x.GLTF"}) {
      const Outcome o = lwimport({kHouse, "-o", target}, dir);
      EXPECT_EQ(o.exit_code, 0) << target << o.err;
      EXPECT_EQ(last_line(o.err), std::string("lwimport: exported ") + target);
    }

  // The hint counts object files, not the lines that name them.
  harness::write_file(dir + "twice.lws",
                      "LWSC\n1\n\nLoadObject gone.lwo\nLoadObject gone.lwo\nLoadObject lost.lwo\n");
  const Outcome o = lwimport({"--no-statistics", "twice.lws"}, dir);
  EXPECT_NE(o.err.find("lwimport: 2 object files of the scene were not found;"), std::string::npos)
      << o.err;
}

} // namespace
