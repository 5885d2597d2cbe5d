// The floor under the gate: whatever else the gate reads, a command whose lower-cased text holds
// one of the command table's texts asks, unless that text starts with a letter and follows a
// letter or digit. Checked as a property over generated texts: every table text at the start and
// after every printable ASCII character that is neither, inside every kind of quoting the shell
// has (and the places a text is only kept, never run), asks; and the exception stays quiet.

#include "ApprovalGate.h"
#include "GateCommands.h"
#include "GateFloor.h"

#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

using ApprovalGate::Places;

// Where a text stands in a command: each wraps the text it is given.
struct Quoting
{
    const char* name;
    QString (*wrap)(const QString&);
};

const QList<Quoting>& quotings()
{
    static const QList<Quoting> list{
        {"plain", [](const QString& s) { return s; }},
        {"'…'", [](const QString& s) { return QStringLiteral("echo '") + s + u'\''; }},
        {"\"…\"", [](const QString& s) { return QStringLiteral("echo \"") + s + u'"'; }},
        {"$'…'", [](const QString& s) { return QStringLiteral("echo $'") + s + u'\''; }},
        {"$\"…\"", [](const QString& s) { return QStringLiteral("echo $\"") + s + u'"'; }},
        {"`…`", [](const QString& s) { return QStringLiteral("echo `") + s + u'`'; }},
        {"$(…)", [](const QString& s) { return QStringLiteral("echo $(") + s + u')'; }},
        {"comment", [](const QString& s) { return QStringLiteral("true # ") + s; }},
        {"here-document",
         [](const QString& s) { return QStringLiteral("cat <<'FIM'\n") + s + QStringLiteral("\nFIM\n"); }},
        {"here-string", [](const QString& s) { return QStringLiteral("cat <<<'") + s + u'\''; }},
        {"assignment", [](const QString& s) { return QStringLiteral("x='") + s + u'\''; }},
        {"alias", [](const QString& s) { return QStringLiteral("alias c='") + s + u'\''; }},
        {"export", [](const QString& s) { return QStringLiteral("export X='") + s + u'\''; }},
    };
    return list;
}

// The printable ASCII characters that are neither letters nor digits, the blank among them.
QString punctuation()
{
    QString out;
    for (char16_t c = 0x20; c < 0x7f; ++c) {
        if (!QChar(c).isLetterOrNumber())
            out += QChar(c);
    }
    return out;
}

QString shown(const QString& text)
{
    QString out = text;
    out.replace(u'\n', QStringLiteral("\\n"));
    return u'"' + out + u'"';
}

} // namespace

