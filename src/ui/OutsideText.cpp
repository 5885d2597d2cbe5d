/*
 * Passes text to UnicodeText::withVisibleControls(), with its default line-break handling in
 * shown() and Mark in shownLine().
 */
#include "OutsideText.h"

#include "UnicodeText.h"

OutsideText::OutsideText(QObject *parent)
    : QObject(parent)
{
}

QString OutsideText::shown(const QString &text)
{
    return UnicodeText::withVisibleControls(text);
}

QString OutsideText::shownLine(const QString &text)
{
    return UnicodeText::withVisibleControls(text, UnicodeText::LineBreaks::Mark);
}
