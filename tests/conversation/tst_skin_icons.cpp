// Icon files that desktop entries name are read only when they are safe to draw on the GUI thread.
#include "SkinWorkspace.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// One temporary folder serves the whole run. initTestCase fills it with a file for each kind of
// input, iconFiles_data pairs a name with whether an icon is expected, and iconFiles passes the
// full path to iconFromFile and compares that with the result being non-null. A new row needs its
// file made in initTestCase, unless absence is the case under test.
class TestSkinIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a small picture") << "small.png" << true;
        QTest::newRow("a picture of 1024 square") << "edge.png" << true;
        QTest::newRow("a picture over 1024 wide") << "wide.png" << false;
        QTest::newRow("an svg") << "logo.svg" << true;
        QTest::newRow("a fifo") << "fifo.png" << false;
        QTest::newRow("a folder") << "folder.png" << false;
        QTest::newRow("missing") << "missing.png" << false;
        QTest::newRow("over the byte bound") << "huge.png" << false;
        QTest::newRow("not a picture") << "text.png" << false;
    }
    void iconFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        QCOMPARE(!XdgSkinWorkspace::iconFromFile(m_dir.filePath(name)).isNull(), shown);
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage small(32, 32, QImage::Format_ARGB32);
        small.fill(Qt::red);
        QVERIFY(small.save(m_dir.filePath(QStringLiteral("small.png"))));
        // Both sides sit exactly on 1024, so this row pins the bound as inclusive.
        QImage edge(1024, 1024, QImage::Format_RGB32);
        edge.fill(Qt::blue);
        QVERIFY(edge.save(m_dir.filePath(QStringLiteral("edge.png"))));
        // Only the width, 1100, is past 1024; the height of 8 is far below it.
        QImage wide(1100, 8, QImage::Format_RGB32);
        wide.fill(Qt::green);
        QVERIFY(wide.save(m_dir.filePath(QStringLiteral("wide.png"))));
        write(QStringLiteral("logo.svg"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
              "height=\"16\"/></svg>");
        // Opening a fifo to read normally blocks until a writer appears, and this one has none, so
        // a plain open would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo.png"))).constData(), 0600), 0);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
        // 5 << 20 is 5 × 1,048,576 = 5,242,880 bytes.
        write(QStringLiteral("huge.png"), QByteArray(5 << 20, 'x'));
        write(QStringLiteral("text.png"), "não é uma imagem");
    }

private:
    void write(const QString& name, const QByteArray& data)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
    }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestSkinIcons)
#include "tst_skin_icons.moc"
