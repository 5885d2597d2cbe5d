// Real code written through a quoted here-document is data: the gate asks for it only where the
// window holds one of the command table's texts (in any spelling the gate reads them in). The windows are taken from files every machine
// that runs the tests has: the project's own tree and, where present, Python's standard library,
// the C headers and the shell scripts among the system's programs. A fixed seed picks a few
// hundred windows of 8 to 25 lines; each is written the ways an agent writes a file (cat, tee,
// python3 - for Python).

#include "ApprovalGate.h"
#include "GateFloor.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

struct Language
{
    const char* name;
    QStringList files;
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

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString home = m_root.filePath(QStringLiteral("casa"));
        m_places = ApprovalGate::Places{home + QStringLiteral("/.config/Vandrelis/Vusk.conf"),
                                        home + QStringLiteral("/.local/share/Vandrelis/Vusk"),
                                        home,
                                        {}};
    }

    void windowsOfRealCode()
    {
        const QString tree = QDir::cleanPath(QStringLiteral(VUSK_TEST_SOURCE_DIR "/../.."));
        QStringList python = filesUnder(tree, {QStringLiteral(".py")});
        for (const QString& lib :
             QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("python3*")}, QDir::Dirs, QDir::Name))
            python += filesUnder(QStringLiteral("/usr/lib/") + lib, {QStringLiteral(".py")}, false);
        QList<Language> languages{
            {"Python", python},
            {"C and C++", filesUnder(tree, {QStringLiteral(".cpp"), QStringLiteral(".h")}) +
                              filesUnder(QStringLiteral("/usr/include"), {QStringLiteral(".h")}, false)},
            {"shell", filesUnder(tree, {QStringLiteral(".sh")}) + shScripts()},
            {"JavaScript and QML", filesUnder(tree, {QStringLiteral(".js"), QStringLiteral(".qml")})},
            {"CMake", filesUnder(tree, {QStringLiteral(".cmake"), QStringLiteral("CMakeLists.txt")})},
        };
        constexpr int kWindows = 100; // for each language
        std::mt19937_64 rng(59);
        const auto below = [&](qsizetype n) { return qsizetype(rng() % quint64(n)); };
        QElapsedTimer clock;
        clock.start();
        QStringList figures, failures;
        int failing = 0;
        for (const Language& language : std::as_const(languages)) {
            if (language.files.isEmpty()) {
                figures << QStringLiteral("  %1: no files").arg(QLatin1String(language.name));
                continue;
            }
            const bool isPython = QLatin1String(language.name) == QLatin1String("Python");
            int asked = 0, holding = 0, written = 0;
            for (int tries = 0; written < kWindows && tries < 20 * kWindows; ++tries) {
                const QString path = language.files[below(language.files.size())];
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
                ++written;
                const QJsonObject input{{QStringLiteral("command"), command}};
                const ApprovalGate::Verdict verdict = ApprovalGate::verdict(QStringLiteral("Bash"), input, m_places);
                const bool asks = verdict.ask;
                // A table text as written, or as the gate reads one in every spelling ("\"delete\"
                // remove" holds "delete "): a call that asks neither for the settings nor for a
                // limit asks for a command text it holds.
                const bool holds = GateFloor::asks(command) || (asks && !verdict.touchesSettings);
                asked += asks ? 1 : 0;
                holding += asks && holds ? 1 : 0;
                if (!asks || holds)
                    continue;
                ++failing;
                if (failures.size() < 5)
                    failures << QStringLiteral("%1, lines %2-%3 (%4):\n%5\n    why: %6")
                                    .arg(path)
                                    .arg(from + 1)
                                    .arg(from + length)
                                    .arg(QLatin1String(language.name), command,
                                         ApprovalGate::examine(QStringLiteral("Bash"), input, m_places)
                                             .reasons.join(QStringLiteral("; ")));
            }
            figures
                << QStringLiteral(
                       "  %1: %2 of %3 windows asked, %4 of them for a table text they hold (from %5 files)")
                       .arg(QLatin1String(language.name))
                       .arg(asked)
                       .arg(written)
                       .arg(holding)
                       .arg(language.files.size());
        }
        qInfo().noquote() << QStringLiteral("windows of real code written through a here-document, %1 s:\n")
                                     .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1) +
                                 figures.join(u'\n');
        QVERIFY2(
            failing == 0,
            qPrintable(QStringLiteral("%1 windows asked without a table text; the first:\n").arg(failing) +
                       failures.join(QStringLiteral("\n\n"))));
    }
};

QTEST_GUILESS_MAIN(TestGateCodeWindows)
#include "tst_gate_code_windows.moc"
