#include "CodeEditorText.h"

#include "BrowserAddress.h"
#include "PathText.h"

namespace CodeEditorText {

Lines lines(QStringView output, qsizetype limit)
{
    Lines result;
    qsizetype from = 0;
    auto add = [&](qsizetype end) {
        if (result.total < limit)
            result.shown.append(output.sliced(from, end - from).toString());
        ++result.total;
    };
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (output[i] != u'\n')
            continue;
        // `i > from` also keeps `i - 1` in range when the text starts with a line feed; "a\r\nb"
        // ends its first line at 1, before the CR.
        add(i > from && output[i - 1] == u'\r' ? i - 1 : i);
        from = i + 1;
    }
    add(output.size());
    return result;
}

QString footer(qsizetype total, qsizetype limit)
{
    if (total <= limit)
        return QString();
    return QStringLiteral("\u2026 mais %1 linhas").arg(total - limit);
}

QString fileName(const std::optional<QString>& url)
{
    // A web address without a path would name its file after its user information.
    return url ? PathText::lastPathComponent(BrowserAddress::withoutUserInfo(*url)) : QStringLiteral("arquivo");
}

QString placeholder(const QString& fileName, bool running)
{
    return running ? QStringLiteral("editando ") + fileName + QChar(0x2026) : fileName;
}

} // namespace CodeEditorText
