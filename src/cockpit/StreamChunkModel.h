#pragma once

#include "QX.h"
#include "StreamChunks.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// A streaming answer as inline rich text, one row per chunk (see StreamChunks): a longer text
// renders only its last chunk again and appends rows; the rows before it keep their text, so
// their views neither render nor lay out again. Only the beginning of a long answer is chunked,
// and only the beginning of a long chunk rendered (LongText): `omitted` counts every character
// not shown.
class StreamChunkModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
    Q_PROPERTY(QX::Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    // A chunk shorter than this takes the next paragraph in too (see StreamChunks).
    Q_PROPERTY(int minLength READ minLength WRITE setMinLength NOTIFY minLengthChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(qint64 omitted READ omitted NOTIFY omittedChanged)

public:
    enum Role { RichRole = Qt::UserRole + 1 };

    explicit StreamChunkModel(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(int pixels);
    QX::Appearance appearance() const { return m_appearance; }
    void setAppearance(QX::Appearance appearance);
    int minLength() const { return m_minLength; }
    void setMinLength(int length);
    int count() const { return int(m_rich.size()); }
    qint64 omitted() const { return m_omitted; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void textChanged();
    void lineSpacingChanged();
    void appearanceChanged();
    void minLengthChanged();
    void countChanged();
    void omittedChanged();

private:
    struct Rendered
    {
        QString rich;
        qint64 omitted = 0;
    };
    Rendered render(qsizetype chunk) const;
    void countOmitted();
    void restyle();

    QString m_text;
    QString m_shown;
    qint64 m_pastShown = 0; // past the shown beginning of the text
    qint64 m_omitted = 0;
    int m_lineSpacing = 0;
    QX::Appearance m_appearance = QX::Appearance::Light;
    int m_minLength = 0;
    StreamChunks m_chunks;
    QList<Rendered> m_rich;
};
