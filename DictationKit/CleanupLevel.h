#pragma once

#include "Base/EnumTable.h"

// How far a dictated transcript is cleaned up.
enum class CleanupLevel { none, light, medium };

template <> struct EnumTable<CleanupLevel> {
    static constexpr std::array cases{
        std::pair{CleanupLevel::none, u"none"},
        std::pair{CleanupLevel::light, u"light"},
        std::pair{CleanupLevel::medium, u"medium"},
    };
};
