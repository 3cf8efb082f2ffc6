// The progress bar lwimport draws on a terminal, and Ctrl-C as a stop
// request.
#pragma once

// Starts drawing progress on stderr when stderr is a terminal.
void progress_bar_start();
// Clears the bar's line.
void progress_bar_finish();
// Ctrl-C makes the next abort poll of the run answer "stop".
void install_stop_request_handler();
