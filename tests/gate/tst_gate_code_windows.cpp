// Real code written through a quoted here-document is data: the gate asks for it only where the
// window holds one of the command table's texts (in any spelling the gate reads them in). The windows are taken from files every machine
// that runs the tests has: the project's own tree and, where present, Python's standard library,
// the C headers and the shell scripts among the system's programs. A fixed seed picks a few
// hundred windows of 8 to 25 lines; each is written the ways an agent writes a file (cat, tee,
// python3 - for Python).

#include "ApprovalGate.h"
#include "GateFloor.h"
#include "ShardedTest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <random>

namespace {

// The languages the windows are taken from, one row each.
const char* const kLanguages[] = {"Python", "C and C++", "shell", "JavaScript and QML", "CMake"};

// A window written to a file, and where it was taken from.
struct Window
{
    QString command;
    QString origin;
};

// The files under `root` whose names end in one of `suffixes`, in a fixed order; the build
// folders and git's own are left out.
QStringList filesUnder(const QString& root, const QStringList& suffixes, bool recursive = true)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (relative.startsWith(QLatin1String("/build")) || relative.contains(QLatin1String("/.git/")) ||
            relative.startsWith(QLatin1String("/.git")))
            continue;
        for (const QString& s : suffixes) {
            if (path.endsWith(s)) {
                out << path;
                break;
            }
        }
    }
    out.sort();
    return out;
}

// The programs under /usr/bin that are scripts for sh.
QStringList shScripts()
{
    QStringList out;
    const QDir bin(QStringLiteral("/usr/bin"));
    for (const QFileInfo& f : bin.entryInfoList(QDir::Files, QDir::Name)) {
        if (f.isSymLink())
            continue;
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly) && file.read(10) == "#!/bin/sh\n")
            out << f.filePath();
    }
    return out;
}

QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(1 << 20);
    if (bytes.contains('\0'))
        return {};
    QString text = QString::fromUtf8(bytes);
    text.remove(u'\r');
    return text.split(u'\n');
}

} // namespace

class TestGateCodeWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    ApprovalGate::Places m_places;
    // Picked once for every row, in one sequence of the seed: each language's files and windows.
    QHash<QString, qsizetype> m_files;
    QHash<QString, QList<Window>> m_windows;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString home = m_root.filePath(QStringLiteral("casa"));
        m_places = ApprovalGate::Places{home + QStringLiteral("/.config/Vandrelis/Vusk.conf"),
                                        home + QStringLiteral("/.local/share/Vandrelis/Vusk"),
                                        home,
                                        {}};

        const QString tree = QDir::cleanPath(QStringLiteral(VUSK_TEST_SOURCE_DIR "/../.."));
        QStringList python = filesUnder(tree, {QStringLiteral(".py")});
        for (const QString& lib :
             QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("python3*")}, QDir::Dirs, QDir::Name))
            python += filesUnder(QStringLiteral("/usr/lib/") + lib, {QStringLiteral(".py")}, false);
        const QStringList files[] = {
            python,
            filesUnder(tree, {QStringLiteral(".cpp"), QStringLiteral(".h")}) +
                filesUnder(QStringLiteral("/usr/include"), {QStringLiteral(".h")}, false),
            filesUnder(tree, {QStringLiteral(".sh")}) + shScripts(),
            filesUnder(tree, {QStringLiteral(".js"), QStringLiteral(".qml")}),
            filesUnder(tree, {QStringLiteral(".cmake"), QStringLiteral("CMakeLists.txt")}),
        };
        static_assert(std::size(files) == std::size(kLanguages));
        constexpr int kWindows = 100; // for each language
        std::mt19937_64 rng(59);
        const auto below = [&](qsizetype n) { return qsizetype(rng() % quint64(n)); };
        for (size_t l = 0; l < std::size(kLanguages); ++l) {
            const QString name = QLatin1String(kLanguages[l]);
            const QStringList& paths = files[l];
            m_files.insert(name, paths.size());
            QList<Window>& windows = m_windows[name];
            if (paths.isEmpty())
                continue;
            const bool isPython = name == QLatin1String("Python");
            for (int tries = 0; windows.size() < kWindows && tries < 20 * kWindows; ++tries) {
                const QString path = paths[below(paths.size())];
                const QStringList lines = linesOf(path);
                const qsizetype length = 8 + below(18);
                if (lines.size() < length)
                    continue;
                const qsizetype from = below(lines.size() - length + 1);
                const QString window = lines.mid(from, length).join(u'\n');
                // A delimiter the window does not hold.
                QString delimiter = QStringLiteral("EOF");
                for (int n = 1; window.contains(delimiter); ++n)
                    delimiter = QStringLiteral("EOF_%1").arg(n);
                const QString file = QFileInfo(path).fileName();
                const QString quoted = u'\'' + delimiter + u'\'';
                QString command;
                const qsizetype written = windows.size();
                switch (isPython ? written % 4 : written % 3) {
                case 0:
                    command = QStringLiteral("cat > %1 <<%2\n").arg(file, quoted);
                    break;
                case 1:
                    command = QStringLiteral("cat <<%2 > %1\n").arg(file, quoted);
                    break;
                case 2:
                    command = QStringLiteral("tee %1 >/dev/null <<%2\n").arg(file, quoted);
                    break;
                default:
                    command = QStringLiteral("python3 - <<%1\n").arg(quoted);
                }
                command += window + u'\n' + delimiter;
                windows.append({command, QStringLiteral("%1, lines %2-%3").arg(path).arg(from + 1).arg(from + length)});
            }
        }
    }

    void windowsOfRealCode_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* name : kLanguages)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void windowsOfRealCode()
    {
        QFETCH(QString, language);
        if (m_files.value(language) == 0) {
            qInfo().noquote() << QStringLiteral("%1: no files").arg(language);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        QStringList failures;
        int asked = 0, holding = 0, failing = 0;
        const QList<Window>& windows = m_windows[language];
        for (const Window& window : windows) {
            const QJsonObject input{{QStringLiteral("command"), window.command}};
            const ApprovalGate::Verdict verdict = ApprovalGate::verdict(QStringLiteral("Bash"), input, m_places);
            const bool asks = verdict.ask;
            // A table text as written, or as the gate reads one in every spelling ("\"delete\"
            // remove" holds "delete "): a call that asks neither for the settings nor for a
            // limit asks for a command text it holds.
            const bool holds = GateFloor::asks(window.command) || (asks && !verdict.touchesSettings);
            asked += asks ? 1 : 0;
            holding += asks && holds ? 1 : 0;
            if (!asks || holds)
                continue;
            ++failing;
            if (failures.size() < 5)
                failures << QStringLiteral("%1 (%2):\n%3\n    why: %4")
                                .arg(window.origin, language, window.command,
                                     ApprovalGate::examine(QStringLiteral("Bash"), input, m_places)
                                         .reasons.join(QStringLiteral("; ")));
        }
        qInfo().noquote() << QStringLiteral(
                                 "%1: %2 of %3 windows asked, %4 of them for a table text they hold (from %5 "
                                 "files), %6 s")
                                 .arg(language)
                                 .arg(asked)
                                 .arg(windows.size())
                                 .arg(holding)
                                 .arg(m_files.value(language))
                                 .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1);
        QVERIFY2(
            failing == 0,
            qPrintable(QStringLiteral("%1 windows asked without a table text; the first:\n").arg(failing) +
                       failures.join(QStringLiteral("\n\n"))));
    }
};

VUSK_SHARDED_TEST_MAIN(TestGateCodeWindows)
#include "tst_gate_code_windows.moc"
