#pragma once

// The program: single-instance hand-over, the main window, settings, the
// message loop. Returns the process's exit code.
int app_main(int argc, char** argv);
