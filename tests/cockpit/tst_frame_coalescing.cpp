#include "ChatScript.h"
#include "FrameCoalescingProxy.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

QString delta(const QString& text)
{
    return QStringLiteral(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"%1"}}})")
        .arg(text);
}

} // namespace

// The conversation as the list sees it: a message growing by many pieces in one frame reaches the
// view as one change of its own row, never as a reset; new rows pass at once.
class TestFrameCoalescing : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        ChatScript script;
        FrameCoalescingProxy proxy;
        QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
        QSignalSpy changed{&proxy, &QAbstractItemModel::dataChanged};
        QSignalSpy inserted{&proxy, &QAbstractItemModel::rowsInserted};
        QSignalSpy reset{&proxy, &QAbstractItemModel::modelReset};

        Fixture()
        {
            script.signInNow();
            proxy.setSourceModel(script.vm()->conversationModel());
            // Only an explicit flush tells the changes: no timing in these tests.
            proxy.setInterval(60 * 60 * 1000);
            reset.clear();
        }
        QString textAt(int row) const
        {
            return proxy.index(row, 0).data(Qt::UserRole + 3).toString();
        }
    };

private Q_SLOTS:
    void manyDeltasOneRowUpdate()
    {
        Fixture f;
        f.script.vm()->setInput(QStringLiteral("Oi"));
        f.script.vm()->send();
        f.script.feed(delta(QStringLiteral("Olá")));
        // The sign-in notice, the prompt and the answer.
        QCOMPARE(f.proxy.rowCount(), 3);
        f.proxy.flush();
        f.changed.clear();
        f.inserted.clear();

        for (int i = 0; i < 50; ++i)
            f.script.feed(delta(QStringLiteral(" mais")));
        QCOMPARE(f.changed.count(), 0);
        QVERIFY(f.proxy.hasPendingChanges());
        // Reading the row gives the current text even before the change is told.
        QVERIFY(f.textAt(2).endsWith(QStringLiteral(" mais")));

        f.proxy.flush();
        QCOMPARE(f.changed.count(), 1);
        const auto args = f.changed.first();
        QCOMPARE(args.at(0).value<QModelIndex>().row(), 2);
        QCOMPARE(args.at(1).value<QModelIndex>().row(), 2);
        QCOMPARE(f.reset.count(), 0);
        QCOMPARE(f.inserted.count(), 0);
        QVERIFY(!f.proxy.hasPendingChanges());
        f.proxy.flush();
        QCOMPARE(f.changed.count(), 1);
    }

    void insertedRowsPassAtOnceAndPendingFollowsTheRow()
    {
        Fixture f;
        f.script.vm()->setInput(QStringLiteral("Oi"));
        f.script.vm()->send();
        f.script.feed(delta(QStringLiteral("Olá")));
        f.proxy.flush();
        f.changed.clear();
        f.inserted.clear();

        f.script.feed(delta(QStringLiteral(", tudo")));
        // A prompt queued while busy adds a row at once, after the growing one.
        f.script.vm()->setInput(QStringLiteral("Mais uma"));
        f.script.vm()->send();
        QCOMPARE(f.inserted.count(), 1);
        QCOMPARE(f.changed.count(), 0);
        f.proxy.flush();
        QCOMPARE(f.changed.count(), 1);
        QCOMPARE(f.changed.first().at(0).value<QModelIndex>().row(), 2);
        QCOMPARE(f.textAt(2), QStringLiteral("Olá, tudo"));
    }

    void changesAreToldOnTheNextTick()
    {
        Fixture f;
        f.proxy.setInterval(0);
        f.script.vm()->setInput(QStringLiteral("Oi"));
        f.script.vm()->send();
        f.script.feed(delta(QStringLiteral("a")));
        f.script.feed(delta(QStringLiteral("b")));
        f.script.feed(delta(QStringLiteral("c")));
        QCOMPARE(f.changed.count(), 0);
        QVERIFY(f.changed.wait());
        QCOMPARE(f.changed.count(), 1);
        QCOMPARE(f.textAt(2), QStringLiteral("abc"));
    }

    void signOutResetsAndDropsPending()
    {
        Fixture f;
        f.script.vm()->setInput(QStringLiteral("Oi"));
        f.script.vm()->send();
        f.script.feed(delta(QStringLiteral("a")));
        f.proxy.flush();
        f.script.feed(delta(QStringLiteral("b")));
        f.changed.clear();
        f.script.vm()->signOut();
        QVERIFY(f.reset.count() > 0);
        // Only the line saying that the turn under way was stopped.
        QCOMPARE(f.proxy.rowCount(), 1);
        QCOMPARE(f.textAt(0), QStringLiteral("Execução interrompida."));
        QVERIFY(!f.proxy.hasPendingChanges());
        f.proxy.flush();
        QCOMPARE(f.changed.count(), 0);
    }
};

QTEST_MAIN(TestFrameCoalescing)
#include "tst_frame_coalescing.moc"
