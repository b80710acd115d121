#include "Platform/SyntheticInput.h"

namespace SyntheticInput {

bool command(InputEvents &input, EditAction action) { return input.postEditChord(action); }

} // namespace SyntheticInput
