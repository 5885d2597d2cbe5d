/*
 * Checks how notification texts are cut and cleaned, what reaches a notification server over
 * D-Bus, and what is logged when none is there. The shortening cases call the static functions
 * directly and need no bus. The delivery case registers a recording server before it sends
 * anything, and the last case needs that server's name to be gone again, so the session bus is
 * state the tests share.
 */
#include "Notifier.h"
#include "VuskLog.h"

#include "FakeNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTest>

class TestNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortening_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentTitle");
        QTest::addColumn<QString>("sentBody");
        // The mark is added after the cut, so a shortened title is 200 characters plus this one.
        const QString ell = QStringLiteral("…");
        const QString a2500(2500, QLatin1Char('a'));
        QTest::newRow("long title and body")
            << QString(1000012, QLatin1Char('T')) << a2500 << QString(200, QLatin1Char('T')) + ell
            << QString(2000, QLatin1Char('a')) + ell;
        QTest::newRow("at the limits") << QString(200, QLatin1Char('T')) << QString(2000, QLatin1Char('a'))
                                       << QString(200, QLatin1Char('T')) << QString(2000, QLatin1Char('a'));
        QTest::newRow("blanks only") << "t"
                                     << "  \n\t \n"
                                     << "t"
                                     << "";
        // The body is trimmed before it is measured: 2006 characters shrink to 2000 and nothing is
        // cut. The title keeps its blanks, and its line feed is spelled out.
        QTest::newRow("title is not trimmed") << "  t \n"
                                              << "\n  " + QString(2000, QLatin1Char('b')) + "  \n"
                                              << "  t ⟨U+000A⟩"
                                              << QString(2000, QLatin1Char('b'));
        // Nothing in either can reorder or hide what follows it; the title is one line.
        QTest::newRow("marks") << QStringLiteral("Fatura\u202Efdp.exe\u2028linha\u2029x")
                               << QStringLiteral("Veja\u202Eexe.txt\u200B\nfim")
                               << QStringLiteral("Fatura⟨U+202E⟩fdp.exe⟨U+2028⟩linha⟨U+2029⟩x")
                               << QStringLiteral("Veja⟨U+202E⟩exe.txt⟨U+200B⟩\nfim");
        // 2004 characters are cut to 2000, which leaves the blank as the last one. It stays before
        // the ellipsis, so the body is not trimmed again after the cut.
        const QString endsInBlank = QString(1999, QLatin1Char('c')) + QLatin1String(" tail");
        QTest::newRow("cut ends in a blank")
            << "t" << endsInBlank << "t" << QString(1999, QLatin1Char('c')) + QLatin1Char(' ') + ell;
        // e + combining acute accent is one character; so is a flag of two regional indicators.
        QString accents, flags;
        for (int i = 0; i < 250; ++i) {
            accents += QStringLiteral("e\u0301");
            flags += QStringLiteral("\U0001F1E7\U0001F1F7");
        }
        // An accented e takes two QChars, so 200 characters are the first 400 QChars. The 250
        // flags are far below the body's limit of 2000 and stay whole, although they take 1000
        // QChars.
        QTest::newRow("whole characters") << accents << flags << accents.left(400) + ell << flags;
        // A flag is two regional indicators of two QChars each, hence 4 for every character kept.
        QTest::newRow("flags cut whole") << flags << "" << flags.left(200 * 4) + ell << "";
        // One character of endless combining marks cannot carry the size back in.
        const QString zalgo = QLatin1Char('x') + QString(100000, QChar(0x301));
        // The text is a single character of 100001 QChars, so counting characters alone would let
        // all of it through. Here the cut falls inside the character.
        QTest::newRow("one huge character") << zalgo << "" << zalgo.left(808) + ell << "";
    }

    void shortening()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, sentTitle);
        QFETCH(QString, sentBody);
        QCOMPARE(Notifier::shortenedTitle(title), sentTitle);
        QCOMPARE(Notifier::shortenedBody(body), sentBody);
    }

    // A recording server on the test's private bus; the body carries markup only when the server
    // reads none.
    void reachesTheNotificationServer_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("sentBody");
        const QString body = QStringLiteral("<b>Pronto</b> & <a href=\"http://evil.example\">veja</a> "
                                            "<img src=\"http://127.0.0.1:9/x.png\">");
        // Only the angle brackets and the ampersand are escaped; the quotes stay as they are.
        QTest::newRow("server reads markup")
            << QStringList{"body", "body-markup", "body-images"}
            << QStringLiteral(
                   "&lt;b&gt;Pronto&lt;/b&gt; &amp; &lt;a href=\"http://evil.example\"&gt;veja&lt;/a&gt; "
                   "&lt;img src=\"http://127.0.0.1:9/x.png\"&gt;");
        QTest::newRow("server reads plain text") << QStringList{"body"} << body;
    }

    void reachesTheNotificationServer()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, sentBody);
        // Has to own the service name before the first notify(), or the message would have no
        // receiver.
        FakeNotificationServer server(capabilities);
        QVERIFY(server.isRegistered());
        Notifier notifier(QDBusConnection::sessionBus());

        const QString longTitle(300, QLatin1Char('T'));
        notifier.notify(longTitle,
                        QStringLiteral("  <b>Pronto</b> & <a href=\"http://evil.example\">veja</a> "
                                       "<img src=\"http://127.0.0.1:9/x.png\">\n"));
        // Sent without waiting for the first, so two messages are under way before any reply has
        // been handled.
        notifier.notify(QStringLiteral("Tarefa <i>a</i>"), QStringLiteral("pronto"));
        QTRY_COMPARE(server.service.shown.size(), 2);
        notifier.notify(QStringLiteral("Tarefa"), QStringLiteral("1 < 2"));
        QTRY_COMPARE(server.service.shown.size(), 3);
        // Three messages, the last sent after the others had arrived, led to a single question
        // about capabilities, so the answer is kept.
        QCOMPARE(server.service.capabilityQuestions, 1);

        const auto& shown = server.service.shown;
        QCOMPARE(shown[0].summary, QString(200, QLatin1Char('T')) + QStringLiteral("…"));
        QCOMPARE(shown[0].body, sentBody);
        // Zero asks for a new notification; another number would replace an earlier one.
        QCOMPARE(shown[0].replaces, 0u);
        QCOMPARE(shown[0].app, QStringLiteral("Vandrelis Vusk"));
        // The summary is never markup, on any server.
        QCOMPARE(shown[1].summary, QStringLiteral("Tarefa <i>a</i>"));
        QCOMPARE(shown[1].body, QStringLiteral("pronto"));
        QCOMPARE(shown[2].body,
                 capabilities.contains("body-markup") ? QStringLiteral("1 &lt; 2") : QStringLiteral("1 < 2"));
    }

    void missingServerIsLoggedAndIgnored()
    {
        // The fake server of the case before may still own the name for a moment, and a message
        // sent now could be delivered to it.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications")));
        Notifier::shared().notify(QStringLiteral("t"), QStringLiteral("segredo do corpo"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                // Each try flushes and opens the log afresh, because the delivery error arrives
                // some time after notify() returned.
                VuskLog::flush();
                QFile f(VuskLog::path());
                return f.open(QIODevice::ReadOnly) && f.readAll().contains("[erro] notificação não entregue");
            }(),
            10000);
        // Flushed again so that the search for the body covers everything logged so far. The text
        // of a notification must not end up in the log.
        VuskLog::flush();
        QFile f(VuskLog::path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("segredo do corpo"));
    }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "test_notifier.moc"
