#pragma once

#include "Base/EnumTable.h"
#include "DictationKit/StyleContext.h"

#include <QList>

// The tone a context's texts are written in. The position in allCases also picks the emoji style.
enum class WritingTone { formal, casual, veryCasual, excited };

template <> struct EnumTable<WritingTone> {
    static constexpr std::array cases{
        std::pair{WritingTone::formal, u"formal"},
        std::pair{WritingTone::casual, u"casual"},
        std::pair{WritingTone::veryCasual, u"veryCasual"},
        std::pair{WritingTone::excited, u"excited"},
    };
};

namespace WritingTones {

// The tones offered for a context: every context offers all four, in declaration order.
inline QList<WritingTone> options(StyleContext /*context*/) {
    const auto cases = allCases<WritingTone>();
    return QList<WritingTone>(cases.begin(), cases.end());
}

} // namespace WritingTones
