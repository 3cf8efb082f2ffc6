// What lwimport shows: the plug-in's messages on stdout, its own lines on
// stderr, and on a terminal a progress bar on stderr.  Every message stays
// whole and on its own line: the bar is erased before anything is printed,
// and a message line left open on stdout is ended before anything else is
// written to the same screen or stream.
#pragma once

#include <cstddef>
#include <string>

// Takes over the host's text and progress output; the bar is drawn only
// when stderr is a terminal.
void terminal_start();
// Erases the bar and gives the host's outputs back.
void terminal_finish();

// One line of lwimport's own on stderr ("lwimport: " is added).
void terminal_note(const std::string& text);
// Ends an open message line before the program exits.
void terminal_close();

// A batch: the bar counts files (done of total) and names the running
// ones; terminal_batch_output prints what one child wrote, whole, each
// stream ended with a line feed.
void terminal_batch_start();
void terminal_batch_progress(int done, int total, const std::string& info);
void terminal_batch_output(const std::string& out, const std::string& err);
void terminal_batch_finish();

// The object files of a scene the run's messages said were not found,
// each counted once.
int terminal_missing_objects();
// The bar through the export's phases, on a terminal.
void terminal_export_progress(const char* phase, int percent);
// Async-signal-safe: ends the bar's line, when one is shown, before the
// process ends.
void terminal_end_bar_from_signal();
// Cuts text to what fits in the given columns of a terminal, by whole
// UTF-8 characters and their display width; the columns it takes.
size_t terminal_cut(std::string& text, size_t columns);
// The bar's width for a terminal of the given columns (0: unknown, then
// COLUMNS, then 80).
int terminal_width(int columns);
