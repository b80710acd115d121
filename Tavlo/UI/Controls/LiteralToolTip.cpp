#include "Tavlo/UI/Controls/LiteralToolTip.h"

#include <QString>

using namespace Qt::StringLiterals;

QString literalToolTip(const QString &text) { return u"<qt>"_s + text.toHtmlEscaped(); }
