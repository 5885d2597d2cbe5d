// The conversation's value types and the session records.

#include "ChatTypes.h"
#include "DataFolder.h"
#include "SessionStore.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using Activity = ChatTypes::AgentActivity;
using Phase = Activity::Phase;

class TestChatValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void activity()
    {
        QCOMPARE(Activity(), Activity{Phase::idle});
        for (Phase p : {Phase::idle, Phase::done, Phase::error})
            QVERIFY(!Activity{p}.isBusy());
        for (Phase p : {Phase::thinking, Phase::acting, Phase::waiting})
            QVERIFY(Activity{p}.isBusy());
        QCOMPARE(Activity::error(QStringLiteral("a")), Activity::error(QStringLiteral("a")));
        QVERIFY(Activity::error(QStringLiteral("a")) != Activity::error(QStringLiteral("b")));
        Activity labelled{Phase::acting};
        labelled.actionLabel = QStringLiteral("Bash");
        QVERIFY(labelled != Activity{Phase::acting});
    }

    void identities()
    {
        using Message = ChatTypes::Message;
        const Message a(Message::Role::user, QStringLiteral("oi"));
        const Message b(Message::Role::user, QStringLiteral("oi"));
        QVERIFY(a != b);
        Message copy = a;
        QCOMPARE(copy, a);
        copy.text += u'!';
        QVERIFY(copy != a);
        QCOMPARE(copy.id, a.id);

        const QDateTime now = QDateTime::currentDateTime();
        const ChatTypes::StageStep step(ChatTypes::StageStep::Kind::generic, QStringLiteral("t"), now);
        QCOMPARE(step.output, QString());
        QCOMPARE(step.status, ChatTypes::StageStep::Status::running);
        QVERIFY(!step.command && !step.app && !step.artifact && !step.searchResults && !step.skin &&
                !step.skinCard);
        QVERIFY(!step.id.isNull());
        QVERIFY(step.id != ChatTypes::StageStep(step.kind, step.title, now).id);

        QCOMPARE((ChatTypes::PlanItem{QStringLiteral("x"), ChatTypes::PlanItem::Status::done}),
                 (ChatTypes::PlanItem{QStringLiteral("x"), ChatTypes::PlanItem::Status::done}));
    }

    void sessionRecordsRoundTrip()
    {
        const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 250), Qt::UTC);
        const StoredSession session{
            QStringLiteral("s1"),
            QStringLiteral("Contas"),
            t0,
            t0.addSecs(60),
            {StoredMessage{QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("oi"), t0},
             StoredMessage{QStringLiteral("m2"), QStringLiteral("assistant"), QStringLiteral("olá"),
                           t0.addSecs(1)}}};
        const QJsonObject json = session.toJson();
        QCOMPARE(json.keys(), (QStringList{"createdAt", "id", "messages", "title", "updatedAt"}));
        const auto back = StoredSession::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->id, session.id);
        QCOMPARE(back->title, session.title);
        QCOMPARE(back->createdAt, session.createdAt);
        QCOMPARE(back->updatedAt, session.updatedAt);
        QCOMPARE(back->messages.size(), 2);
        QCOMPARE(back->messages.at(1).text, QStringLiteral("olá"));
        QCOMPARE(back->messages.at(1).ts, t0.addSecs(1));

        QJsonObject missing = json;
        missing.remove(QStringLiteral("updatedAt"));
        QVERIFY(!StoredSession::fromJson(missing));
        QJsonObject wrongType = json;
        wrongType.insert(QStringLiteral("title"), 3);
        QVERIFY(!StoredSession::fromJson(wrongType));
        QJsonObject badMessage = json;
        badMessage.insert(QStringLiteral("messages"), QJsonArray{QJsonObject{{"id", "m"}}});
        QVERIFY(!StoredSession::fromJson(badMessage));
        QJsonObject extra = json;
        extra.insert(QStringLiteral("outro"), true);
        QVERIFY(StoredSession::fromJson(extra));
    }

    void storeKeepsNothing()
    {
        SessionStore store;
        const StoredSession session{QStringLiteral("s1"), QStringLiteral("t"), {}, {}, {}};
        store.save(session);
        QVERIFY(store.list().isEmpty());
        QVERIFY(!store.load(QStringLiteral("s1")));
        store.deleteSession(QStringLiteral("s1"));
        store.deleteSession(QStringLiteral("nunca"));
        QVERIFY(!QDir(DataFolder::path() + QStringLiteral("/sessions")).exists());
    }
};

QTEST_GUILESS_MAIN(TestChatValues)
#include "tst_chat_values.moc"
