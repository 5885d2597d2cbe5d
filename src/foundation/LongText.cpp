#include "LongText.h"

#include <QLocale>

namespace LongText {

qsizetype codePoints(QStringView text)
{
    qsizetype n = text.size();
    for (const QChar c : text)
        n -= c.isLowSurrogate() ? 1 : 0;
    return n;
}

Head head(const QString& text, qsizetype maxChars, qsizetype maxLines)
{
    qsizetype cut = text.size();
    bool byLines = false;
    if (maxLines >= 0) {
        // Lines past the character bound do not matter: the search stops there.
        const QStringView room = QStringView(text).left(std::max<qsizetype>(0, maxChars) + 1);
        qsizetype from = 0;
        for (qsizetype line = 0; line < maxLines; ++line) {
            from = room.indexOf(u'\n', from);
            if (from < 0)
                break;
            ++from;
        }
        if (from >= 0 && from < text.size()) {
            cut = from - 1; // the line feed that ends the last kept line
            byLines = true;
        }
    }
    if (cut > maxChars) {
        cut = std::max<qsizetype>(0, maxChars);
        byLines = false;
    }
    if (cut >= text.size())
        return {text, 0};
    if (!byLines) {
        const QStringView room = QStringView(text).left(cut);
        const qsizetype feed = room.lastIndexOf(u'\n');
        const qsizetype space = room.lastIndexOf(u' ');
        if (feed >= 0 && feed >= cut - cut / 4)
            cut = feed;
        else if (space > 0 && space >= cut - cut / 8)
            cut = space;
        else if (cut > 0 && text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate())
            --cut;
    }
    Head out{text.left(cut), 0};
    // The line feed at the cut goes with what is left out, but is not worth counting.
    QStringView rest = QStringView(text).mid(cut);
    if (rest.startsWith(u'\n'))
        rest = rest.mid(1);
    out.omitted = codePoints(rest);
    if (out.omitted == 0)
        out.shown = text;
    return out;
}

Head message(const QString& text)
{
    const QStringView room = QStringView(text).left(messageChars + 1);
    qsizetype lines = 0;   // every line, code included
    qsizetype counted = 0; // lines outside fences
    bool inCode = false;
    for (qsizetype from = 0; from < room.size() && counted < messageLines;) {
        qsizetype feed = room.indexOf(u'\n', from);
        const QStringView line = room.mid(from, (feed < 0 ? room.size() : feed) - from);
        qsizetype lead = 0;
        while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t'))
            ++lead;
        const bool fence = line.mid(lead).startsWith(u"```");
        if (fence)
            inCode = !inCode;
        if (!inCode || fence)
            ++counted;
        ++lines;
        if (feed < 0)
            break;
        from = feed + 1;
    }
    return head(text, messageChars, counted < messageLines ? -1 : lines);
}

void grow(Head& view, const QString& text, QStringView more)
{
    if (more.isEmpty())
        return;
    if (view.omitted == 0 || more.size() > text.size()) {
        view = message(text);
        return;
    }
    // A cut depends only on the text up to a little past the bound: what comes later is counted
    // (a pair split between two pieces counts once, on its first half).
    view.omitted += codePoints(more);
}

namespace {

QString number(qsizetype n)
{
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(qlonglong(n));
}

} // namespace

QString notice(qsizetype omitted)
{
    return QStringLiteral("Resposta longa: %1 caracteres não mostrados — use Copiar para ver tudo")
        .arg(number(omitted));
}

QString charsNotice(qsizetype omitted)
{
    return QStringLiteral("\u2026 %1 caracteres não mostrados").arg(number(omitted));
}

QString itemsNotice(qsizetype omitted)
{
    return QStringLiteral("\u2026 %1 itens não mostrados").arg(number(omitted));
}

} // namespace LongText
