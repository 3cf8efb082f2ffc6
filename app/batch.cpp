#include "app/batch.h"

#include "app/interrupt.h"
#include "app/plugin_loader.h"
#include "app/safe_output.h"
#include "app/terminal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

int usage_error(const std::string& message) {
  terminal_note(message);
  std::fputs("Try 'lwimport --help'.\n", stderr);
  return 2;
}

// Two targets are one file when their absolute, normalised paths are equal;
// without case on the systems whose file names usually ignore it.
std::string target_key(const std::string& path) {
  std::error_code ec;
  std::string key = fs::absolute(path, ec).lexically_normal().string();
#if defined(_WIN32) || defined(__APPLE__)
  for (char& c : key)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
  return key;
}

std::string own_program(const char* argv0) {
#if defined(__linux__)
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec)
    return self.string();
#elif defined(_WIN32)
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n > 0 && n < sizeof path)
    return path;
#endif
  return argv0;
}

struct Job {
  size_t file = 0; // index into the files
  long pid = -1;
  int out_fd = -1, err_fd = -1;
  std::string out, err;
};

// How one file's run ended.
enum class Ended { converted, failed, strict, interrupted };

Ended ended_by(int exit_code, int signal) {
#if defined(_WIN32)
  const int stops[] = {SIGINT, SIGTERM};
#else
  const int stops[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif
  for (int stop : stops)
    if (signal == stop || exit_code == 128 + stop)
      return Ended::interrupted;
  if (exit_code == 0)
    return Ended::converted;
  return exit_code == 3 ? Ended::strict : Ended::failed;
}

#if defined(_WIN32)
// One argument as the C runtime of the child splits its command line.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
    return arg;
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, '\\');
  return q + "\"";
}
#else
bool open_pipe(int (&fds)[2]) {
#if defined(__linux__)
  return ::pipe2(fds, O_CLOEXEC) == 0;
#else
  if (::pipe(fds) != 0)
    return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
#endif
}

// Starts the run of one file with its stdout and stderr into pipes of ours.
bool start(const std::string& program, const std::vector<std::string>& args, Job& job,
           std::string& error) {
  int out[2], err[2];
  if (!open_pipe(out)) {
    error = std::strerror(errno);
    return false;
  }
  if (!open_pipe(err)) {
    error = std::strerror(errno);
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    error = std::strerror(rc);
    ::close(out[0]);
    ::close(err[0]);
    return false;
  }
  job.pid = pid;
  job.out_fd = out[0];
  job.err_fd = err[0];
  return true;
}
#endif

} // namespace

