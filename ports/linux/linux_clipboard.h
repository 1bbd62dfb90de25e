// What the Linux window needs of the clipboard beyond the door.
#pragma once

// Hands a code copied by the program to the desktop's clipboard manager, where one runs, so it
// can still be pasted once the program has ended (an X11 clipboard lives in its owner).
void KeepClipboardAfterExit();
