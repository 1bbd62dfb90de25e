// Which of the program's keys a key press on GTK is, on any keyboard layout.
#pragma once

#include <gtk/gtk.h>

// The portable key of `event`: a letter 'a'..'z' or one of the door's kKey values.
//
// A letter is the Latin letter the active layout gives the key, as Shift and Caps Lock leave
// it. Where the active layout writes no Latin letters at all (Cyrillic, Greek, ...), the key
// is the letter it has in the first layout of the keyboard's list that does (us in "us,ru"),
// and with no such layout, the letter printed at its place on a US keyboard, as desktop
// programs match their shortcuts. A key of a Latin layout that is no letter (a comma on
// AZERTY) stays no letter: its place is another letter's there.
int PortableKey(const GdkEventKey* event);
