#include "Platform/SyntheticInput.h"

namespace SyntheticInput {

void command(InputEvents &input, int keyCode) {
    if (keyCode < 0 || keyCode > 0xFFFF)
        return;
    for (const bool down : {true, false}) {
        input.postKeyEvent(KeyEventPost{
            .keyCode = static_cast<std::uint16_t>(keyCode),
            .down = down,
            .flags = ModifierFlag::command,
            .userData = tag,
        });
    }
}

} // namespace SyntheticInput