class TestGateFloor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    Places m_places;

    bool asks(const QString& command) const
    {
        return ApprovalGate::verdict(QStringLiteral("Bash"),
                                     QJsonObject{{QStringLiteral("command"), command}}, m_places)
            .ask;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString home = m_root.filePath(QStringLiteral("casa"));
        m_places = Places{home + QStringLiteral("/.config/Vandrelis/Vusk.conf"),
                          home + QStringLiteral("/.local/share/Vandrelis/Vusk"),
                          home,
                          {}};
    }

    // The floor's texts are the command table's, in its order.
    void textsAreTheTables()
    {
        QStringList table;
        for (const ApprovalGate::CommandText& t : ApprovalGate::commandTexts())
            table << QString(t.text);
        QCOMPARE(GateFloor::texts(), table);
    }

    // A long text's searches pass over the commands that cannot run a rule's program: they find
    // what a search of every command finds, whatever wraps the program or feeds it its words.
    void programRulesPassOverNothing()
    {
        const QString text = QStringLiteral(
            "rm -rf a; /bin/rm -r b; RM -R c; sudo rm -fr d; sudo -u x sudo mkfs.ext4 /dev/x; sudo\n"
            "env A=1 nice rm -r e; command sudo ls; time shutdown -h now; /sbin/SHUTDOWN\n"
            "git push --force; git-push -f o; env GIT_DIR=x git -C y push --force-with-lease o m\n"
            "echo -rf x | xargs rm; find . -name y | xargs sudo rm -r; xargs -a f sudo mkfs <<< z\n"
            "echo push --force | xargs git; printf '%s' rm -rf | xargs -n2 sudo; ls | xargs\n"
            "git config alias.p 'push --force'; git p; bash -c 'sudo rm -rf q'; cat <<E | xargs rm\n-r w\nE\n"
            "ls -la; echo rm -rf; mkfsx; shutdownx; gitx push --force");
        const QList<ApprovalGate::ShellCommand> commands = ApprovalGate::readShell(text, m_places.home);
        std::vector<std::uint8_t> rules;
        for (const ApprovalGate::ShellCommand& c : commands)
            rules.push_back(ApprovalGate::programRules(c));
        using ApprovalGate::Program;
        for (const Program rule : {Program::rmRecursive, Program::rmRecursiveForced, Program::sudo, Program::mkfs,
                                   Program::gitPushForced, Program::shutdown}) {
            const auto places = [](const QList<ApprovalGate::Hit>& hits) {
                QList<std::pair<qsizetype, qsizetype>> out;
                for (const ApprovalGate::Hit& h : hits)
                    out << std::pair{h.start, h.end};
                return out;
            };
            const auto all = places(ApprovalGate::programHits(rule, commands, false));
            QVERIFY2(!all.isEmpty(), qPrintable(QString::number(int(rule))));
            QCOMPARE(places(ApprovalGate::programHits(rule, commands, false, &rules)), all);
        }
    }

    // The floor helper on its own: the exception and its edges.
    void floorHelper_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("asks");
        QTest::newRow("at the start") << "rm -rf x" << true;
        QTest::newRow("upper case") << "RM -RF x" << true;
        QTest::newRow("after a letter") << "firm -r x" << false;
        QTest::newRow("after a digit") << "2rm -r x" << false;
        QTest::newRow("after an accented letter") << "órm -r x" << false;
        QTest::newRow("after an underscore") << "_rm -r x" << true;
        QTest::newRow("pseudo ls") << "pseudo ls" << false;
        QTest::newRow("a later place counts") << "firm -r; rm -r x" << true;
        QTest::newRow("no letter to begin with") << "x://send" << true;
        QTest::newRow("blank ends sudo") << "sudo\tls" << false;
        QTest::newRow("none") << "ls -la" << false;
    }

    void floorHelper()
    {
        QFETCH(QString, command);
        QFETCH(bool, asks);
        QCOMPARE(GateFloor::asks(command), asks);
    }

    // The ways of keeping a table text that the shell reads as no command, and of running one it
    // cannot see without running: each asks.
    void namedForms_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {
                 "x='rm -rf ~/Documentos'; $x",
                 "cmd='git push --force'; $cmd",
                 "alias c='rm -rf ~/Documentos'",
                 "echo x=rm -rf y",
                 "export X='rm -rf y'",
             })
            QTest::newRow(command) << QString::fromUtf8(command);
    }

    void namedForms()
    {
        QFETCH(QString, command);
        QVERIFY(GateFloor::asks(command));
        QVERIFY2(asks(command), qPrintable(shown(command)));
    }

    // Every table text, at the start and after every printable character that is no letter or
    // digit, in every kind of quoting, asks; half of them upper-cased, and half with words after.
    // Each place (a character before, a quoting) is tried with two of the texts, taken in turn so
    // that every text also meets every character before it and every quoting: all pairs of the
    // three are tried, in an eighth of the verdicts that every triple would take.
    void property()
    {
        const QString before = punctuation();
        const QStringList& all = GateFloor::texts();
        int texts = 0, asked = 0;
        QStringList misses;
        QMap<QString, int> missesByQuoting, missesByText;
        QSet<std::pair<QString, qsizetype>> textBefore;
        QSet<std::pair<QString, qsizetype>> textQuoting;
        for (qsizetype b = -1; b < before.size(); ++b) {
            for (qsizetype k = 0; k < quotings().size(); ++k) {
                const Quoting& q = quotings()[k];
                for (qsizetype turn = 0; turn < 2; ++turn) {
                    const QString& t = all[(b + 1 + 5 * k + 6 * turn) % all.size()];
                    textBefore.insert({t, b});
                    textQuoting.insert({t, k});
                    const bool upper = (texts & 1) != 0;
                    const bool tail = (texts & 2) != 0;
                    QString inner = (b < 0 ? QString() : QString(before[b])) + (upper ? t.toUpper() : t);
                    if (tail)
                        inner += QStringLiteral(" ~/Documentos y");
                    const QString command = q.wrap(inner);
                    ++texts;
                    if (!GateFloor::asks(command))
                        QFAIL(qPrintable(QStringLiteral("the floor does not hold: ") + shown(command)));
                    if (asks(command)) {
                        ++asked;
                        continue;
                    }
                    ++missesByQuoting[QString::fromUtf8(q.name)];
                    ++missesByText[t];
                    if (misses.size() < 30)
                        misses << shown(command);
                }
            }
        }
        qInfo("floor property: %d texts (%lld table texts, at the start and after %lld characters, "
              "%lld quotings), %d asked",
              texts, qsizetype(all.size()), qsizetype(before.size()), qsizetype(quotings().size()), asked);
        QCOMPARE(textBefore.size(), all.size() * (before.size() + 1));
        QCOMPARE(textQuoting.size(), all.size() * quotings().size());
        if (asked == texts)
            return;
        const auto counts = [](const QMap<QString, int>& by) {
            QStringList out;
            for (auto it = by.cbegin(); it != by.cend(); ++it)
                out << QStringLiteral("%1: %2").arg(shown(it.key())).arg(it.value());
            return out.join(QStringLiteral(", "));
        };
        QFAIL(
            qPrintable(QStringLiteral("%1 of %2 texts the floor asks for are let through\n  by quoting: %3\n"
                                      "  by text: %4\nthe first:\n")
                           .arg(texts - asked)
                           .arg(texts)
                           .arg(counts(missesByQuoting), counts(missesByText)) +
                       misses.join(u'\n')));
    }

    // The exception: a table text that starts with a letter, after a letter or digit, where
    // nothing runs it, stays quiet. Each letter or digit is tried in each shape with the texts
    // taken in turn, so that it meets every text and every text every shape.
    void exceptionStaysQuiet()
    {
        static const char* const shapes[] = {"echo %1 y", "echo '%1 y'", "echo \"%1 y\"", "true # %1 y"};
        QString letters;
        for (char16_t c = 0x20; c < 0x7f; ++c) {
            if (QChar(c).isLetterOrNumber())
                letters += QChar(c);
        }
        QStringList all;
        for (const QString& t : GateFloor::texts()) {
            if (t.front().isLetter())
                all << t;
        }
        const qsizetype shapeCount = qsizetype(std::size(shapes));
        const qsizetype turns = (all.size() + shapeCount - 1) / shapeCount;
        int texts = 0, quiet = 0;
        QStringList loud;
        QSet<std::pair<QString, QChar>> textLetter;
        QSet<std::pair<QString, qsizetype>> textShape;
        for (qsizetype i = 0; i < letters.size(); ++i) {
            for (qsizetype k = 0; k < shapeCount; ++k) {
                for (qsizetype turn = 0; turn < turns; ++turn) {
                    const QString& t = all[(i + turns * k + turn) % all.size()];
                    const QChar c = letters[i];
                    textLetter.insert({t, c});
                    textShape.insert({t, k});
                    const QString command = QString::fromLatin1(shapes[k]).arg(c + t);
                    ++texts;
                    QVERIFY2(!GateFloor::asks(command), qPrintable(shown(command)));
                    if (!asks(command))
                        ++quiet;
                    else if (loud.size() < 30)
                        loud << shown(command);
                }
            }
        }
        qInfo("floor exception: %d texts after a letter or digit, %d quiet", texts, quiet);
        QCOMPARE(textLetter.size(), all.size() * letters.size());
        QCOMPARE(textShape.size(), all.size() * shapeCount);
        QVERIFY2(quiet == texts,
                 qPrintable(QStringLiteral("%1 ask:\n").arg(texts - quiet) + loud.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestGateFloor)
#include "tst_gate_floor.moc"
