#include "HotkeyManager.h"
#include "X11GlobalHotkeys.h"

#include <QGuiApplication>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

constexpr quint32 kSpace = 0x20;
constexpr quint32 kEscape = 0xff1b;
constexpr quint32 kAltL = 0xffe9;
constexpr quint32 kSuperL = 0xffeb;
constexpr quint32 kCapsLock = 0xffe5;
constexpr quint32 kNumLock = 0xff7f;
constexpr int kWait = 20000;

// Everything written to standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { finish(); }

    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_text = QString::fromUtf8(m_file.readAll());
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

// Another X client: types through XTest and can hold grabs of its own.
class XClient
{
public:
    XClient()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const xcb_setup_t* setup = xcb_get_setup(m_conn);
        m_min = setup->min_keycode;
        auto* reply = xcb_get_keyboard_mapping_reply(
            m_conn, xcb_get_keyboard_mapping(m_conn, m_min, quint8(setup->max_keycode - m_min + 1)), nullptr);
        m_per = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        free(reply);
    }
    ~XClient() { xcb_disconnect(m_conn); }

    xcb_keycode_t keycode(quint32 keysym) const
    {
        for (size_t i = 0; i < m_syms.size(); i += size_t(m_per))
            if (m_syms[i] == keysym)
                return xcb_keycode_t(m_min + i / size_t(m_per));
        return 0;
    }
    void key(quint32 keysym, bool down)
    {
        xcb_test_fake_input(m_conn, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME,
                            m_root, 0, 0, 0);
        xcb_flush(m_conn);
    }
    // Presses the modifiers and the key, then lets go in reverse order.
    void chord(std::vector<quint32> keysyms)
    {
        for (quint32 k : keysyms)
            key(k, true);
        for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
            key(*it, false);
    }
    int grab(quint32 keysym, quint16 modifiers)
    {
        xcb_generic_error_t* error =
            xcb_request_check(m_conn, xcb_grab_key_checked(m_conn, 1, m_root, modifiers, keycode(keysym),
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        free(error);
        return code;
    }
    quint16 modifierState()
    {
        auto* reply = xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr);
        const quint16 mask = reply ? reply->mask : 0;
        free(reply);
        return mask;
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_min = 0;
    int m_per = 1;
    std::vector<xcb_keysym_t> m_syms;
};

using Taken = std::vector<std::pair<quint32, unsigned>>; // keysym, modifiers

// The platform double: records what the manager asks of the window system.
struct Recorder
{
    int installs = 0;
    int removes = 0;
    std::vector<std::pair<GlobalHotkeys::HotkeyId, quint32>> registrations; // id, keysym
    std::vector<unsigned> modifiers;
    std::vector<GlobalHotkeys::HotkeyRef> unregistered;
    GlobalHotkeys::PressHandler handler;
    // Combinations that another program holds.
    Taken taken;
};

class RecordingHotkeys : public GlobalHotkeys
{
public:
    explicit RecordingHotkeys(Recorder* r) : m_r(r) {}
    HandlerRef installHandler(PressHandler handler) override
    {
        ++m_r->installs;
        m_r->handler = std::move(handler);
        return 100 + HandlerRef(m_r->installs);
    }
    void removeHandler(HandlerRef) override
    {
        ++m_r->removes;
        m_r->handler = nullptr;
    }
    int registerHotkey(HotkeyId id, quint32 keysym, unsigned modifiers, HotkeyRef* ref) override
    {
        if (std::find(m_r->taken.begin(), m_r->taken.end(), std::pair(keysym, modifiers)) != m_r->taken.end())
            return 10;
        m_r->registrations.push_back({id, keysym});
        m_r->modifiers.push_back(modifiers);
        *ref = m_r->registrations.size();
        return 0;
    }
    void unregisterHotkey(HotkeyRef ref) override { m_r->unregistered.push_back(ref); }

private:
    Recorder* m_r;
};

const QString kRefusedCompanion = QStringLiteral("[Vusk] RegisterEventHotKey falhou (id 1, status 10)\n");
const QString kFellBack = QStringLiteral(
    "[Vusk] Alt+Espaço está em uso por outro programa (status 10): o cockpit abre com Super+Alt+Espaço\n");
constexpr unsigned kAlt = GlobalHotkeys::Alt;
constexpr unsigned kSuperAlt = GlobalHotkeys::Super | GlobalHotkeys::Alt;

} // namespace

