/*
 * Checks the link policy table by table: each row gives an address as written and the exact
 * encoded form expected to reach the opener, or nothing for a refusal. The opener is replaced by
 * one that records its calls, so no link leaves the test. A second table checks the text shown for
 * a link, which needs no opener.
 */
#include "LinkOpener.h"

#include <QSignalSpy>
#include <QTest>

// One link policy for the whole app: only an absolute http(s) address with a host, or a mailto
// address, reaches the desktop's handler; everything else is refused and nothing opens.
class TestCockpitLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each row, even a failed one. The opener set in policy() refers to a list local to
    // that call, so it must be dropped before the next row.
    void cleanup() { LinkOpener::instance()->setOpener({}); }

    void policy_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("opened"); // empty: refused

        QTest::newRow("https") << "https://a.b" << "https://a.b";
        // QUrl lowercases scheme and host, so the expected form differs from the written one.
        QTest::newRow("scheme and host in capitals") << "HTTP://A.B" << "http://a.b";
        // Only the scheme changes here; path, query and the escaped %20 must come through
        // untouched.
        QTest::newRow("mixed-case scheme, path, query, fragment")
            << "hTTpS://example.com/a/b?q=1&r=%20#frag" << "https://example.com/a/b?q=1&r=%20#frag";
        QTest::newRow("port and address") << "http://127.0.0.1:8080/x" << "http://127.0.0.1:8080/x";
        QTest::newRow("mailto") << "mailto:ana@example.com" << "mailto:ana@example.com";
        QTest::newRow("mailto in capitals") << "MAILTO:ana@example.com" << "mailto:ana@example.com";
        QTest::newRow("mailto with header fields")
            << "mailto:ana@example.com?Subject=Oi&body=a%20b&cc=b@example.com"
            << "mailto:ana@example.com?Subject=Oi&body=a%20b&cc=b@example.com";

        QTest::newRow("javascript") << "javascript:x" << "";
        QTest::newRow("javascript mixed case") << "JaVaScRiPt:alert(1)" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("file with host") << "file://host/etc/passwd" << "";
        QTest::newRow("vscode") << "vscode://x" << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>" << "";
        QTest::newRow("ftp") << "ftp://a.b/x" << "";
        QTest::newRow("about") << "about:blank" << "";
        QTest::newRow("scheme-relative") << "//host" << "";
        QTest::newRow("relative") << "relative" << "";
        QTest::newRow("absolute path") << "/etc/passwd" << "";
        QTest::newRow("fragment only") << "#top" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("https without host") << "https://" << "";
        QTest::newRow("https with empty host") << "https:///path" << "";
        // Without slashes, "host" is parsed as the path, which leaves the address with no host.
        QTest::newRow("http without slashes") << "http:host" << "";
        // Blanks are not trimmed away before the check.
        QTest::newRow("leading space") << " https://a.b" << "";
        QTest::newRow("space in host") << "https://a b.c" << "";
        QTest::newRow("empty mailto") << "mailto:" << "";
        QTest::newRow("mailto attaching a file") << "mailto:ana@example.com?attach=/home/ana/.ssh/id_rsa" << "";
        // The field is neither first nor in lower case, so names must be compared without regard
        // to case across the whole query.
        QTest::newRow("mailto attachment in capitals") << "mailto:ana@example.com?subject=x&ATTACHMENT=~/.netrc" << "";
        // %61 is "a": the field name has to be decoded before it is compared with "attach".
        QTest::newRow("mailto attach, encoded name") << "mailto:ana@example.com?%61ttach=/etc/passwd" << "";
        // %3F is an escaped question mark, so QUrl sees no query at all and the field sits inside
        // the address.
        QTest::newRow("mailto query hidden in the address") << "mailto:ana@example.com%3Fattach=/etc/passwd" << "";
    }

    void policy()
    {
        QFETCH(QString, href);
        QFETCH(QString, opened);

        QList<QUrl> calls;
        LinkOpener* opener = LinkOpener::instance();
        opener->setOpener([&calls](const QUrl& url) { calls.append(url); });
        QSignalSpy refused(opener, &LinkOpener::refused);

        // The expected address doubles as the verdict: an empty one means refused.
        const bool allowed = !opened.isEmpty();
        // The question and the act must agree, so a view that asks first gets the same answer as
        // the click.
        QCOMPARE(LinkOpener::isAllowed(href), allowed);
        QCOMPARE(opener->open(href), allowed);
        if (allowed) {
            QCOMPARE(calls.size(), 1);
            // Compares the encoded form, since QUrl's default text may decode some escapes and
            // hide a difference.
            QCOMPARE(QString::fromUtf8(calls.first().toEncoded()), opened);
            QCOMPARE(refused.size(), 0);
        } else {
            QVERIFY(calls.isEmpty());
            QCOMPARE(refused.size(), 1);
            // The signal carries the address exactly as written, not a parsed or normalized form.
            QCOMPARE(refused.first().first().toString(), href);
        }
    }

    // The pointer shows what a click hands to the desktop, in that very form.
    void shownTarget_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("shown");
        // U+202E reverses the direction of the text after it and could disguise the file name's
        // ending. Its UTF-8 bytes are E2 80 AE, hence %E2%80%AE.
        QTest::newRow("override in the path")
            << u"http://evil.example/\u202Etxt.exe"_qs << u"http://evil.example/%E2%80%AEtxt.exe"_qs;
        // The host turns into its ASCII (punycode) form, while the path is percent-encoded: ç is
        // C3 A7 in UTF-8.
        QTest::newRow("international host")
            << u"https://exämple.com/ç"_qs << u"https://xn--exmple-cua.com/%C3%A7"_qs;
        QTest::newRow("refused, as written") << u"javascript:\u202Ex"_qs << u"javascript:\u202Ex"_qs;
    }

    void shownTarget()
    {
        QFETCH(QString, href);
        QFETCH(QString, shown);
        QCOMPARE(LinkOpener::shownTarget(href), shown);
    }
};

QTEST_MAIN(TestCockpitLinks)
#include "test_cockpit_links.moc"
