// The browser window's texts: the host rule, the address, the status line, and that no text of
// the window carries the password of the skin's url.

#include "BrowserAddress.h"

#include <QTest>

using BrowserAddress::StepStatus;

class TestBrowserAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("url"); // "<none>" for an absent url
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("done");

        QTest::newRow("absent url") << "<none>" << "Firefox" << "Firefox" << "";
        QTest::newRow("scheme and host") << "https://www.example.com:8443/a/b?q=1#f"
                                         << "www.example.com"
                                         << "https://www.example.com:8443/a/b?q=1#f"
                                         << "https://www.example.com:8443/a/b?q=1#f";
        QTest::newRow("no scheme") << "example.com/x" << "example.com/x" << "example.com/x" << "example.com/x";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("IPv6") << "http://[::1]:8080/x" << "[::1]" << "http://[::1]:8080/x"
                              << "http://[::1]:8080/x";
        QTest::newRow("user and password") << "https://user:secret@host/p" << "host" << "https://host/p"
                                           << "https://host/p";
        QTest::newRow("token as user name") << "https://ghp_token@github.com/a.git" << "github.com"
                                            << "https://github.com/a.git" << "https://github.com/a.git";
        // An unescaped "@" in the password is not RFC 3986: no host, the text without the password.
        QTest::newRow("@ in the password") << "ftp://u:p@ss@files.example/x" << "ftp://files.example/x"
                                           << "ftp://files.example/x" << "ftp://files.example/x";
        QTest::newRow("@ in the path stays") << "https://host/@user" << "host" << "https://host/@user"
                                             << "https://host/@user";
        // Not a valid URL (a space in the host): the text is shown, still without the password.
        QTest::newRow("unparsed with password") << "http://u:secret@bad host/" << "http://bad host/"
                                                << "http://bad host/" << "http://bad host/";
        QTest::newRow("no scheme with password") << "user:secret@host/p" << "host/p" << "host/p" << "host/p";
        // Browsers skip leading blanks and take any run of slashes or backslashes for "//".
        QTest::newRow("leading blank") << " https://u:secret@host/p" << " https://host/p" << " https://host/p"
                                       << " https://host/p";
        QTest::newRow("leading tab") << "\thttp://u:secret@host" << "\thttp://host" << "\thttp://host"
                                     << "\thttp://host";
        QTest::newRow("one slash") << "https:/u:secret@host/p" << "https:/host/p" << "https:/host/p"
                                   << "https:/host/p";
        QTest::newRow("backslashes") << "https:\\\\u:secret@host\\p" << "https:\\\\host\\p"
                                     << "https:\\\\host\\p" << "https:\\\\host\\p";
        QTest::newRow("@ in a path without scheme stays") << "/a@b/c" << "/a@b/c" << "/a@b/c" << "/a@b/c";
        QTest::newRow("mail address") << "mailto:ana@example.com" << "mailto:ana@example.com"
                                      << "mailto:ana@example.com" << "mailto:ana@example.com";
        QTest::newRow("empty host") << "file:///tmp/a.html" << "file:///tmp/a.html" << "file:///tmp/a.html"
                                    << "file:///tmp/a.html";
    }

    void texts()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, address);
        QFETCH(QString, done);
        const std::optional<QString> u = url == QLatin1String("<none>") ? std::nullopt : std::optional(url);
        const QString app = QStringLiteral("Firefox");
        QCOMPARE(BrowserAddress::host(u, app), host);
        QCOMPARE(BrowserAddress::address(u, app), address);
        QCOMPARE(BrowserAddress::statusLine(StepStatus::ok, u, app), done);
        QCOMPARE(BrowserAddress::statusLine(StepStatus::running, u, app), QStringLiteral("Abrindo no Firefox…"));
        QCOMPARE(BrowserAddress::statusLine(StepStatus::error, u, app), QStringLiteral("Não foi possível abrir."));
        for (const QString& text : {BrowserAddress::host(u, app), BrowserAddress::address(u, app), done})
            QVERIFY2(!text.contains(QLatin1String("secret")) && !text.contains(QLatin1String("ghp_")),
                     qPrintable(text));
    }

    void appNameIsVerbatim()
    {
        const QString odd = QStringLiteral(" <b>App</b> ");
        QCOMPARE(BrowserAddress::host(std::nullopt, odd), odd);
        QCOMPARE(BrowserAddress::statusLine(StepStatus::running, std::nullopt, odd),
                 QStringLiteral("Abrindo no  <b>App</b> …"));
    }
};

QTEST_GUILESS_MAIN(TestBrowserAddress)
#include "tst_browser_address.moc"