int run_batch(const Lwimport_Options& o, const Export_Request& r, const char* argv0) {
  const std::vector<std::string>& files = o.files;
  if (r.wanted && !r.folder)
    return usage_error("with several FILEs, -o names a folder (DIR/): " + r.target);

  {
    // A FILE given twice is a slip, with or without -o.
    std::map<std::string, size_t> by_key;
    for (size_t i = 0; i < files.size(); ++i) {
      const auto [at, fresh] = by_key.emplace(target_key(files[i]), i);
      if (!fresh)
        return usage_error(files[at->second] + " and " + files[i] + " are the same FILE");
    }
  }
  // Every target is known before anything runs: two FILEs of one name, or a
  // target that is one of the FILEs, are refused at once.
  std::vector<std::string> targets;
  if (r.wanted) {
    std::map<std::string, size_t> by_key;
    for (size_t i = 0; i < files.size(); ++i) {
      targets.push_back(export_target(r, files[i]));
      const auto [at, fresh] = by_key.emplace(target_key(targets[i]), i);
      if (!fresh)
        return usage_error(files[at->second] + " and " + files[i] + " would both be exported to " +
                           targets[i]);
    }
    // By identity (device and inode, the file id on Windows) where the
    // target exists, else by path:
    // one look-up a target, for folders of thousands of files.
    std::map<std::string, size_t> input_keys;
    std::map<std::pair<unsigned long long, unsigned long long>, size_t> input_ids;
    for (size_t i = 0; i < files.size(); ++i) {
      input_keys.emplace(target_key(files[i]), i);
      unsigned long long id[2];
      if (file_identity(files[i], id))
        input_ids.emplace(std::make_pair(id[0], id[1]), i);
    }
    for (const std::string& t : targets) {
      unsigned long long id[2];
      auto by_id = file_identity(t, id) ? input_ids.find({id[0], id[1]}) : input_ids.end();
      auto by_path = input_keys.find(target_key(t));
      if (by_id != input_ids.end())
        return usage_error("the output " + t + " is the input " + files[by_id->second]);
      if (by_path != input_keys.end())
        return usage_error("the output " + t + " is the input " + files[by_path->second]);
    }
    std::string error;
    // A folder that cannot be made or written fails before the first run.
    std::error_code ec;
    if (!fs::is_directory(r.target, ec) && !fs::create_directories(r.target, ec) && ec)
      return usage_error("cannot write " + r.target + ": " + ec.message());
    const Output_Slot probe = output_reserve(targets.front(), error);
    if (probe < 0)
      return usage_error("cannot write " + error);
    output_discard(probe);
  }
  {
    std::string error;
    const std::string plugin = o.plugin_path.empty() ? default_plugin_path() : o.plugin_path;
    if (!load_plugin(plugin, error))
      return usage_error(error);
  }

  const std::string program = own_program(argv0);
  auto arguments = [&](size_t i) {
    std::vector<std::string> args{program};
    args.insert(args.end(), o.pass_on.begin(), o.pass_on.end());
    if (r.wanted) {
      args.push_back("-o");
      args.push_back(targets[i]);
    }
    if (r.images_anywhere)
      args.push_back("--export-images-anywhere");
    args.push_back("--");
    args.push_back(files[i]);
    return args;
  };

  interrupt_install();
  terminal_batch_start();
  const int total = static_cast<int>(files.size());
  int done = 0;
  std::vector<size_t> failed;
  bool strict = false;
  auto record = [&](size_t file, Ended how) {
    // A run stopped by a signal of its own, not ours, failed.
    if (how == Ended::interrupted) {
      if (interrupt_signal())
        return;
      how = Ended::failed;
    }
    ++done;
    if (how == Ended::failed)
      failed.push_back(file);
    strict = strict || how == Ended::strict;
  };

#if defined(_WIN32)
  // One after another: each run writes straight to our console.
  if (o.jobs > 1)
    terminal_note("--jobs is 1 on Windows: the files are converted one after another");
  for (size_t i = 0; i < files.size() && !interrupt_signal(); ++i) {
    std::vector<std::string> args = arguments(i);
    std::vector<std::string> quoted_args;
    std::vector<const char*> argv;
    for (const std::string& a : args)
      quoted_args.push_back(quoted(a));
    for (const std::string& a : quoted_args)
      argv.push_back(a.c_str());
    argv.push_back(nullptr);
    terminal_batch_output("", ""); // the bar is erased while the run writes
    const intptr_t code = _spawnv(_P_WAIT, program.c_str(), argv.data());
    if (code < 0) {
      terminal_note("cannot run " + program + " for " + files[i] + ": " + std::strerror(errno));
      record(i, Ended::failed);
      continue;
    }
    record(i, ended_by(static_cast<int>(code), 0));
    terminal_batch_progress(done, total, "");
  }
#else
  std::vector<Job> running;
  size_t next = 0;
  while (next < files.size() || !running.empty()) {
    while (!interrupt_signal() && next < files.size() &&
           static_cast<int>(running.size()) < o.jobs) {
      Job job;
      job.file = next++;
      std::string error;
      if (!start(program, arguments(job.file), job, error)) {
        terminal_note("cannot run " + program + " for " + files[job.file] + ": " + error);
        record(job.file, Ended::failed);
        continue;
      }
      interrupt_watch_child(job.pid);
      // A signal that came before the child was listed is passed on here.
      if (interrupt_signal())
        ::kill(static_cast<pid_t>(job.pid), interrupt_signal());
      running.push_back(std::move(job));
      terminal_batch_progress(done, total,
                              fs::path(files[running.back().file]).filename().string());
    }
    if (running.empty())
      break;
    std::vector<pollfd> fds;
    for (const Job& j : running) {
      fds.push_back({j.out_fd, POLLIN, 0});
      fds.push_back({j.err_fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR)
        continue; // a signal: passed on already; no new runs start
      terminal_note(std::string("cannot wait for the runs: ") + std::strerror(errno));
      break;
    }
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      Job& j = running[k / 2];
      int& fd = k % 2 ? j.err_fd : j.out_fd;
      char buffer[65536];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (k % 2 ? j.err : j.out).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fd);
        fd = -1;
      }
    }
    // A run whose outputs are both closed has ended.
    for (size_t k = 0; k < running.size();) {
      Job& j = running[k];
      if (j.out_fd >= 0 || j.err_fd >= 0) {
        ++k;
        continue;
      }
      interrupt_forget_child(j.pid);
      int status = 0;
      while (::waitpid(static_cast<pid_t>(j.pid), &status, 0) < 0 && errno == EINTR) {
      }
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      if (sig)
        j.err += "lwimport: " + files[j.file] + ": the run ended by signal " + std::to_string(sig) +
                 "\n";
      terminal_batch_output(j.out, j.err);
      record(j.file, ended_by(code, sig));
      running.erase(running.begin() + static_cast<long>(k));
      terminal_batch_progress(
          done, total,
          running.empty() ? "" : fs::path(files[running.front().file]).filename().string());
    }
  }
#endif
  terminal_batch_finish();

  if (interrupt_signal()) {
    terminal_note(std::to_string(done - static_cast<int>(failed.size())) + " of " +
                  std::to_string(total) + " files converted");
    terminal_note("interrupted");
    return 128 + interrupt_signal();
  }
  if (!failed.empty()) {
    std::sort(failed.begin(), failed.end()); // in the order given
    std::string names;
    for (size_t i : failed)
      names += (names.empty() ? "" : ", ") + files[i];
    terminal_note(std::to_string(failed.size()) + " of " + std::to_string(total) +
                  " files failed: " + names);
    return 1;
  }
  terminal_note(std::to_string(total) + (total == 1 ? " file" : " files") + " converted");
  return strict ? 3 : 0;
}
