/*
 * Tests bounded reads of paths that may hold something other than a plain file. The data tables
 * name a kind of file system entry, plant() creates it in the temporary folder and returns its
 * path, and the test hands that path to RegularFile::read or RegularFile::readPrivate with a bound
 * of 16 bytes. The result is then compared with the expected bytes or with part of the error
 * message. cleanup() empties the folder between rows, because rows reuse the same entry names.
 */
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Files that other programs may have put in place are read only when they are regular files of
// bounded size; anything else fails at once, without blocking.
class TestRegularFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    // The kind serves both as the selector and as the file name, so it must match a branch below
    // letter for letter. A kind that matches none, such as "missing", creates nothing and yields a
    // path where no entry exists.
    QString plant(const QString& kind)
    {
        const QString path = m_tmp.filePath(kind);
        // The POSIX calls below take bytes in the file system's encoding, not a QString.
        const QByteArray native = QFile::encodeName(path);
        // The QFile is local to the lambda, so its destructor flushes and closes the file before
        // the mode or owner changes and before the path is returned.
        auto write = [&](const QByteArray& data) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(data);
        };
        // These three kinds share the same ten bytes, well under the bound, so only owner or mode
        // can make their outcomes differ.
        if (kind == QLatin1String("regular") || kind == QLatin1String("other owner") ||
            kind == QLatin1String("group-writable"))
            write("0123456789");
        else if (kind == QLatin1String("exactly the bound"))
            write(QByteArray(16, 'x'));
        else if (kind == QLatin1String("oversized"))
            write(QByteArray(17, 'x'));
        else if (kind == QLatin1String("FIFO"))
            ::mkfifo(native.constData(), 0600);
        else if (kind == QLatin1String("link to a FIFO"))
            ::mkfifo(QFile::encodeName(m_tmp.filePath(QStringLiteral("fifo-target"))).constData(), 0600),
                QFile::link(m_tmp.filePath(QStringLiteral("fifo-target")), path);
        else if (kind == QLatin1String("link to the zero device"))
            QFile::link(QStringLiteral("/dev/zero"), path);
        else if (kind == QLatin1String("link to a regular file"))
            QFile::link(plant(QStringLiteral("regular")), path);
        else if (kind == QLatin1String("folder"))
            QDir().mkpath(path);
        // Giving a file to another user needs root, which is why readPrivate() skips this row
        // otherwise.
        if (kind == QLatin1String("other owner"))
            ::chown(native.constData(), 12345, 12345);
        // An explicit chmod is not narrowed by the umask, as a creation mode would be. 0620 lets
        // the owner read and write and the group write.
        if (kind == QLatin1String("group-writable"))
            ::chmod(native.constData(), 0620);
        return path;
    }

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("followLinks");
        QTest::addColumn<QByteArray>("expected"); // empty: fails
        // Matched as a substring. An empty string is contained in any message, so such rows leave
        // the wording unchecked.
        QTest::addColumn<QString>("error");
        QTest::newRow("regular") << "regular" << true << QByteArray("0123456789") << "";
        // The bound is inclusive: 16 bytes are read whole, while the 17 of the next row are
        // refused rather than cut to 16.
        QTest::newRow("exactly the bound") << "exactly the bound" << true << QByteArray(16, 'x') << "";
        QTest::newRow("oversized") << "oversized" << true << QByteArray() << "arquivo maior que 16 bytes";
        QTest::newRow("FIFO") << "FIFO" << true << QByteArray() << "não é um arquivo comum";
        QTest::newRow("link to a FIFO")
            << "link to a FIFO" << true << QByteArray() << "não é um arquivo comum";
        QTest::newRow("link to the zero device")
            << "link to the zero device" << true << QByteArray() << "não é um arquivo comum";
        QTest::newRow("folder") << "folder" << true << QByteArray() << "não é um arquivo comum";
        QTest::newRow("link followed") << "link to a regular file" << true << QByteArray("0123456789") << "";
        // Same entry as the row above; only followLinks differs, so the refusal comes from the
        // link itself and not from its target.
        QTest::newRow("link not followed")
            << "link to a regular file" << false << QByteArray() << "é um link simbólico";
        QTest::newRow("missing") << "missing" << true << QByteArray() << "";
    }

    void read()
    {
        QFETCH(QString, kind);
        QFETCH(bool, followLinks);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);
        const RegularFile::ReadResult r = RegularFile::read(plant(kind), 16, followLinks);
        // Checked for failures of other kinds too: a FIFO, a folder or an oversized file must not
        // be reported as missing.
        QCOMPARE(r.missing, kind == QLatin1String("missing"));
        if (!expected.isEmpty()) {
            QVERIFY2(r.data, qPrintable(r.error));
            QCOMPARE(*r.data, expected);
            return;
        }
        QVERIFY(!r.data);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }

    void readPrivate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // empty: read
        QTest::newRow("own") << "regular"
                             << "";
        QTest::newRow("another user's") << "other owner"
                                        << "pertence a outro usuário (uid 12345)";
        QTest::newRow("writable by the group") << "group-writable"
                                               << "outros usuários podem alterá-lo (modo 0620)";
        // readPrivate is given no followLinks argument, and the link is refused even though its
        // target is the same file that the "own" row reads.
        QTest::newRow("link to an own file") << "link to a regular file"
                                             << "é um link simbólico";
    }

    void readPrivate()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        // The skip comes before plant(), so without root no file is made whose owner could not be
        // changed.
        if (kind == QLatin1String("other owner") && ::geteuid() != 0)
            QSKIP("simulating another user's file needs chown (root)");
        const RegularFile::ReadResult r = RegularFile::readPrivate(plant(kind), 16);
        QCOMPARE(bool(r.data), error.isEmpty());
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }

    // Qt Test calls this after each data row. removeRecursively deletes the folder itself as well,
    // so it has to be made again before the next plant().
    void cleanup()
    {
        QDir(m_tmp.path()).removeRecursively();
        QDir().mkpath(m_tmp.path());
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "test_regular_file.moc"
