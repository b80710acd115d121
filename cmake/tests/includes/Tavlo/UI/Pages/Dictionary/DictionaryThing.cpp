// A page that includes another page and a control in angle brackets, and the system's headers:
// only the other page breaks the rules.
#include <QString>
#include <Tavlo/UI/Controls/Control.h>
#include <Tavlo/UI/Pages/Style/StyleThing.h>
#include <vector>
