#pragma once

// On quitting, hands what we put on the clipboard to the desktop's clipboard
// manager, so a copied snippet can still be pasted after the program ends.
// X11 only: the clipboard there lives in the program that owns it. Returns at
// once when we own nothing, no manager runs, or this is not X11; otherwise
// it serves the manager's requests until the manager says it has a copy, for
// at most a few seconds.
void hand_clipboard_to_manager();
