// A target that includes what it links, test support shared with it, and a target it doesn't
// link: only the last breaks the rules.
#include "Kit/Kit.h"
#include "Other/Other.h"
#include "Other/Support.h"
