// What one redraw of the code editor costs: splitting a step's output (only the first lines are
// kept, the rest counted) and colouring one line into runs and rich text, for plain ASCII lines,
// lines with accents below U+0300 (still one code unit per character), and lines with combining
// marks and emoji (segmented by ICU). Throughput is in bytes of UTF-16 text.
//
//   build/bench-bin/bench_code_highlighter

#include "CodeEditorText.h"
#include "CodeHighlighter.h"

#include <benchmark/benchmark.h>

namespace {

QString lineOf(const QString& piece, qsizetype length)
{
    QString line;
    while (line.size() < length)
        line += piece;
    return line.left(length);
}

const QString kAscii = QStringLiteral("    total = parse(row[\"value\"], 3.14) + offset_2  # note ");
const QString kAccents = QStringLiteral("    região = \"São João\" if ação else 'não' # ótimo ");
const QString kClusters = QStringLiteral("    cafe\u0301 = \"\U0001F44D\U0001F3FD ok\" + n\u0303  # \U0001F468\u200D\U0001F469 ");

void colourLine(benchmark::State& state, const QString& piece)
{
    const QString line = lineOf(piece, state.range(0));
    const CodeHighlighter::LangConfig config = CodeHighlighter::langConfig(QStringLiteral("x.py"));
    for (auto _ : state) {
        const QList<CodeHighlighter::Run> runs = CodeHighlighter::highlighted(line, config);
        benchmark::DoNotOptimize(CodeHighlighter::richText(runs));
    }
    state.SetBytesProcessed(state.iterations() * line.size() * 2);
}

void BM_ColourAscii(benchmark::State& state) { colourLine(state, kAscii); }
void BM_ColourAccents(benchmark::State& state) { colourLine(state, kAccents); }
void BM_ColourClusters(benchmark::State& state) { colourLine(state, kClusters); }
BENCHMARK(BM_ColourAscii)->Arg(80)->Arg(10000);
BENCHMARK(BM_ColourAccents)->Arg(80)->Arg(10000);
BENCHMARK(BM_ColourClusters)->Arg(80)->Arg(10000);

void BM_SplitOutput(benchmark::State& state)
{
    QString output;
    while (output.size() < state.range(0))
        output += kAscii + (output.size() % 3 ? QStringLiteral("\n") : QStringLiteral("\r\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(CodeEditorText::lines(output));
    state.SetBytesProcessed(state.iterations() * output.size() * 2);
}
BENCHMARK(BM_SplitOutput)->Arg(1000)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
