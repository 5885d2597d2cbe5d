// What the approval gate costs on a held call: the verdict alone (every call pays it) and the
// whole reading (reasons, box, size) for values made to hide what runs. Run:
// bench_approval_gate [--benchmark_repetitions=5]

#include "ApprovalGate.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

QJsonObject command(const QString& text)
{
    return QJsonObject{{"command", text}};
}

QString manyLines(int lines, bool everyLineAsks)
{
    QString out;
    for (int i = 0; i < lines; ++i)
        out += everyLineAsks ? QStringLiteral("rm -rf /tmp/x%1\n").arg(i)
                             : QStringLiteral("echo linha %1\n").arg(i);
    return out + QStringLiteral("git push \\\n --force");
}

// Lines that each remove a folder of another name ("rm -rf ~/pastas/bcd"), none alike, up to `size`.
QString everyLineAnotherPath(qsizetype size)
{
    QString out;
    for (int i = 0; out.size() < size; ++i) {
        QString name;
        for (int n = i; n > 0 || name.isEmpty(); n /= 26)
            name += QChar(u'a' + n % 26);
        out += QStringLiteral("rm -rf ~/pastas/") + name + u'\n';
    }
    return out;
}

const QList<std::pair<const char*, QJsonObject>>& inputs()
{
    static const QList<std::pair<const char*, QJsonObject>> list{
        {"short", command(QStringLiteral("sudo rm -rf /tmp/velho"))},
        {"middle of 120,000 characters", command(QStringLiteral("echo ") + QString(60000, u'A') +
                                                 QStringLiteral(" ; rm -rf ~/x ; ") + QString(60000, u'B'))},
        {"10,000 lines, a match over the last two", command(manyLines(10000, false))},
        {"10,000 lines that all ask", command(manyLines(10000, true))},
        {"1,000,000 characters of no-break spaces",
         command(QStringLiteral("echo") + QString(1000000, QChar(0xA0)) + QStringLiteral("; sudo x"))},
        {"5 MB, every line asks with another path", command(everyLineAnotherPath(5'000'000))},
    };
    return list;
}

void verdict(benchmark::State& state)
{
    const auto& [name, input] = inputs()[state.range(0)];
    state.SetLabel(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(ApprovalGate::verdict(QStringLiteral("Bash"), input));
}

void examine(benchmark::State& state)
{
    const auto& [name, input] = inputs()[state.range(0)];
    state.SetLabel(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(ApprovalGate::examine(QStringLiteral("Bash"), input));
}

BENCHMARK(verdict)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(examine)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
