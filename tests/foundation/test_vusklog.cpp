/*
 * Exercises VuskLog on the real log file: where it lives and who may read it, how a line is laid
 * out, when the file rotates, and whether lines logged by several threads stay whole. All the
 * slots work on the one file that VuskLog::path() names, so each finds what the one before left
 * there. A slot that counts lines from a fresh file flushes, removes it and only then logs.
 * Reading goes through a helper that flushes first, so the bytes compared are those on disk.
 */
#include "VuskLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <thread>

class TestVuskLog : public QObject
{
    Q_OBJECT

    static QByteArray readLog(const QString& path)
    {
        VuskLog::flush();
        QFile f(path);
        // A log that cannot be opened reads as empty, so a missing file fails in the caller's
        // comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Replaces the file with `size` bytes of 'x' and no line feed. A line logged next continues
    // that run, which is why the rotation test looks at how the file ends.
    static void fillTo(const QString& path, qint64 size)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write(QByteArray(size, 'x')) == size);
    }

private Q_SLOTS:
    void firstLineCreatesOwnerOnlyFolders()
    {
        const QString path = VuskLog::path();
        QCOMPARE(path, VuskLog::path());
        QVERIFY(path.endsWith(QLatin1String("/Vandrelis/Vusk/logs/vusk.log")));

        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        for (const QString& dir :
             {data + QLatin1String("/Vandrelis"), data + QLatin1String("/Vandrelis/Vusk"),
              data + QLatin1String("/Vandrelis/Vusk/logs")}) {
            const auto perms = QFileInfo(dir).permissions();
            // The mask leaves the owner's bits out, so equality with an empty set means that none
            // of these four bits is set.
            QCOMPARE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                     QFile::Permissions());
        }

        VuskLog::flush();
        QFile::remove(path);
        VuskLog::log(QStringLiteral("app"), QStringLiteral("Vandrelis Vusk iniciou · log em ") + path);
        const QString text = QString::fromUtf8(readLog(path));
        // Without the multiline option the anchors span the whole text, so a second log line would
        // fail. `\S+` also needs a data folder whose path holds no white space.
        static const QRegularExpression line(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[app\\] Vandrelis Vusk iniciou · log em "
            "\\S+vusk\\.log\\n$"));
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
        // The log carries task titles and results: only the user may read it.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void messagesAreWrittenVerbatimOnOneLine_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("percent") << "rpc"
                                 << "100%d %s %n"
                                 << "[rpc] 100%d %s %n";
        QTest::newRow("empty tag") << ""
                                   << "x"
                                   << "[] x";
        // Each control character becomes two visible ones: the 6 characters here are written as 9.
        QTest::newRow("line feed escaped") << "engine"
                                           << "a\nb\r\nc"
                                           << "[engine] a\\nb\\r\\nc";
        // A message that carries its own line feed and time stamp must not pass for a second
        // entry.
        QTest::newRow("forged line") << "erro"
                                     << "ok\n2026-01-01 00:00:00.000 [app] fake"
                                     << "[erro] ok\\n2026-01-01 00:00:00.000 [app] fake";
    }

    void messagesAreWrittenVerbatimOnOneLine()
    {
        QFETCH(QString, tag);
        QFETCH(QString, message);
        QFETCH(QString, written);
        const QString path = VuskLog::path();
        VuskLog::flush();
        QFile::remove(path);
        VuskLog::log(tag, message);
        const QString text = QString::fromUtf8(readLog(path));
        QCOMPARE(text.count(QLatin1Char('\n')), 1);
        // The time stamp takes 23 characters (10 for the date, a space, 12 for the time) and a
        // space follows, so position 24 is the opening bracket of the tag.
        QCOMPARE(text.mid(24), written + QLatin1Char('\n'));
    }

    void rotatesOnlyPastTheLimit()
    {
        const QString path = VuskLog::path();
        const QString older = path + QLatin1String(".1");

        // A file of exactly the limit must still take a line. No older file may exist before this
        // slot, since nothing here removes one.
        fillTo(path, VuskLog::kRotateBytes);
        VuskLog::log(QStringLiteral("t"), QStringLiteral("at limit"));
        QVERIFY(readLog(path).endsWith("[t] at limit\n"));
        QVERIFY(!QFile::exists(older));
        QVERIFY(QFileInfo(path).size() > VuskLog::kRotateBytes);

        // The file is now one line past the limit: the next line rotates it.
        VuskLog::log(QStringLiteral("t"), QStringLiteral("after"));
        QVERIFY(readLog(path).endsWith("[t] after\n"));
        QCOMPARE(readLog(path).count('\n'), 1);
        QVERIFY(readLog(older).endsWith("[t] at limit\n"));

        // A second rotation replaces the older generation.
        fillTo(path, VuskLog::kRotateBytes + 1);
        VuskLog::log(QStringLiteral("t"), QStringLiteral("third"));
        VuskLog::flush();
        // The size tells the generations apart: the first one was the limit plus a line of 37
        // bytes, this one is the limit plus 1.
        QCOMPARE(QFileInfo(older).size(), VuskLog::kRotateBytes + 1);
        QCOMPARE(readLog(path).count('\n'), 1);
        // entryList sorts by name by default, so the order is fixed, and any other file in the
        // folder fails the comparison.
        const QStringList files = QDir(QFileInfo(path).path()).entryList(QDir::Files);
        QCOMPARE(files, QStringList({QStringLiteral("vusk.log"), QStringLiteral("vusk.log.1")}));
    }

    void linesFromManyThreadsAreWholeLines()
    {
        const QString path = VuskLog::path();
        VuskLog::flush();
        QFile::remove(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i)
                    VuskLog::log(QStringLiteral("t%1").arg(t), QStringLiteral("line %1").arg(i));
            });
        // Joining comes before reading, so the flush in readLog follows every log call.
        for (auto& th : threads)
            th.join();
        const QList<QByteArray> lines = readLog(path).split('\n');
        // 4 threads of 200 lines give 800 line feeds, and split adds the empty piece after the
        // last. The rotation limit must stay above these lines, about 30 KB, or some would move to
        // the older file.
        QCOMPARE(lines.size(), 801);
        static const QRegularExpression shape(QStringLiteral("^\\S+ \\S+ \\[t\\d\\] line \\d+$"));
        for (int i = 0; i < 800; ++i)
            QVERIFY(shape.match(QString::fromUtf8(lines[i])).hasMatch());
    }
};

QTEST_GUILESS_MAIN(TestVuskLog)
#include "test_vusklog.moc"
