#pragma once

#include "Base/EnumTable.h"

// The kind of application a text is written in.
enum class StyleContext { personal, work, email, other };

template <> struct EnumTable<StyleContext> {
    static constexpr std::array cases{
        std::pair{StyleContext::personal, u"personal"},
        std::pair{StyleContext::work, u"work"},
        std::pair{StyleContext::email, u"email"},
        std::pair{StyleContext::other, u"other"},
    };
};
