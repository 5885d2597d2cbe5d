// The real application under openbox's stock configuration, its engine talking to a scripted model
// server: a cockpit the user maximized, made full screen or resized keeps that state and its
// geometry when the app brings it to the front, by each way there is: an approval, the hot key
// (hidden, then shown again), a second start, and the hot key after a close; restored, it goes back
// to the place and size it had before.
//
// Before each of these the keyboard goes to another window (or the cockpit is iconified): once the
// app has asked the window manager to activate the cockpit, the cockpit taking the keyboard back
// marks the moment the window manager has done all the app asked for on the way.
#include "AppOnDesktop.h"
#include "helpers/engine/ScriptedModelServer.h"

#include <QFileInfo>

#include <algorithm>

namespace {

using namespace AppOnDesktop;

// The states a user gives a window through the window manager; the others (focus, stacking) come and
// go as the app is brought to the front.
QList<QByteArray> userStates(const QList<QByteArray>& states)
{
    QList<QByteArray> out;
    for (const QByteArray& name : states) {
        if (name == "_NET_WM_STATE_MAXIMIZED_VERT" || name == "_NET_WM_STATE_MAXIMIZED_HORZ" ||
            name == "_NET_WM_STATE_FULLSCREEN" || name == "_NET_WM_STATE_HIDDEN")
            out << name;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each turn: a command the user must approve, then, once denied, a closing text.
QJsonArray approvalTurns(int count)
{
    QJsonArray script;
    for (int i = 0; i < count; ++i) {
        script.append(ScriptedModelServer::streamed(
            {},
            {QJsonObject{{"id", QStringLiteral("b%1").arg(i)},
                         {"name", "Bash"},
                         {"arguments", QJsonObject{{"command", "rm -rf ~/alvo"}}}}},
            true));
        script.append(ScriptedModelServer::text(QStringLiteral("Tudo bem, não apaguei.")));
    }
    return script;
}

enum class Away { otherWindow, iconified };

} // namespace

Q_DECLARE_METATYPE(Away)

class TestCockpitFront : public QObject
{
    Q_OBJECT

private:
    static constexpr int kTurns = 4;
    Desktop m_desktop;
    ActivationRequests m_activations;
    App m_app;
    ScriptedModelServer m_model{approvalTurns(kTurns)};
    Window m_cockpit = 0;
    Window m_other = 0;

    // The cockpit in the user's hands: shown, and back to its normal state.
    void takeNormal()
    {
        const QList<QByteArray> states = userStates(m_desktop.wmState(m_cockpit));
        if (states.contains("_NET_WM_STATE_FULLSCREEN"))
            m_desktop.requestWmState(m_cockpit, false, "_NET_WM_STATE_FULLSCREEN");
        if (states.contains("_NET_WM_STATE_MAXIMIZED_VERT") ||
            states.contains("_NET_WM_STATE_MAXIMIZED_HORZ"))
            m_desktop.requestWmState(m_cockpit, false, "_NET_WM_STATE_MAXIMIZED_VERT",
                                     "_NET_WM_STATE_MAXIMIZED_HORZ");
        QTRY_VERIFY_WITH_TIMEOUT(userStates(m_desktop.wmState(m_cockpit)).isEmpty(), kWaitMs);
    }

    // The window manager's frame around the cockpit on the root window.
    QRect frame() const
    {
        const QList<long> extents = m_desktop.frameExtents(m_cockpit);
        if (extents.size() != 4)
            return {};
        return m_desktop.geometry(m_cockpit).adjusted(int(-extents[0]), int(-extents[2]), int(extents[1]),
                                                      int(extents[3]));
    }

    // Takes the keyboard from the cockpit: to the test's own window, or by iconifying the cockpit.
    void goAway(Away away)
    {
        if (away == Away::iconified) {
            m_desktop.iconify(m_cockpit);
            QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isIconic(m_cockpit), kWaitMs);
        } else {
            m_desktop.activate(m_other);
            QTRY_COMPARE_WITH_TIMEOUT(m_desktop.activeClient(), m_other, kWaitMs);
        }
    }

    // The cockpit in front with the keyboard, in the state and geometry it had, once the app has asked
    // the window manager to activate it (more than `activationsBefore` times; none asked for with
    // -1). The app asks that last, after whatever might change the cockpit's state; the keyboard
    // back on the cockpit then says the window manager is through with what came before. The
    // geometry may still be on its way through the window manager's animation out of the iconified
    // state.
    void verifyKept(const char* after, int activationsBefore, const QList<QByteArray>& states,
                    const QRect& geometry)
    {
        if (activationsBefore >= 0)
            QTRY_VERIFY2_WITH_TIMEOUT(m_activations.count(m_cockpit) > activationsBefore, after, kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(m_desktop.activeClient() == m_cockpit && m_desktop.isViewable(m_cockpit),
                                  after, kWaitMs);
        QVERIFY2(userStates(m_desktop.wmState(m_cockpit)) == states,
                 (QByteArray(after) + ": " + userStates(m_desktop.wmState(m_cockpit)).join(' ')).constData());
        QTRY_VERIFY2_WITH_TIMEOUT(m_desktop.geometry(m_cockpit) == geometry, after, kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_desktop.isOpen(), "no X display");
        STEP(signInWithKey("sk-local-front-test"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VUSK_API_BASE_URL"), m_model.baseUrl());
        m_app.start(env);
        QVERIFY(m_app.process.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT((m_cockpit = m_desktop.findClient(QStringLiteral("Vandrelis"))) != 0,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath()), kWaitMs);

        const Window other = m_desktop.makeWindow(QStringLiteral("Outra janela"), QSize(320, 200));
        QTRY_VERIFY_WITH_TIMEOUT((m_other = m_desktop.findClient(QStringLiteral("Outra janela"))) == other,
                                 kWaitMs);
    }

    void cleanupTestCase() { m_app.end(); }

    // A row that failed half-way may leave a command waiting for an answer: the rows after it would
    // only wait out their time.
    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_app.end();
    }

    void keepsItsStateWhenBroughtToFront_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<Away>("away");
        QTest::newRow("maximized") << QByteArray("maximized") << Away::otherWindow;
        QTest::newRow("full screen") << QByteArray("full screen") << Away::otherWindow;
        QTest::newRow("resized by the user") << QByteArray("resized") << Away::otherWindow;
        QTest::newRow("maximized, then iconified") << QByteArray("maximized") << Away::iconified;
    }

    void keepsItsStateWhenBroughtToFront()
    {
        QFETCH(QByteArray, state);
        QFETCH(Away, away);
        if (!m_app.running() || !m_cockpit)
            QSKIP("the app is not running (it did not start, or an earlier row failed)");
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        STEP(takeNormal());
        const QRect normal = m_desktop.geometry(m_cockpit);

        if (state == "maximized") {
            m_desktop.requestWmState(m_cockpit, true, "_NET_WM_STATE_MAXIMIZED_VERT",
                                     "_NET_WM_STATE_MAXIMIZED_HORZ");
            QTRY_VERIFY_WITH_TIMEOUT(userStates(m_desktop.wmState(m_cockpit)).size() == 2 &&
                                         frame() == m_desktop.workArea(),
                                     kWaitMs);
        } else if (state == "full screen") {
            m_desktop.requestWmState(m_cockpit, true, "_NET_WM_STATE_FULLSCREEN");
            QTRY_VERIFY_WITH_TIMEOUT(userStates(m_desktop.wmState(m_cockpit)).size() == 1 &&
                                         m_desktop.geometry(m_cockpit) == QRect(0, 0, 1280, 800),
                                     kWaitMs);
        } else {
            // Smaller than the 1140 × 752 it opens with, a little above the minimum.
            m_desktop.requestSize(m_cockpit, QSize(800, 520));
            QTRY_COMPARE_WITH_TIMEOUT(m_desktop.geometry(m_cockpit).size(), QSize(800, 520), kWaitMs);
        }
        const QList<QByteArray> states = userStates(m_desktop.wmState(m_cockpit));
        const QRect geometry = m_desktop.geometry(m_cockpit);

        // An approval: the held command brings the cockpit to the front, and denying it changes nothing.
        const qsizetype asked = m_model.requests().size();
        STEP(prompt(m_desktop, m_cockpit, "apague"));
        QTRY_COMPARE_WITH_TIMEOUT(m_model.requests().size(), asked + 1, kWaitMs);
        STEP(goAway(away));
        int activations = m_activations.count(m_cockpit);
        while (m_model.sendNextEvent()) {
        }
        STEP(verifyKept("approval", activations, states, geometry));
        // The card rises into place: "Negar" is clicked until the denial reaches the model.
        QTRY_VERIFY_WITH_TIMEOUT((m_desktop.click(denyButton(m_desktop.geometry(m_cockpit))),
                                  m_model.requests().size() == asked + 2),
                                 kWaitMs);
        STEP(verifyKept("deny", -1, states, geometry));

        // The hot key: an iconified cockpit is shown at once; a shown one is hidden and shown again.
        if (away == Away::iconified) {
            STEP(goAway(away));
        } else {
            m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
            QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
            STEP(goAway(away));
        }
        activations = m_activations.count(m_cockpit);
        m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
        STEP(verifyKept("hot key", activations, states, geometry));

        // A second start.
        STEP(goAway(away));
        activations = m_activations.count(m_cockpit);
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(kApp, {});
        QVERIFY(second.waitForFinished(kWaitMs));
        QCOMPARE(second.exitCode(), 0);
        STEP(verifyKept("second start", activations, states, geometry));

        // Closed from its frame, which gives its X window up, and opened again with the hot key.
        m_desktop.closeThroughWindowManager(m_cockpit);
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.isViewable(m_cockpit), kWaitMs);
        m_desktop.chord({XK_Super_L, XK_Alt_L, XK_space});
        QTRY_VERIFY_WITH_TIMEOUT((m_cockpit = m_desktop.findClient(QStringLiteral("Vandrelis"))) != 0 &&
                                     m_desktop.isViewable(m_cockpit),
                                 kWaitMs);
        STEP(verifyKept("close, hot key", 0, states, geometry));

        // Restored by the user, it goes back to where it was before.
        STEP(takeNormal());
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.geometry(m_cockpit), state == "resized" ? geometry : normal,
                                  kWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestCockpitFront)
#include "test_cockpit_front.moc"
