#include "tests/app/process.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace app_test {

Child start(const std::vector<std::string>& args, const std::string& cwd, bool merged,
            const std::function<void()>& in_child) {
  int out[2], err[2];
  Child c;
  if (pipe(out) != 0 || pipe(err) != 0)
    return c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(out[1], 1);
    dup2(merged ? out[1] : err[1], 2);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
      _exit(99);
    if (in_child)
      in_child();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(LW_LWIMPORT_PATH));
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(LW_LWIMPORT_PATH, argv.data());
    _exit(98);
  }
  close(out[1]);
  close(err[1]);
  c.out_fd = out[0];
  c.err_fd = err[0];
  return c;
}

Outcome finish(Child& c) {
  Outcome o;
  pollfd fds[2] = {{c.out_fd, POLLIN, 0}, {c.err_fd, POLLIN, 0}};
  std::string* text[2] = {&o.out, &o.err};
  int open_fds = (c.out_fd >= 0) + (c.err_fd >= 0);
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
        continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        text[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (WIFEXITED(status))
    o.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    o.signal = WTERMSIG(status);
  return o;
}

Outcome lwimport(const std::vector<std::string>& args, const std::string& cwd, bool merged) {
  Child c = start(args, cwd, merged);
  return finish(c);
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void wait_until_taken(pid_t pid, int sig) {
  const unsigned long long bit = 1ull << (sig - 1);
  for (int i = 0; i < 1000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
        pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    if (!pending)
      break;
    usleep(10000);
  }
  usleep(300000);
}

} // namespace app_test
