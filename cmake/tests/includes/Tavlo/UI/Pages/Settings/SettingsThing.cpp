// A page that reaches another page by climbing out of its folder: refused for the "..", which
// would hide where the path leads.
#include "../Style/StyleThing.h"
