// A target that includes what it links and a target it doesn't link in angle brackets: only the
// second breaks the rules.
#include <Kit/Kit.h>
#include <Other/Other.h>
