// The main of a test whose cases are parted among several runs: with VUSK_TEST_SHARD=k/n in the
// environment it runs the k-th of n parts, without it (or with it empty) every case, as
// QTEST_GUILESS_MAIN does.
// vusk_add_test(... SHARDS n) registers the n runs. The parts are taken from the test object
// itself, so a function added later always lands in one of them:
//  - every test function (private slot without arguments, but initTestCase, cleanupTestCase,
//    init, cleanup and the _data functions) is a case;
//  - a data function's rows are cases of their own, unless its table is large (its rows are
//    cheap then, and each row named on the command line builds the whole table again) or a tag
//    would not name its row alone;
//  - the cases take turns: the i-th goes to part i mod n, first the functions run whole (the
//    long single cases are mostly among them, and so they spread), then the rows.
// Other arguments (-o, -v2 and the like) go on to every part.
#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QMetaMethod>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <optional>

namespace ShardedTest {

// Above this many rows a table is run as one case.
inline constexpr qsizetype kMaxRowsApart = 100;

// "k/n" with 1 <= k <= n, as {k - 1, n}.
inline std::optional<std::pair<int, int>> parseShard(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('/');
    if (parts.size() != 2)
        return std::nullopt;
    bool kOk = false, nOk = false;
    const int k = parts[0].toInt(&kOk);
    const int n = parts[1].toInt(&nOk);
    if (!kOk || !nOk || n < 1 || k < 1 || k > n)
        return std::nullopt;
    return std::pair{k - 1, n};
}

// The test functions Qt Test runs when none is named, in its order.
inline QStringList testFunctions(const QMetaObject& meta)
{
    static const QSet<QByteArray> special{"initTestCase", "initTestCase_data", "cleanupTestCase",
                                          "init", "cleanup"};
    QStringList out;
    for (int i = 0; i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.access() != QMetaMethod::Private || m.methodType() != QMetaMethod::Slot ||
            m.parameterCount() != 0 || m.returnType() != QMetaType::Void)
            continue;
        const QByteArray name = m.name();
        if (special.contains(name) || name.endsWith("_data"))
            continue;
        out << QString::fromUtf8(name);
    }
    return out;
}

// The rows of each data function, as this executable lists them with -datatags (a run of its own,
// without the shard, since Qt Test ends the process once it has listed them). A function whose
// rows cannot each be named on the command line is left out: it runs whole.
inline std::optional<QHash<QString, QStringList>> rowsOf(const QMetaObject& meta, const QStringList& functions)
{
    // Rows of a global table would be listed as pairs of tags: such a test runs by functions.
    if (meta.indexOfMethod("initTestCase_data()") >= 0)
        return QHash<QString, QStringList>();
    QProcess lister;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VUSK_TEST_SHARD"));
    lister.setProcessEnvironment(env);
    lister.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lister.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-datatags")});
    if (!lister.waitForFinished(-1) || lister.exitStatus() != QProcess::NormalExit || lister.exitCode() != 0) {
        std::fprintf(stderr, "ShardedTest: listing the rows with -datatags failed: %s\n",
                     qPrintable(lister.errorString()));
        return std::nullopt;
    }
    // Each line is "<class> <function> <tag>" ("<class> <function>" for a function without rows).
    // A tag that holds a line break continues on lines that name no function of the class.
    const QSet<QString> known(functions.cbegin(), functions.cend());
    const QString prefix = QString::fromUtf8(meta.className()) + u' ';
    QHash<QString, QStringList> rows;
    QHash<QString, QSet<QString>> seen;
    QSet<QString> whole;
    QString last;
    QByteArray output = lister.readAllStandardOutput();
    if (output.endsWith('\n'))
        output.chop(1);
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype space = line.indexOf(u' ', prefix.size());
        const QString function = line.mid(prefix.size(), space < 0 ? -1 : space - prefix.size());
        if (!line.startsWith(prefix) || !known.contains(function)) {
            if (!last.isEmpty())
                whole.insert(last);
            continue;
        }
        last = function;
        if (space < 0)
            continue;
        const QString tag = line.mid(space + 1);
        // An empty tag names every row; one that starts with a colon reads as a class separator.
        QSet<QString>& tags = seen[function];
        if (tag.isEmpty() || tag.startsWith(u':') || tags.contains(tag))
            whole.insert(function);
        tags.insert(tag);
        rows[function] << tag;
    }
    for (const QString& function : std::as_const(whole))
        rows.remove(function);
    return rows;
}

// The cases in Qt Test's command-line form, the functions run whole ("function") before the rows
// ("function:tag").
inline std::optional<QStringList> cases(const QMetaObject& meta)
{
    const QStringList functions = testFunctions(meta);
    const auto rows = rowsOf(meta, functions);
    if (!rows)
        return std::nullopt;
    QStringList whole, apart;
    for (const QString& function : functions) {
        const QStringList tags = rows->value(function);
        if (tags.isEmpty() || tags.size() > kMaxRowsApart) {
            whole << function;
            continue;
        }
        for (const QString& tag : tags)
            apart << function + u':' + tag;
    }
    return whole + apart;
}

inline int exec(QObject* test, int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("VUSK_TEST_SHARD"))
        return QTest::qExec(test, argc, argv);
    const QByteArray text = qgetenv("VUSK_TEST_SHARD");
    const auto shard = parseShard(text);
    if (!shard) {
        std::fprintf(stderr, "ShardedTest: VUSK_TEST_SHARD must be k/n with 1 <= k <= n, not \"%s\"\n",
                     text.constData());
        return 2;
    }
    const auto all = cases(*test->metaObject());
    if (!all)
        return 2;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const qsizetype before = arguments.size();
    for (qsizetype i = shard->first; i < all->size(); i += shard->second)
        arguments << all->at(i);
    // Without names Qt Test would run every case.
    if (arguments.size() == before) {
        std::printf("Part %s of %s holds no case (%lld in all)\n", text.constData(),
                    test->metaObject()->className(), static_cast<long long>(all->size()));
        return 0;
    }
    return QTest::qExec(test, arguments);
}

} // namespace ShardedTest

// As QTEST_GUILESS_MAIN, in parts.
#define VUSK_SHARDED_TEST_MAIN(TestObject)                                                      \
    int main(int argc, char* argv[])                                                             \
    {                                                                                            \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                      \
        QCoreApplication app(argc, argv);                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                 \
        TestObject tc;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                               \
        return ShardedTest::exec(&tc, argc, argv);                                               \
    }
