// The symbol sheets are compared with goldens: the test font is pinned for the program.
#include "Testing/Images/PinnedFonts.h"
