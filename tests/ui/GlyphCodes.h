#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The icon font's own list of ligature names and their code points, as its package ships it.
class GlyphCodes : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)

public:
    GlyphCodes();
    int count() const { return int(m_codes.size()); }
    // The code point of a ligature name, or -1 when the font does not list it.
    Q_INVOKABLE int codePoint(const QString& name) const { return m_codes.value(name, -1); }

private:
    QHash<QString, int> m_codes;
};
