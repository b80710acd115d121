// A page that includes another page and a control: only the first breaks the rules.
#include "Tavlo/UI/Controls/Control.h"
#include "Tavlo/UI/Pages/Style/StyleThing.h"
