// Ctrl-C, SIGTERM, SIGHUP and SIGPIPE.  The first asks the running import to stop at its
// next abort poll; a second ends the process at once, after removing the
// temporary output files, with 128 + the signal's number.  A batch passes
// each signal on to its running children (those started by
// interrupt_watch_child), unless the terminal sent it to them already.
// SIGXFSZ is ignored: a write past the file size limit fails, and says so.
#pragma once

void interrupt_install();
// The signal that asked the run to stop, or 0.
int interrupt_signal();

// A child process (its id) that is sent the signals lwimport gets; false
// when the table is full.  interrupt_forget_child when it has ended.
bool interrupt_watch_child(long pid);
void interrupt_forget_child(long pid);
