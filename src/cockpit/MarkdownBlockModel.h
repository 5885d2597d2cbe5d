#pragma once

#include "MarkdownCache.h"

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The blocks of one finished message for a view: one row per block, with its inline texts as
// rich text in the current appearance. The blocks come from MarkdownCache, so a view built again
// for the same message and text parses nothing. Only the beginning of a long message is parsed
// and shown (LongText): a row of the kind "notice" follows each block cut short and ends a message
// cut short, with the number of characters left out.
class MarkdownBlockModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Characters of the message past `text` that the caller left out already (it gave only the
    // beginning); they count in `omitted`.
    Q_PROPERTY(qint64 textOmitted READ textOmitted WRITE setTextOmitted NOTIFY textOmittedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(qint64 omitted READ omitted NOTIFY omittedChanged)
    // Counts every change of the rows' data (a new text, another appearance): a view that reads a
    // row through block() reads it again when this changes.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        LevelRole,
        HtmlRole,
        ItemsHtmlRole,
        LangRole,
        BodyRole,
        ClosedRole,
        CopyTextRole, // code: the whole body
        OmittedRole,  // notice: the characters left out
    };
    Q_ENUM(Role)

    explicit MarkdownBlockModel(QObject* parent = nullptr);

    QString messageId() const { return m_messageId; }
    void setMessageId(const QString& id);
    QString text() const { return m_text; }
    void setText(const QString& text);
    qint64 textOmitted() const { return m_textOmitted; }
    void setTextOmitted(qint64 omitted);
    int count() const { return int(m_rows.size()); }
    int revision() const { return m_revision; }
    // One row's data by role name, for a view built apart from the list's delegates.
    Q_INVOKABLE QVariantMap block(int row) const;
    // A row's height at a width before its view is laid out, from its characters and lines.
    Q_INVOKABLE qreal estimate(int row, qreal width) const;
    qint64 omitted() const { return m_omitted; }
    // The shared parsed message (tests compare identities).
    const MarkdownDocument* document() const { return m_document.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

Q_SIGNALS:
    void messageIdChanged();
    void textChanged();
    void textOmittedChanged();
    void countChanged();
    void omittedChanged();
    void revisionChanged();

private:
    void load();
    void restyle();

    QString m_messageId;
    QString m_text;
    qint64 m_textOmitted = 0;
    qint64 m_omitted = 0;
    int m_revision = 0;
    bool m_complete = true;
    std::shared_ptr<MarkdownDocument> m_document;
    QList<MarkdownDocument::Rendered> m_rendered;
    struct Row
    {
        int block = -1; // -1: a notice
        qint64 omitted = 0;
    };
    QList<Row> m_rows;
};
