// What the Linux entry point needs for the command line beyond the door.
#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into StopAsked, so a command ends between two files rather
// than in the middle of one. Called first thing in main; the window replaces these with its own
// (WatchTerminationSignals).
void CatchStopSignals();
