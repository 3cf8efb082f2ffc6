// Signals during a run.  The scene names thousands of missing objects, so
// the run prints far more than a pipe holds: while the test does not read
// its stdout, the run is certainly under way, blocked writing, when the
// signal is sent.
#include "tests/app/process.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using app_test::entries;

struct Scene {
  std::string dir;
  std::string scene;
};

Scene busy_scene() {
  Scene s;
  s.dir = harness::temp_dir("signals");
  std::string text = "LWSC\n1\n\n";
  for (int i = 0; i < 3000; ++i)
    text += "LoadObject missing_" + std::to_string(i) + ".lwo\n";
  s.scene = harness::write_file(s.dir + "scene.lws", text);
  harness::write_file(s.dir + "db.json", "earlier dump");
  return s;
}

// Waits until the run has printed its first bytes.
void wait_for_output(const app_test::Child& child) {
  char c = 0;
  EXPECT_EQ(read(child.out_fd, &c, 1), 1);
}

TEST(Signals, TheFirstSignalStopsTheRunWithoutOutputs) {
  // A closed terminal (SIGHUP) and a reader gone (SIGPIPE) stop the run as
  // SIGTERM does, with 128 + the signal's number as Unix tools exit.
  const std::pair<int, int> cases[] = {
      {SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGPIPE, 141}};
  for (const auto& [sig, code] : cases) {
    SCOPED_TRACE(sig);
    Scene s = busy_scene();
    app_test::Child child =
        app_test::start({"--dump", "db.json", "--call-log", "calls.txt", s.scene}, s.dir);
    wait_for_output(child);
    kill(child.pid, sig);
    app_test::Outcome o = app_test::finish(child);
    EXPECT_EQ(o.exit_code, code) << o.err;
    EXPECT_EQ(o.err.substr(o.err.rfind("lwimport: ")), "lwimport: interrupted\n") << o.err;
    EXPECT_EQ(harness::read_file(s.dir + "db.json"), "earlier dump");
    EXPECT_EQ(entries(s.dir), (std::vector<std::string>{"db.json", "scene.lws"}));
  }
}

TEST(Signals, AReaderThatGoesAwayEndsTheRunWithoutTemporaryFiles) {
  // lwimport ... | head -c 1: the pipe breaks while the run prints.
  Scene s = busy_scene();
  app_test::Child child =
      app_test::start({"--dump", "db.json", "--call-log", "calls.txt", s.scene}, s.dir);
  wait_for_output(child);
  close(child.out_fd);
  child.out_fd = -1;
  app_test::Outcome o = app_test::finish(child);
  EXPECT_EQ(o.exit_code, 128 + SIGPIPE) << o.err;
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(harness::read_file(s.dir + "db.json"), "earlier dump");
  EXPECT_EQ(entries(s.dir), (std::vector<std::string>{"db.json", "scene.lws"}));
}

TEST(Signals, ASecondCtrlCEndsAtOnceAndRemovesTheTemporaryFiles) {
  Scene s = busy_scene();
  app_test::Child child =
      app_test::start({"--dump", "db.json", "--call-log", "calls.txt", s.scene}, s.dir);
  wait_for_output(child);
  // Both temporary files exist while the run waits to print.
  EXPECT_EQ(entries(s.dir).size(), 4u);
  kill(child.pid, SIGINT);
  app_test::wait_until_taken(child.pid, SIGINT);
  kill(child.pid, SIGINT);
  app_test::Outcome o = app_test::finish(child);
  EXPECT_EQ(o.exit_code, 130);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(harness::read_file(s.dir + "db.json"), "earlier dump");
  EXPECT_EQ(entries(s.dir), (std::vector<std::string>{"db.json", "scene.lws"}));
}

TEST(Signals, AKilledRunLeavesTheEarlierFileWhole) {
  Scene s = busy_scene();
  app_test::Child child = app_test::start({"--dump", "db.json", s.scene}, s.dir);
  wait_for_output(child);
  kill(child.pid, SIGKILL);
  app_test::Outcome o = app_test::finish(child);
  EXPECT_EQ(o.signal, SIGKILL);
  EXPECT_EQ(harness::read_file(s.dir + "db.json"), "earlier dump");
}

} // namespace