class TestHotkeys : public QObject
{
    Q_OBJECT

    bool onX() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    struct Counts
    {
        int companion = 0;
        int panic = 0;
    };
    static void registerBoth(HotkeyManager& m, Counts& c)
    {
        m.registerCompanionToggle([&c] { ++c.companion; });
        m.registerPanic([&c] { ++c.panic; });
    }
    // The panic chord is read after everything typed before it: once its handler ran, so did theirs.
    static void flushWithPanic(XClient& x, Counts& c)
    {
        const int before = c.panic;
        x.chord({kSuperL, kAltL, kEscape});
        QTRY_COMPARE_WITH_TIMEOUT(c.panic, before + 1, kWait);
    }

private Q_SLOTS:
    void managerShapesRegistrationsAndDefersPresses()
    {
        Recorder r;
        Counts c;
        std::vector<quint32> order;
        {
            HotkeyManager m(std::make_unique<RecordingHotkeys>(&r));
            m.registerCompanionToggle([&] {
                ++c.companion;
                order.push_back(1);
            });
            m.registerPanic([&] {
                ++c.panic;
                order.push_back(2);
            });
            QCOMPARE(r.installs, 1);
            QCOMPARE(r.registrations.size(), size_t(2));
            const quint32 qxth = 0x51585448;
            QCOMPARE(r.registrations[0].first.signature, qxth);
            QCOMPARE(r.registrations[0].first.id, 1u);
            QCOMPARE(r.registrations[0].second, kSpace);
            QCOMPARE(r.modifiers[0], unsigned(GlobalHotkeys::Alt));
            QCOMPARE(r.registrations[1].first.id, 2u);
            QCOMPARE(r.registrations[1].second, kEscape);
            QCOMPARE(r.modifiers[1], unsigned(GlobalHotkeys::Super | GlobalHotkeys::Alt));
            QCOMPARE(m.companionShortcut(), QStringLiteral("Alt+Espaço"));

            // Only the id picks the handler; the press returns before any handler runs.
            r.handler({0, 2});
            r.handler({0, 7});
            r.handler({0x51585448, 1});
            r.handler({0, 2});
            QVERIFY(order.empty());
            QTRY_COMPARE(order.size(), size_t(3));
            QCOMPARE(order, (std::vector<quint32>{2, 1, 2}));

            m.unregisterAll();
            QCOMPARE(r.unregistered, (std::vector<GlobalHotkeys::HotkeyRef>{1, 2}));
            QCOMPARE(r.removes, 1);
            QCOMPARE(m.companionShortcut(), QString());
            m.registerPanic([&c] { c.panic += 10; });
            QCOMPARE(r.installs, 2);

            // A press still queued when the manager goes is dropped with it.
            r.handler({signature(), 2});
        }
        QCOMPARE(r.unregistered, (std::vector<GlobalHotkeys::HotkeyRef>{1, 2, 3}));
        QCOMPARE(r.removes, 2);
        QCoreApplication::processEvents();
        QCOMPARE(c.panic, 2);
    }

    // Alt+Space held elsewhere: the cockpit takes Super+Alt+Space and the console says so; with
    // that one held too, no key opens the cockpit. The panic key is not affected either way.
    void refusedCompanionFallsBack_data()
    {
        QTest::addColumn<Taken>("taken");
        QTest::addColumn<QString>("console");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<unsigned>("held");
        QTest::newRow("Alt+Space taken")
            << Taken{{kSpace, kAlt}} << kFellBack << QStringLiteral("Super+Alt+Espaço") << kSuperAlt;
        QTest::newRow("both taken")
            << Taken{{kSpace, kAlt}, {kSpace, kSuperAlt}}
            << kRefusedCompanion +
                   QStringLiteral(
                       "[Vusk] Super+Alt+Espaço também está em uso (status 10): nenhum atalho abre "
                       "o cockpit\n")
            << QString() << 0u;
    }
    void refusedCompanionFallsBack()
    {
        QFETCH(Taken, taken);
        QFETCH(QString, console);
        QFETCH(QString, shortcut);
        QFETCH(unsigned, held);
        Recorder r;
        r.taken = taken;
        Counts c;
        HotkeyManager m(std::make_unique<RecordingHotkeys>(&r));
        StderrCapture err;
        registerBoth(m, c);
        QCOMPARE(err.finish(), console);
        QCOMPARE(m.companionShortcut(), shortcut);
        std::vector<unsigned> expected{kSuperAlt}; // the panic key
        if (held)
            expected.insert(expected.begin(), held);
        QCOMPARE(r.modifiers, expected);
        QCOMPARE(r.registrations.back().first.id, 2u);
        // The cockpit's handler stays stored either way.
        r.handler({0, 1});
        QTRY_COMPARE(c.companion, 1);
    }

