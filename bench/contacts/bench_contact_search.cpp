// A name search over an address book holding one card of N MB made of quoted-printable soft line
// breaks ("a=" lines), beside a few ordinary cards. Time must grow linearly with the card: the
// last line printed is the ratio of the 4 MB search to the 1 MB one (linear: about 4).
// Run: bench_contact_search [--benchmark_repetitions=3]

#include "VdirContactStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

QByteArray softBreakCard(qsizetype bytes)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lima;Ana;;;\r\nNOTE;ENCODING=QUOTED-PRINTABLE:";
    card.reserve(bytes + 64);
    while (card.size() < bytes)
        card += "a=\r\n";
    return card + "b\r\nEND:VCARD\r\n";
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        std::abort();
}

void searchSoftBreakCard(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    QTemporaryDir root;
    const QString book = root.filePath(QStringLiteral("amigos"));
    QDir().mkpath(book);
    writeFile(book + QLatin1String("/big.vcf"), softBreakCard(qsizetype(megabytes) << 20));
    for (int i = 0; i < 20; ++i)
        writeFile(book + QStringLiteral("/%1.vcf").arg(i), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Souza;Bruno " +
                                                               QByteArray::number(i) +
                                                               ";;;\r\nEND:VCARD\r\n");
    const VdirContactStore store(root.path());
    for (auto _ : state) {
        const QList<VCardContact> found = store.contactsMatchingName(QStringLiteral("ana lima"));
        if (found.size() != 1)
            state.SkipWithError("the card was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * (qint64(megabytes) << 20));
}

class Recorder : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // A single run, or the median of repetitions (reported after them).
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0))
                continue;
            const std::string name =
                run.run_name.function_name + "/" + run.run_name.args; // "searchSoftBreakCard/4"
            const int mb = std::stoi(name.substr(name.find('/') + 1));
            m_ms[mb] = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<int, double> m_ms; // MB -> ms per search
};

} // namespace

BENCHMARK(searchSoftBreakCard)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Recorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.m_ms.count(1) && reporter.m_ms.count(4) && reporter.m_ms.at(1) > 0)
        std::printf("1 MB: %.1f ms, 4 MB: %.1f ms, ratio 4 MB / 1 MB: %.2f\n", reporter.m_ms.at(1),
                    reporter.m_ms.at(4), reporter.m_ms.at(4) / reporter.m_ms.at(1));
    benchmark::Shutdown();
    return 0;
}
