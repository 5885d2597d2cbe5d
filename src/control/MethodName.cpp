/*
 * Accepts a name only when one pass over its characters finds a single inner dot.
 */
#include "MethodName.h"

namespace {

bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || c == u'_';
}

} // namespace

std::optional<MethodName> MethodName::parse(const QString& text)
{
    qsizetype dot = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A leading or second dot falls through to isNameChar(), which refuses it.
        if (c == u'.' && dot < 0 && i > 0)
            dot = i;
        else if (!isNameChar(c))
            return std::nullopt;
    }
    if (dot < 0 || dot + 1 >= text.size())
        return std::nullopt;
    return MethodName(text, dot);
}
