/*
 * Splits path texts by their characters alone, without looking at the disk.
 */
#include "PathText.h"

namespace PathText {

QString lastPathComponent(QStringView path)
{
    qsizetype end = path.size();
    // Stops at one character, so "///" shrinks to "/".
    while (end > 1 && path[end - 1] == u'/')
        --end;
    if (end == 1 && path[0] == u'/')
        return QStringLiteral("/");
    const QStringView trimmed = path.first(end);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // Without a slash the index is -1 and the whole text is taken.
    return trimmed.sliced(slash + 1).toString();
}

QString pathExtension(QStringView path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return QString();
    return name.sliced(dot + 1);
}

} // namespace PathText
