#include "app/interrupt.h"

#include "app/safe_output.h"
#include "app/terminal.h"
#include "toolkit/host_control.h"

#include <csignal>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t g_signal = 0;

// The running children of a batch, 0 for a free place; --jobs is at most
// this many.
constexpr int kMaxChildren = 256;
volatile long g_children[kMaxChildren];

void pass_on(int sig) {
#if defined(_WIN32)
  // The console sends Ctrl-C to every process attached to it.
  (void)sig;
#else
  for (int i = 0; i < kMaxChildren; ++i)
    if (g_children[i] > 0)
      ::kill(static_cast<pid_t>(g_children[i]), sig);
#endif
}

void on_any_signal(int sig, bool from_terminal) {
  if (!from_terminal)
    pass_on(sig);
  if (g_signal != 0) {
    output_discard_all_from_signal();
    terminal_end_bar_from_signal();
    _exit(128 + sig);
  }
  g_signal = sig;
  Kl_Host_Request_Abort();
}

#if defined(_WIN32)
extern "C" void on_signal(int sig) {
  on_any_signal(sig, true);
  // Windows resets the handler before calling it.
  std::signal(sig, on_signal);
}
#else
extern "C" void on_signal(int sig, siginfo_t* info, void*) {
  // Ctrl-C reaches the whole foreground process group, children included;
  // a signal sent by kill() reaches lwimport alone.
#if defined(SI_KERNEL)
  const bool from_terminal = info && info->si_code == SI_KERNEL;
#else
  const bool from_terminal = false;
  (void)info;
#endif
  on_any_signal(sig, from_terminal);
}
#endif

} // namespace

void interrupt_install() {
#if defined(_WIN32)
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
#else
  struct sigaction sa = {};
  sa.sa_sigaction = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  // A closed terminal (SIGHUP) and a reader that went away (SIGPIPE) stop
  // the run as SIGTERM does.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaction(sig, &sa, nullptr);
  // A file grown past the size limit (ulimit -f) is a failed write, with
  // its reason "File too large", not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int interrupt_signal() { return g_signal; }

bool interrupt_watch_child(long pid) {
  for (int i = 0; i < kMaxChildren; ++i) {
    if (g_children[i] == 0) {
      g_children[i] = pid;
      return true;
    }
  }
  return false;
}

void interrupt_forget_child(long pid) {
  for (int i = 0; i < kMaxChildren; ++i)
    if (g_children[i] == pid)
      g_children[i] = 0;
}
