// The permission checks against real facilities (folders in every state, an X display that is
// there or not) and the service's sequences observed through injected checks and opener.
#include "Permissions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

class TestPermissions : public QObject
{
    Q_OBJECT

private:
    QStringList m_log;

    // Probes that answer from fixed values and log each question.
    void installProbes(bool screen, bool ax)
    {
        Permissions::Probes probes;
        probes.screen = [this, screen] { m_log << QStringLiteral("screen"); return screen; };
        probes.accessibility = [this, ax] { m_log << QStringLiteral("ax"); return ax; };
        probes.microphone = [this] { m_log << QStringLiteral("mic"); return false; };
        probes.speech = [this] { m_log << QStringLiteral("speech"); return false; };
        probes.contacts = [this] { m_log << QStringLiteral("contacts"); return false; };
        probes.calendar = [this] { m_log << QStringLiteral("calendar"); return false; };
        Permissions::shared().setProbes(probes);
        Permissions::shared().setOpener([this](const QString& anchor) { m_log << anchor; });
        m_log.clear();
    }

private Q_SLOTS:
    void cleanup()
    {
        Permissions::shared().setProbes({});
        Permissions::shared().setOpener({});
        Permissions::shared().setSpeechConfigured({});
    }

    void folders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("expected");
        QTest::newRow("readable") << "dir" << 0755 << true;
        QTest::newRow("owner read+search only") << "dir" << 0500 << true;
        QTest::newRow("write-only") << "dir" << 0300 << false;
        QTest::newRow("unreadable") << "dir" << 0000 << false;
        QTest::newRow("read without search") << "dir" << 0600 << false;
        QTest::newRow("search without read") << "dir" << 0100 << false;
        QTest::newRow("absent") << "none" << 0 << false;
        QTest::newRow("a file, not a folder") << "file" << 0644 << false;
    }

    // Both folder checks, through the real service, under a private data folder.
    void folders()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(bool, expected);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const QString contacts = Permissions::contactsFolder();
        const QString calendars = Permissions::calendarsFolder();
        QCOMPARE(contacts, data.path() + "/contacts");
        QCOMPARE(calendars, data.path() + "/calendars");
        for (const QString& path : {contacts, calendars}) {
            if (kind == "dir") {
                QVERIFY(QDir().mkdir(path));
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
            } else if (kind == "file") {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        const bool contactsAnswer = Permissions::shared().hasContacts();
        const bool calendarAnswer = Permissions::shared().hasCalendar();
        for (const QString& path : {contacts, calendars})
            ::chmod(QFile::encodeName(path).constData(), 0755); // so the folder can be removed
        QCOMPARE(contactsAnswer, expected);
        QCOMPARE(calendarAnswer, expected);
        qunsetenv("XDG_DATA_HOME");
    }

    // Run under a private X server: its display can be read and it has XTEST; another display
    // name with no server behind it, or none at all, gives neither.
    void xDisplay()
    {
        const QByteArray display = qgetenv("DISPLAY");
        QVERIFY2(!display.isEmpty(), "the test runs under its own X server");
        QVERIFY(Permissions::shared().hasScreenRecording());
        QVERIFY(Permissions::shared().hasAccessibility());
        QVERIFY(Permissions::shared().vuskReady());
        QVERIFY(Permissions::shared().missingCritical().isEmpty());

        qputenv("DISPLAY", ":4917");
        const bool screenNoServer = Permissions::shared().hasScreenRecording();
        const bool axNoServer = Permissions::shared().hasAccessibility();
        qunsetenv("DISPLAY");
        const bool screenUnset = Permissions::shared().hasScreenRecording();
        const QStringList missingUnset = Permissions::shared().missingCritical();
        qputenv("DISPLAY", display);
        QVERIFY(!screenNoServer);
        QVERIFY(!axNoServer);
        QVERIFY(!screenUnset);
        QCOMPARE(missingUnset, QStringList({"Gravação de Tela", "Acessibilidade"}));
    }

    // A display whose server takes the connection and never answers (a stopped server, a dead
    // forwarded connection): the checks answer "missing" instead of hanging, and a later check
    // of a live display answers again once the hung one is gone.
    void hungDisplayDoesNotHang()
    {
        const QByteArray display = qgetenv("DISPLAY");
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int number = -1;
        for (int n = 40; n < 100 && number < 0; ++n) {
            addr.sin_port = htons(static_cast<uint16_t>(6000 + n));
            if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                number = n;
        }
        QVERIFY(number >= 0);
        QCOMPARE(::listen(listener, 8), 0);

        qputenv("DISPLAY", QByteArray("127.0.0.1:") + QByteArray::number(number));
        const bool screen = Permissions::shared().hasScreenRecording();
        const bool ax = Permissions::shared().hasAccessibility();
        const bool ready = Permissions::shared().vuskReady();
        qputenv("DISPLAY", display);
        QVERIFY(!screen);
        QVERIFY(!ax);
        QVERIFY(!ready);

        // Closing the listener resets the connection it still holds; the hung check ends.
        ::close(listener);
        QTRY_VERIFY(Permissions::shared().hasScreenRecording());
        QVERIFY(Permissions::shared().hasAccessibility());
    }

    void speechFollowsTheConfiguration()
    {
        QVERIFY(!Permissions::shared().hasSpeech());
        bool configured = true;
        Permissions::shared().setSpeechConfigured([&configured] { return configured; });
        QVERIFY(Permissions::shared().hasSpeech());
        configured = false;
        QVERIFY(!Permissions::shared().hasSpeech());
    }

    void critical_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("ax");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("both granted") << true << true << true << QStringList{"screen", "ax"} << QStringList{};
        QTest::newRow("accessibility missing")
            << true << false << false << QStringList{"screen", "ax"} << QStringList{"Acessibilidade"};
        QTest::newRow("screen missing: accessibility not asked")
            << false << true << false << QStringList{"screen"} << QStringList{"Gravação de Tela"};
        QTest::newRow("both missing") << false << false << false << QStringList{"screen"}
                                      << QStringList{"Gravação de Tela", "Acessibilidade"};
    }

    void critical()
    {
        QFETCH(bool, screen);
        QFETCH(bool, ax);
        QFETCH(bool, ready);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, missing);
        installProbes(screen, ax);
        QCOMPARE(Permissions::shared().vuskReady(), ready);
        QCOMPARE(m_log, asked);
        QCOMPARE(Permissions::shared().missingCritical(), missing);
    }

    // A trusted process is not asked for accessibility again; an untrusted one is (a re-check).
    void requestAtStartup()
    {
        installProbes(false, true);
        Permissions::shared().requestAtStartup();
        QCOMPARE(m_log, QStringList({"screen", "ax"}));
        installProbes(false, false);
        Permissions::shared().requestAtStartup();
        QCOMPARE(m_log, QStringList({"screen", "ax", "ax"}));
    }

    // The six requests in order (only the two that can re-check ask anything), then the
    // automation and full-disk pages, also when everything is granted.
    void requestAllOrder()
    {
        installProbes(true, true);
        Permissions::shared().requestAll();
        QCOMPARE(m_log, QStringList({"screen", "ax", "Privacy_Automation", "Privacy_AllFiles"}));
    }

    void eachSettingsOperationOpensItsOwnAnchor()
    {
        installProbes(true, true);
        Permissions& p = Permissions::shared();
        p.openScreenRecordingSettings();
        p.openAccessibilitySettings();
        p.openMicrophoneSettings();
        p.openSpeechSettings();
        p.openContactsSettings();
        p.openCalendarSettings();
        p.openAutomationSettings();
        p.openFullDiskSettings();
        QCOMPARE(m_log, QStringList({"Privacy_ScreenCapture", "Privacy_Accessibility", "Privacy_Microphone",
                                     "Privacy_SpeechRecognition", "Privacy_Contacts", "Privacy_Calendars",
                                     "Privacy_Automation", "Privacy_AllFiles"}));
    }

    void settingsTargets()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        QVERIFY(QDir().mkdir(Permissions::calendarsFolder()));
        QStringList looked;
        const auto withGnome = [&looked](const QString& name) {
            looked << name;
            return QStringLiteral("/usr/bin/") + name;
        };
        const auto without = [](const QString&) { return QString(); };

        auto t = Permissions::settingsTarget("Privacy_Accessibility", withGnome);
        QCOMPARE(t.program, QStringLiteral("/usr/bin/gnome-control-center"));
        QCOMPARE(t.arguments, QStringList{"universal-access"});
        QCOMPARE(looked, QStringList{"gnome-control-center"});
        t = Permissions::settingsTarget("Privacy_Microphone", withGnome);
        QCOMPARE(t.arguments, QStringList{"sound"});
        t = Permissions::settingsTarget("Privacy_Accessibility", without);
        QVERIFY(t.program.isEmpty() && !t.folder.isValid());

        // The folders: only one that exists is opened, whether or not the desktop has a page.
        t = Permissions::settingsTarget("Privacy_Calendars", withGnome);
        QVERIFY(t.program.isEmpty());
        QCOMPARE(t.folder, QUrl::fromLocalFile(Permissions::calendarsFolder()));
        t = Permissions::settingsTarget("Privacy_Contacts", withGnome);
        QVERIFY(t.program.isEmpty() && !t.folder.isValid());

        for (const char* anchor : {"Privacy_ScreenCapture", "Privacy_SpeechRecognition", "Privacy_Automation",
                                   "Privacy_AllFiles", "x; rm -rf ~"}) {
            t = Permissions::settingsTarget(QString::fromLatin1(anchor), withGnome);
            QVERIFY2(t.program.isEmpty() && !t.folder.isValid(), anchor);
        }
        qunsetenv("XDG_DATA_HOME");
    }
};

QTEST_GUILESS_MAIN(TestPermissions)
#include "test_permissions.moc"
