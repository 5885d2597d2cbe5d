#include "LongText.h"
#include "Markdown.h"
#include "MarkdownBlockModel.h"
#include "MarkdownCache.h"
#include "QX.h"
#include "StreamChunkModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kAnswer =
    QStringLiteral("# Título\n\nUm `código` e um [link](https://a.b).\n\n- um\n- dois\n\n"
                   "5. cinco\n9. nove\n\n> citação\n\n---\n\n```js\nlet a = 1\n```\n\n```\nsem fim");

struct Model
{
    std::unique_ptr<MarkdownBlockModel> model = std::make_unique<MarkdownBlockModel>();
    std::unique_ptr<QAbstractItemModelTester> tester = std::make_unique<QAbstractItemModelTester>(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    Model(const QString& id, const QString& text)
    {
        model->setMessageId(id);
        model->setText(text);
    }
    QVariant at(int row, MarkdownBlockModel::Role role) const { return model->index(row).data(role); }
};

} // namespace

// The block model of a finished message, and the cache that keeps a message from being parsed
// again when its delegate is built again.
class TestCockpitMarkdownModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QX::instance()->setAppearance(QX::Appearance::Light);
        MarkdownCache::instance()->setLimits(256, 16 * 1024 * 1024);
        MarkdownCache::instance()->clear();
    }

    void rowsCarryEveryBlockKind()
    {
        const Model m(QStringLiteral("m1"), kAnswer);
        using R = MarkdownBlockModel::Role;
        const QStringList kinds{"heading", "paragraph", "bullets", "numbered",
                                "quote",   "rule",      "code",    "code"};
        QCOMPARE(m.model->rowCount(), kinds.size());
        QCOMPARE(m.model->count(), kinds.size());
        for (int row = 0; row < kinds.size(); ++row)
            QCOMPARE(m.at(row, R::KindRole).toString(), kinds.at(row));

        const QX::Appearance light = QX::Appearance::Light;
        QCOMPARE(m.at(0, R::LevelRole).toInt(), 1);
        QCOMPARE(m.at(0, R::HtmlRole).toString(), Markdown::html(u"Título", light));
        // Paragraph lines sit 4 further apart, list items 3; quote lines keep the font's spacing.
        QCOMPARE(m.at(1, R::HtmlRole).toString(),
                 Markdown::html(u"Um `código` e um [link](https://a.b).", light, 4));
        QCOMPARE(m.at(2, R::ItemsHtmlRole).toStringList(),
                 QStringList({Markdown::html(u"um", light, 3), Markdown::html(u"dois", light, 3)}));
        QCOMPARE(m.at(3, R::ItemsHtmlRole).toStringList(),
                 QStringList({Markdown::html(u"cinco", light, 3), Markdown::html(u"nove", light, 3)}));
        QCOMPARE(m.at(4, R::ItemsHtmlRole).toStringList(), QStringList({Markdown::html(u"citação", light)}));
        QCOMPARE(m.at(6, R::LangRole).toString(), QStringLiteral("js"));
        QCOMPARE(m.at(6, R::BodyRole).toString(), QStringLiteral("let a = 1"));
        QCOMPARE(m.at(6, R::ClosedRole).toBool(), true);
        QCOMPARE(m.at(7, R::LangRole).toString(), QString());
        QCOMPARE(m.at(7, R::BodyRole).toString(), QStringLiteral("sem fim"));
        QCOMPARE(m.at(7, R::ClosedRole).toBool(), false);
    }

    void emptyTextHasNoRows()
    {
        for (const QString& text : {QString(), QStringLiteral(" \n\t\n")}) {
            const Model m(QStringLiteral("vazio"), text);
            QCOMPARE(m.model->rowCount(), 0);
        }
    }

    // A delegate built again for the same message and text finds the parsed document; another
    // message with the same text, or the same message with a new text, is parsed on its own.
    void rebuiltViewDoesNotParseAgain()
    {
        MarkdownCache* cache = MarkdownCache::instance();
        const MarkdownDocument* first = nullptr;
        {
            const Model m(QStringLiteral("m1"), kAnswer);
            first = m.model->document();
            QCOMPARE(cache->parseCount(), 1);
        }
        const Model again(QStringLiteral("m1"), kAnswer);
        QCOMPARE(again.model->document(), first);
        QCOMPARE(cache->parseCount(), 1);
        QCOMPARE(cache->renderCount(), 1);

        const Model other(QStringLiteral("m2"), kAnswer);
        QVERIFY(other.model->document() != first);
        QCOMPARE(cache->parseCount(), 2);

        QSignalSpy reset(again.model.get(), &QAbstractItemModel::modelReset);
        again.model->setText(QStringLiteral("# Outro"));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(again.model->rowCount(), 1);
        QCOMPARE(cache->parseCount(), 3);
    }

    // An appearance change renders the inline texts again (link and code colours) once for
    // every view of the message, and parses nothing.
    void appearanceChangeRendersAgainWithoutParsing()
    {
        MarkdownCache* cache = MarkdownCache::instance();
        const Model a(QStringLiteral("m1"), kAnswer);
        const Model b(QStringLiteral("m1"), kAnswer);
        QSignalSpy changedA(a.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy changedB(b.model.get(), &QAbstractItemModel::dataChanged);

        QX::instance()->setAppearance(QX::Appearance::Dark);
        QCOMPARE(cache->parseCount(), 1);
        QCOMPARE(cache->renderCount(), 2);
        for (QSignalSpy* spy : {&changedA, &changedB}) {
            QCOMPARE(spy->size(), 1);
            QCOMPARE(spy->first().at(0).toModelIndex().row(), 0);
            QCOMPARE(spy->first().at(1).toModelIndex().row(), 7);
        }
        const QString dark =
            Markdown::html(u"Um `código` e um [link](https://a.b).", QX::Appearance::Dark, 4);
        QVERIFY(dark != Markdown::html(u"Um `código` e um [link](https://a.b).", QX::Appearance::Light, 4));
        QCOMPARE(a.model->index(1).data(MarkdownBlockModel::HtmlRole).toString(), dark);
        QCOMPARE(b.model->index(1).data(MarkdownBlockModel::HtmlRole).toString(), dark);

        // Setting the same appearance again changes nothing.
        QX::instance()->setAppearance(QX::Appearance::Dark);
        QCOMPARE(changedA.size(), 1);
        QCOMPARE(cache->renderCount(), 2);
    }

    // Least recently used out first; a view keeps its document after the cache let it go.
    void boundedLeastRecentlyUsed()
    {
        MarkdownCache* cache = MarkdownCache::instance();
        cache->setLimits(2, 1 << 20);
        const Model a(QStringLiteral("a"), QStringLiteral("texto a"));
        const Model b(QStringLiteral("b"), QStringLiteral("texto b"));
        cache->document(QStringLiteral("a"), QStringLiteral("texto a")); // a is now the most recent
        const Model c(QStringLiteral("c"), QStringLiteral("texto c"));   // b goes
        QCOMPARE(cache->size(), 2);
        QCOMPARE(cache->parseCount(), 3);

        cache->document(QStringLiteral("a"), QStringLiteral("texto a"));
        QCOMPARE(cache->parseCount(), 3);
        QCOMPARE(b.model->rowCount(), 1);
        QVERIFY(b.model->index(0).data(MarkdownBlockModel::HtmlRole).toString().contains(u"texto b"));
        cache->document(QStringLiteral("b"), QStringLiteral("texto b"));
        QCOMPARE(cache->parseCount(), 4);

        // A character budget lets only the newest stay when every document is large.
        cache->setLimits(100, 10);
        QCOMPARE(cache->size(), 1);
        cache->document(QStringLiteral("d"), QString(1000, u'x'));
        QCOMPARE(cache->size(), 1);
    }

    // A huge answer is parsed and shown only in part: every cut is followed by a notice row with
    // what it left out, and a code block cut short still copies its whole body.
    void longAnswersAreBounded()
    {
        using R = MarkdownBlockModel::Role;
        const auto kinds = [](const Model& m) {
            QStringList out;
            for (int row = 0; row < m.model->rowCount(); ++row)
                out << m.at(row, R::KindRole).toString();
            return out;
        };

        // 5 MB in one paragraph: the block is cut, and so is the message.
        const QString huge(5'000'000, u'a');
        const Model one(QStringLiteral("p"), huge);
        QCOMPARE(kinds(one), (QStringList{"paragraph", "notice", "notice"}));
        QCOMPARE(one.at(1, R::OmittedRole).toLongLong(), LongText::messageChars - LongText::blockChars);
        QCOMPARE(one.at(2, R::OmittedRole).toLongLong(), 5'000'000 - LongText::messageChars);
        QCOMPARE(one.model->omitted(), 5'000'000 - LongText::messageChars);
        QVERIFY(one.at(0, R::HtmlRole).toString().size() < LongText::blockChars + 500);
        // The cache holds the shown part, not the whole text.
        QVERIFY(MarkdownCache::instance()
                    ->document(QStringLiteral("p"), huge.left(LongText::messageChars))
                    .get() == one.model->document());

        // 80,000 short paragraphs: as many rows as the shown lines allow.
        QString many;
        for (int i = 0; i < 80000; ++i)
            many += QStringLiteral("Parágrafo %1.\n\n").arg(i);
        const Model paragraphs(QStringLiteral("m"), many);
        QVERIFY(paragraphs.model->rowCount() <= LongText::messageLines / 2 + 1);
        QCOMPARE(kinds(paragraphs).constLast(), QStringLiteral("notice"));
        QCOMPARE(kinds(paragraphs).count(QStringLiteral("notice")), 1);

        // A code block over its bound: the view gets the beginning, Copiar the whole body.
        const QString body =
            QStringLiteral("x = 1\n").repeated(int(LongText::codeChars / 6 + 100)).chopped(1);
        const Model code(QStringLiteral("c"), QStringLiteral("```py\n") + body + QStringLiteral("\n```"));
        QCOMPARE(kinds(code), (QStringList{"code", "notice"}));
        QVERIFY(code.at(0, R::BodyRole).toString().size() <= LongText::codeChars);
        QVERIFY(body.startsWith(code.at(0, R::BodyRole).toString()));
        QCOMPARE(code.at(0, R::CopyTextRole).toString(), body);
        QVERIFY(code.at(0, R::ClosedRole).toBool());
        QCOMPARE(code.model->omitted(), 0);

        // A short answer has no notice, and a code block copies what it shows.
        const Model plain(QStringLiteral("s"), QStringLiteral("```\nls\n```"));
        QCOMPARE(kinds(plain), QStringList{"code"});
        QCOMPARE(plain.at(0, R::CopyTextRole).toString(), QStringLiteral("ls"));
    }

    // A streaming answer past the bounds renders only its beginning; growing further changes only
    // the count of what is left out, never a rendered chunk.
    void streamingIsBounded()
    {
        StreamChunkModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setMinLength(1000);
        QString text(LongText::blockChars + 10, u'a');
        model.setText(text);
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.omitted(), 10);
        const QString rich = model.index(0).data(StreamChunkModel::RichRole).toString();
        QVERIFY(!rich.contains(QString(LongText::blockChars + 1, u'a')));

        // One paragraph growing past the block bound: the chunk keeps its text, its count grows.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        text += QString(1000, u'b');
        model.setText(text);
        QCOMPARE(model.omitted(), 1010);
        QCOMPARE(changed.size(), 0);

        // Past the message bound nothing is rendered again.
        text += QString(3'000'000, u'c');
        model.setText(text);
        // The chunk's cut and everything past the shown beginning.
        QCOMPARE(model.omitted(), text.size() - LongText::blockChars);
        changed.clear();
        QSignalSpy omitted(&model, &StreamChunkModel::omittedChanged);
        text += QStringLiteral("\n\nMais um parágrafo.");
        model.setText(text);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.count(), 1);
        QCOMPARE(omitted.size(), 1);
        QCOMPARE(model.omitted(), text.size() - LongText::blockChars);
    }
};

QTEST_MAIN(TestCockpitMarkdownModel)
#include "test_cockpit_markdown_model.moc"
