#include "Tavlo/Models/DictationPhase.h"

using namespace Qt::StringLiterals;

QString DictationPhase::toString() const {
    switch (m_kind) {
    case Kind::recording:
        return u"recording(handsFree: "_s + (m_handsFree ? u"true"_s : u"false"_s) + u")"_s;
    case Kind::idle:
        return u"idle"_s;
    case Kind::armed:
        return u"armed"_s;
    case Kind::finishing:
        return u"finishing"_s;
    }
    return {};
}
