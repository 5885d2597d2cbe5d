#include "BrowserAddress.h"

#include <QUrl>

namespace BrowserAddress {

namespace {

bool isSchemeChar(QChar c, bool first)
{
    if (c.unicode() >= 128)
        return false;
    const char a = char(c.unicode());
    const bool letter = (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z');
    if (first)
        return letter;
    return letter || (a >= '0' && a <= '9') || a == '+' || a == '-' || a == '.';
}

// Where the scheme's ":" is, or -1 when the text has no scheme.
qsizetype schemeEnd(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u':')
            return i > 0 ? i : -1;
        if (!isSchemeChar(text[i], i == 0))
            return -1;
    }
    return -1;
}

qsizetype endOfAuthority(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#' || text[i] == u'\\')
            return i;
    }
    return text.size();
}

QString shown(const std::optional<QString>& url)
{
    return url ? withoutUserInfo(*url) : QString();
}

} // namespace

QString withoutUserInfo(QStringView url)
{
    // Browsers skip leading blanks and controls, and read any run of "/" and "\\" after the
    // scheme as the start of an authority: so must the password's removal.
    qsizetype lead = 0;
    while (lead < url.size() && url[lead].unicode() <= 0x20)
        ++lead;
    const qsizetype found = schemeEnd(url.sliced(lead));
    const qsizetype colon = found < 0 ? -1 : lead + found;
    qsizetype start = found < 0 ? lead : colon + 1;
    auto isSlash = [&](qsizetype i) { return i < url.size() && (url[i] == u'/' || url[i] == u'\\'); };
    // Without a scheme only "//" starts an authority; "/a@b" is a path.
    if (isSlash(start) && (found >= 0 || isSlash(start + 1))) {
        // An authority: its user information ends at its last "@".
        while (isSlash(start))
            ++start;
    } else if (colon > 0 && url.sliced(lead, colon - lead).compare(u"mailto", Qt::CaseInsensitive) != 0) {
        // "user:password@host/path" written without "//" reads as a scheme and a path, but it is
        // plainly a password: the text before the first "/" holds a ":" and then an "@".
        const qsizetype end = endOfAuthority(url, lead);
        const qsizetype at = url.first(end).lastIndexOf(u'@');
        if (at > colon)
            return url.sliced(at + 1).toString();
        return url.toString();
    } else {
        return url.toString();
    }
    const qsizetype end = endOfAuthority(url, start);
    const qsizetype at = url.sliced(start, end - start).lastIndexOf(u'@');
    if (at < 0)
        return url.toString();
    return url.first(start).toString() + url.sliced(start + at + 1).toString();
}

QString host(const std::optional<QString>& url, const QString& appName)
{
    if (!url)
        return appName;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (parsed.isValid()) {
        const QString h = parsed.host(QUrl::FullyDecoded);
        if (!h.isEmpty())
            return h.contains(u':') ? u'[' + h + u']' : h;
    }
    return withoutUserInfo(*url);
}

QString address(const std::optional<QString>& url, const QString& appName)
{
    return url ? shown(url) : host(url, appName);
}

QString statusLine(StepStatus status, const std::optional<QString>& url, const QString& appName)
{
    switch (status) {
    case StepStatus::running:
        return QStringLiteral("Abrindo no ") + appName + QChar(0x2026);
    case StepStatus::ok:
        return shown(url);
    case StepStatus::error:
        break;
    }
    return QStringLiteral("Não foi possível abrir.");
}

} // namespace BrowserAddress
