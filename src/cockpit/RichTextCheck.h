#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Checks text meant for a rich-text view against what the generators may write:
//   <span style="..."> with only white-space:pre-wrap, font-family:'<name>', font-size:<n>px,
//                      background-color:#<hex>, color:#<hex>, text-decoration:underline
//   <a href="...">     (never inside another link), <b>, <i>, <s>
// every tag closed in order, every '&' one of &amp; &lt; &gt; &quot; &#39; &#<digits>;, and no raw
// '>', '"' or '\'' outside the markup. None of these tags or properties loads anything.
namespace RichTextCheck {

namespace detail {

inline bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

inline bool isDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

inline bool isColor(QStringView v)
{
    if (!v.startsWith(u'#') || (v.size() != 7 && v.size() != 9))
        return false;
    for (const QChar c : v.sliced(1)) {
        if (!isHex(c))
            return false;
    }
    return true;
}

inline bool isFamily(QStringView v)
{
    if (v.size() < 3 || !v.startsWith(u'\'') || !v.endsWith(u'\''))
        return false;
    for (const QChar c : v.sliced(1, v.size() - 2)) {
        if (!c.isLetterOrNumber() && c != u' ' && c != u'-' && c != u'_' && c != u'.')
            return false;
    }
    return true;
}

inline QString styleProblem(QStringView style)
{
    for (QStringView declaration : style.split(u';')) {
        if (declaration.isEmpty())
            continue;
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            return QStringLiteral("a style declaration without a value: ") + declaration.toString();
        const QStringView name = declaration.first(colon);
        const QStringView value = declaration.sliced(colon + 1);
        const bool ok = (name == u"white-space" && value == u"pre-wrap")
            || (name == u"font-family" && isFamily(value))
            || (name == u"font-size" && value.endsWith(u"px") && isDigits(value.chopped(2)))
            || ((name == u"background-color" || name == u"color") && isColor(value))
            || (name == u"text-decoration" && value == u"underline");
        if (!ok)
            return QStringLiteral("a style outside the fixed set: ") + declaration.toString();
    }
    return {};
}

// Escaped text: '&' starts a known reference and nothing closes markup. Returns the problem.
inline QString escapedProblem(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<' || c == u'>' || c == u'"' || c == u'\'')
            return QStringLiteral("a raw '%1' at %2").arg(c).arg(i);
        if (c != u'&')
            continue;
        const qsizetype semi = text.indexOf(u';', i);
        if (semi < 0)
            return QStringLiteral("an unfinished reference at %1").arg(i);
        const QStringView ref = text.sliced(i + 1, semi - i - 1);
        const bool ok = ref == u"amp" || ref == u"lt" || ref == u"gt" || ref == u"quot"
            || (ref.startsWith(u'#') && isDigits(ref.sliced(1)) && ref.size() <= 8);
        if (!ok)
            return QStringLiteral("an unknown reference &%1;").arg(ref.toString());
        i = semi;
    }
    return {};
}

} // namespace detail

// An empty string when `html` keeps to the rules above, otherwise what is wrong.
inline QString problem(QStringView html)
{
    QList<QStringView> open;
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype lt = html.indexOf(u'<', i);
        const qsizetype textEnd = lt < 0 ? html.size() : lt;
        if (const QString p = detail::escapedProblem(html.sliced(i, textEnd - i)); !p.isEmpty())
            return p;
        if (lt < 0)
            break;
        const qsizetype gt = html.indexOf(u'>', lt);
        if (gt < 0)
            return QStringLiteral("an unfinished tag at %1").arg(lt);
        const QStringView tag = html.sliced(lt + 1, gt - lt - 1);
        i = gt + 1;
        if (tag.startsWith(u'/')) {
            if (open.isEmpty() || open.last() != tag.sliced(1))
                return QStringLiteral("a closing tag out of order: <%1>").arg(tag.toString());
            open.removeLast();
            continue;
        }
        if (tag == u"b" || tag == u"i" || tag == u"s") {
            open.append(tag);
            continue;
        }
        const qsizetype space = tag.indexOf(u' ');
        const QStringView name = space < 0 ? tag : tag.first(space);
        const QStringView attribute = space < 0 ? QStringView() : tag.sliced(space + 1);
        QStringView attributeName;
        if (name == u"span")
            attributeName = u"style";
        else if (name == u"a")
            attributeName = u"href";
        else
            return QStringLiteral("a tag outside the fixed set: <%1>").arg(tag.toString());
        if (!attribute.startsWith(attributeName) || attribute.size() < attributeName.size() + 3
            || attribute[attributeName.size()] != u'=' || attribute[attributeName.size() + 1] != u'"'
            || !attribute.endsWith(u'"'))
            return QStringLiteral("an attribute outside the fixed set: <%1>").arg(tag.toString());
        const QStringView value = attribute.sliced(attributeName.size() + 2).chopped(1);
        if (name == u"span") {
            // The style grammar admits no quote but the family's own single quotes.
            if (const QString p = detail::styleProblem(value); !p.isEmpty())
                return p;
        } else {
            if (const QString p = detail::escapedProblem(value); !p.isEmpty())
                return QStringLiteral("in <%1>: ").arg(tag.toString()) + p;
            if (open.contains(u"a"))
                return QStringLiteral("a link inside a link");
        }
        open.append(name);
    }
    if (!open.isEmpty())
        return QStringLiteral("an unclosed <%1>").arg(open.last().toString());
    return {};
}

} // namespace RichTextCheck
