#pragma once

// Whether a popup of ours (an open menu) is up. While one is, it holds the keyboard grab itself,
// which the secure-input watch must not take for another application's.
bool ownPopupIsOpen();