    void withoutDisplayRegistrationFailsCleanly()
    {
        if (onX())
            QSKIP("runs on the offscreen platform");
        Counts c;
        StderrCapture err;
        {
            HotkeyManager m;
            registerBoth(m, c);
            m.unregisterAll();
            registerBoth(m, c);
        }
        const QString line1 = QStringLiteral("[Vusk] RegisterEventHotKey falhou (id 1, status -1)\n");
        const QString line2 = QStringLiteral("[Vusk] RegisterEventHotKey falhou (id 2, status -1)\n");
        QCOMPARE(err.finish(), line1 + line2 + line1 + line2);
    }

    void pressesRunTheirHandlerOncePerPress_data()
    {
        QTest::addColumn<std::vector<quint32>>("locks");
        QTest::addColumn<quint16>("lockMask");
        QTest::newRow("no locks") << std::vector<quint32>{} << quint16(0);
        QTest::newRow("caps lock") << std::vector<quint32>{kCapsLock} << quint16(XCB_MOD_MASK_LOCK);
        QTest::newRow("num lock") << std::vector<quint32>{kNumLock} << quint16(XCB_MOD_MASK_2);
        QTest::newRow("both") << std::vector<quint32>{kCapsLock, kNumLock}
                              << quint16(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    }
    void pressesRunTheirHandlerOncePerPress()
    {
        if (!onX())
            QSKIP("needs an X display");
        QFETCH(std::vector<quint32>, locks);
        QFETCH(quint16, lockMask);
        XClient x;
        Counts c;
        HotkeyManager m;
        StderrCapture err;
        registerBoth(m, c);
        QCOMPARE(err.finish(), QString());

        for (quint32 lock : locks)
            x.chord({lock});
        QCOMPARE(quint16(x.modifierState() & 0xff), lockMask);
        x.chord({kAltL, kSpace});
        QTRY_COMPARE_WITH_TIMEOUT(c.companion, 1, kWait);
        x.chord({kAltL, kSpace});
        flushWithPanic(x, c);
        for (quint32 lock : locks)
            x.chord({lock});
        QCOMPARE(quint16(x.modifierState() & 0xff), quint16(0));

        // Releases ran nothing and the panic chord did not reach the cockpit's handler.
        QCOMPARE(c.companion, 2);
        QCOMPARE(c.panic, 1);
        // Space or Escape with other modifiers are not hot keys.
        x.chord({kSpace});
        x.chord({kSuperL, kSpace});
        x.chord({kAltL, kEscape});
        flushWithPanic(x, c);
        QCOMPARE(c.companion, 2);
    }

    void heldKeyTogglesOnce_data()
    {
        QTest::addColumn<bool>("detectable");
        QTest::newRow("repeated presses") << true;
        QTest::newRow("release and press pairs") << false;
    }
    void heldKeyTogglesOnce()
    {
        if (!onX())
            QSKIP("needs an X display");
        QFETCH(bool, detectable);
        XClient x;
        Counts c;
        auto backend =
            std::make_unique<X11GlobalHotkeys>(QByteArray(), X11GlobalHotkeys::Options{detectable});
        X11GlobalHotkeys* hotkeys = backend.get();
        HotkeyManager m(std::move(backend));
        registerBoth(m, c);

        x.key(kAltL, true);
        x.key(kSpace, true);
        // The server repeats a held key on its own.
        QTRY_VERIFY_WITH_TIMEOUT(hotkeys->ignoredRepeats() >= 3, kWait);
        x.key(kSpace, false);
        x.key(kAltL, false);
        flushWithPanic(x, c);
        QCOMPARE(c.companion, 1);
        if (detectable) {
            x.chord({kAltL, kSpace});
            flushWithPanic(x, c);
            QCOMPARE(c.companion, 2);
        }
    }

    // A key pressed while a hot key holds the keyboard and let go after it is released to the
    // focused window: its next press as a hot key is a press, not a repeat.
    void keyLetGoAfterTheGrabEndsStillWorks()
    {
        if (!onX())
            QSKIP("needs an X display");
        XClient x;
        Counts c;
        HotkeyManager m;
        registerBoth(m, c);

        for (quint32 k : {kAltL, kSpace, kEscape})
            x.key(k, true);
        for (quint32 k : {kSpace, kEscape, kAltL})
            x.key(k, false);
        QTRY_COMPARE_WITH_TIMEOUT(c.companion, 1, kWait);
        flushWithPanic(x, c);

        for (quint32 k : {kSuperL, kAltL, kEscape, kSpace})
            x.key(k, true);
        for (quint32 k : {kEscape, kSpace, kAltL, kSuperL})
            x.key(k, false);
        QTRY_COMPARE_WITH_TIMEOUT(c.panic, 2, kWait);
        x.chord({kAltL, kSpace});
        QTRY_COMPARE_WITH_TIMEOUT(c.companion, 2, kWait);
    }

    // Alt+Space held by another client, as window managers hold it: Super+Alt+Space toggles.
    void grabHeldByAnotherClient()
    {
        if (!onX())
            QSKIP("needs an X display");
        XClient other;
        QCOMPARE(other.grab(kSpace, XCB_MOD_MASK_1), 0);
        Counts c;
        HotkeyManager m;
        StderrCapture err;
        registerBoth(m, c);
        QCOMPARE(err.finish(), kFellBack);
        QCOMPARE(m.companionShortcut(), QStringLiteral("Super+Alt+Espaço"));

        other.chord({kAltL, kSpace});
        flushWithPanic(other, c);
        QCOMPARE(c.companion, 0);
        other.chord({kSuperL, kAltL, kSpace});
        QTRY_COMPARE_WITH_TIMEOUT(c.companion, 1, kWait);
        // The variants that were granted before the refusal were given back.
        QCOMPARE(other.grab(kSpace, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK), 0);
        QCOMPARE(other.grab(kSpace, XCB_MOD_MASK_1 | XCB_MOD_MASK_2), 0);
    }

    void registeringAgainAndTeardown()
    {
        if (!onX())
            QSKIP("needs an X display");
        XClient x;
        Counts c;
        int replaced = 0;
        {
            HotkeyManager m;
            registerBoth(m, c);
            {
                // The manager already holds the combination: refused, but the new handler is kept.
                StderrCapture err;
                m.registerCompanionToggle([&replaced] { ++replaced; });
                QCOMPARE(err.finish(), kRefusedCompanion);
            }
            x.chord({kAltL, kSpace});
            flushWithPanic(x, c);
            QCOMPARE(replaced, 1);
            QCOMPARE(c.companion, 0);

            m.unregisterAll();
            StderrCapture err;
            m.registerPanic([&c] { ++c.panic; });
            x.chord({kAltL, kSpace});
            flushWithPanic(x, c);
            QCOMPARE(replaced, 1);

            m.registerCompanionToggle([&c] { ++c.companion; });
            QCOMPARE(err.finish(), QString());
            x.chord({kNumLock});
            x.chord({kAltL, kSpace});
            x.chord({kNumLock});
            QTRY_COMPARE_WITH_TIMEOUT(c.companion, 1, kWait);
        }
        // Gone with the manager: another client may take every variant now.
        QCOMPARE(x.grab(kSpace, XCB_MOD_MASK_1), 0);
        QCOMPARE(x.grab(kSpace, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 0);
        QCOMPARE(x.grab(kEscape, XCB_MOD_MASK_1 | XCB_MOD_MASK_4), 0);
    }

private:
    static quint32 signature() { return 0x51585448; }
};

QTEST_MAIN(TestHotkeys)
#include "test_hotkeys.moc"
