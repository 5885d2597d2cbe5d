// Events per second through the engine's line assembler, beside a plain QJsonDocument parse of
// the same lines. Run: bench_line_assembler [--benchmark_repetitions=5]. The last line printed is
// the ratio of the two (goal: at most 1.3).

#include "NDJSONAssembler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

// Compact JSON escapes line breaks inside strings, so the newline added here is the only raw one
// and marks the end of the event.
QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject textBlock(const QString& text)
{
    return {{"type", "text"}, {"text", text}};
}

// A turn as an engine writes it: mostly small streamed deltas, some assistant messages with tool
// calls, permission requests, tool results (a few with a screenshot) and the closing result.
struct Stream
{
    // Holds the same events as `lines`, but joined and with their newlines. Both forms must be
    // filled together, or the two benchmarks would measure different work.
    QByteArray bytes;
    QList<QByteArray> lines;
    int events = 0;

    // Builds 2561 events: the init line, then 40 turns of 64 (60 deltas and four larger messages).
    Stream()
    {
        // A fixed seed gives the same delta lengths on each run, so timings from separate runs
        // stay comparable.
        QRandomGenerator random(42);
        const QString words =
            QString::fromUtf8("Vou abrir a planilha de gastos e conferir os totais de março. ");
        // At 49152 bytes, this payload alone fills twelve 4096-byte reads, so its line reaches the
        // assembler in many pieces.
        const QByteArray png = QByteArray(48 * 1024, 'A');
        auto add = [this](const QJsonObject& object) {
            const QByteArray l = line(object);
            bytes += l;
            // Drops the newline, so the plain parse gets bare JSON with its line ends already
            // found.
            lines << l.chopped(1);
            ++events;
        };
        add({{"type", "system"},
             {"subtype", "init"},
             {"tools",
              QJsonArray{"Bash", "Read", "Write", "mcp__qx-vusk__vusk_apps", "mcp__qx-vusk__vusk_schedule"}},
             {"model", "engine-model"}});
        for (int turn = 0; turn < 40; ++turn) {
            for (int d = 0; d < 60; ++d) {
                // `bounded(20)` yields 0 to 19, so each delta carries 4 to 23 characters.
                add({{"type", "stream_event"},
                     {"event",
                      QJsonObject{{"type", "content_block_delta"},
                                  {"delta", QJsonObject{{"type", "text_delta"},
                                                        {"text", words.left(4 + random.bounded(20))}}}}}});
            }
            // Kept in a variable because the permission request below repeats its input.
            const QJsonObject toolUse{
                {"type", "tool_use"},
                {"id", "toolu_01"},
                {"name", "mcp__qx-vusk__vusk_apps"},
                {"input", QJsonObject{{"op", "activate"}, {"name", "LibreOffice Calc"}}}};
            add({{"type", "assistant"},
                 {"message",
                  QJsonObject{{"role", "assistant"}, {"content", QJsonArray{textBlock(words), toolUse}}}}});
            add({{"type", "control_request"},
                 {"request_id", "req-" + QString::number(turn)},
                 {"request", QJsonObject{{"subtype", "can_use_tool"},
                                         {"tool_name", "mcp__qx-vusk__vusk_apps"},
                                         {"tool_use_id", "toolu_01"},
                                         {"input", toolUse["input"]}}}});
            QJsonArray content{QJsonObject{{"type", "text"}, {"text", words.repeated(8)}}};
            // True for turns 0, 8, 16, 24 and 32, so five of the 40 results carry the image.
            if (turn % 8 == 0) {
                content.append(QJsonObject{
                    {"type", "image"},
                    {"source", QJsonObject{{"type", "base64"}, {"data", QString::fromLatin1(png)}}}});
            }
            add({{"type", "user"},
                 {"message", QJsonObject{{"role", "user"},
                                         {"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                            {"tool_use_id", "toolu_01"},
                                                                            {"is_error", false},
                                                                            {"content", content}}}}}}});
            add({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"duration_ms", 1234}});
        }
    }
};

// Built on the first call and shared afterwards. `main` makes that call before the benchmarks run,
// which keeps the building out of the timings.
const Stream& stream()
{
    static const Stream s;
    return s;
}

// Pipe reads hand over at most this much at a time.
constexpr qsizetype kChunk = 4096;

void BM_Assembler(benchmark::State& state)
{
    const QByteArray& bytes = stream().bytes;
    for (auto _ : state) {
        // A new assembler for each pass, so no state carries over from the pass before.
        NDJSONAssembler assembler;
        qsizetype events = 0;
        // The last read may be short: 10000 bytes would go in as 4096, 4096 and 1808. The views
        // point into `bytes` without copying it.
        for (qsizetype at = 0; at < bytes.size(); at += kChunk)
            events += assembler.feed(QByteArrayView(bytes.constData() + at, qMin(kChunk, bytes.size() - at)))
                          .size();
        benchmark::DoNotOptimize(events);
    }
    // Counting events as items makes the reported item rate events per second.
    state.SetItemsProcessed(state.iterations() * stream().events);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The baseline for the ratio: it pays for parsing and collecting objects, but not for cutting
// reads into lines.
void BM_PlainParse(benchmark::State& state)
{
    const QList<QByteArray>& lines = stream().lines;
    for (auto _ : state) {
        // The same result as the assembler's: the list of objects.
        QList<QJsonObject> events;
        for (const QByteArray& l : lines) {
            const QJsonDocument doc = QJsonDocument::fromJson(l);
            // A line that fails to parse gives a null document, which is skipped here.
            if (doc.isObject())
                events.append(doc.object());
        }
        benchmark::DoNotOptimize(events.size());
    }
    state.SetItemsProcessed(state.iterations() * stream().events);
    // Uses the joined size, newlines included, so both byte rates rest on the same total.
    state.SetBytesProcessed(state.iterations() * stream().bytes.size());
}

// Both benchmarks need the same time unit, since the reporter divides their adjusted times
// directly.
BENCHMARK(BM_Assembler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the assembler's time over the plain parse's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the single runs are reported before their aggregates, so the mean
            // overwrites them. Median and deviation rows are left out, as they would replace it.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                m_time[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The keys must match the benchmark function names. A benchmark that was filtered out
        // reads as 0, and the check below then omits the ratio.
        const double assembler = m_time["BM_Assembler"];
        const double plain = m_time["BM_PlainParse"];
        if (assembler > 0 && plain > 0)
            std::printf("assembler / plain parse = %.3f (goal <= 1.3)\n", assembler / plain);
    }

private:
    std::map<std::string, double> m_time;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("stream: %d events, %lld bytes\n", stream().events,
                static_cast<long long>(stream().bytes.size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
