// What the Linux entry point needs of the message queue beyond the door.
#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into a close of the
// main window, so the program ends as its close box ends it, with exit code 0. Called in main
// before the window starts, after the command line's CatchStopSignals has kept them from ending
// the program by the signal.
void WatchTerminationSignals();
