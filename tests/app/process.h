// Running lwimport as a user does: a child process with its own stdout and
// stderr (or both into one pipe), in a folder of the test's choosing.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace app_test {

struct Outcome {
  int exit_code = -1; // -1 when ended by a signal
  int signal = 0;
  std::string out; // stdout, or stdout and stderr as one stream when merged
  std::string err;
};

struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

// Starts lwimport with args in cwd ("" for the test's own folder);
// in_child, when given, runs in the new process just before lwimport is
// started (limits, another user).
Child start(const std::vector<std::string>& args, const std::string& cwd = "", bool merged = false,
            const std::function<void()>& in_child = {});
// Reads its outputs to the end and waits for it; an output the test closed
// already (-1) is passed over.
Outcome finish(Child& child);
Outcome lwimport(const std::vector<std::string>& args, const std::string& cwd = "",
                 bool merged = false);

// Waits (up to 10 s) until pid has taken sig out of its pending sets, then
// a little longer for its handler to act on it.  Signals of one kind do
// not queue, so a second one is sent only after this.
void wait_until_taken(pid_t pid, int sig);

// Names in dir, sorted.
std::vector<std::string> entries(const std::string& dir);

} // namespace app_test
