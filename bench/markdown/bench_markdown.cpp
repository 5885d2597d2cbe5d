// What a message view runs on an answer (block parse, then the inline renderer over every block's
// texts) beside cmark parsing and rendering the same text to HTML, per family of inputs at a size n
// and 2n. The table printed last gives MB/s of UTF-8 input and time(2n)/time(n) (linear: about 2).
// Run from a Release build: bench_markdown [--benchmark_min_time=0.2]

#include "Answers.h"
#include "MarkdownBlocks.h"
#include "MarkdownInline.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Times two Markdown renderers on the same inputs and prints how their speed compares and how
// their time grows when the input doubles. main builds each family at two sizes, registers one
// benchmark per engine and input, and runs them through a Recorder, which keeps the figures in
// g_figures by name. The closing table looks those names up again, so the "engine/family/size"
// form must be the same where benchmarks are registered and where they are read. The inline style
// is built once, on first use, so its cost does not recur in the timed loops.
const InlineStyle& style()
{
    static const InlineStyle s = [] {
        InlineStyle st;
        st.codeBackground = QColor(0xF4, 0xF1, 0xEC);
        st.linkColor = QColor(0xC2, 0x41, 0x0C);
        st.codeFamily = QStringLiteral("JetBrains Mono");
        return st;
    }();
    return s;
}

// Adds up the sizes of what is produced so that the caller has a result to keep and the work
// cannot be optimized away. Code bodies are counted without an inline pass, as they hold no
// markup.
qsizetype renderAnswer(const QString& text)
{
    qsizetype produced = 0;
    for (const MDBlock& block : parseMarkdownBlocks(text)) {
        switch (block.kind) {
        case MDBlock::Kind::heading:
        case MDBlock::Kind::paragraph:
            produced += mdInline(block.text, style()).size();
            break;
        case MDBlock::Kind::bullets:
        case MDBlock::Kind::numbered:
        case MDBlock::Kind::quote:
            for (const QString& item : block.items)
                produced += mdInline(item, style()).size();
            break;
        case MDBlock::Kind::code:
            produced += block.body.size();
            break;
        case MDBlock::Kind::rule:
            break;
        }
    }
    return produced;
}

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// One input of a family: the messages a run renders (a family of answers has several).
using Messages = std::vector<std::string>;

// Scale 2 repeats each of the five messages within itself, so the number of messages stays the
// same and only their length doubles.
Messages typical(int scale)
{
    // 2.3, 2.2, 3.4, 6.0 and 7.9 KB
    const std::string backup = Answers::backup, python = Answers::python, trip = Answers::trip,
                      shell = Answers::shell;
    const std::string answers[] = {backup, python, trip + "\n" + shell, backup + "\n" + python + "\n" + shell,
                                   backup + "\n" + python + "\n" + trip + "\n" + shell};
    Messages out;
    for (const std::string& a : answers)
        out.push_back(repeat(a, std::size_t(scale)));
    return out;
}

// A long document: the answers over and over, their headings numbered so no two sections match.
Messages generated(std::size_t bytes)
{
    const char* const parts[] = {Answers::backup, Answers::python, Answers::trip, Answers::shell};
    std::string doc;
    // The loop stops after the section that passes `bytes`, so the text can run over by up to one
    // section; the extra room avoids a reallocation at the end.
    doc.reserve(bytes + 8192);
    for (int section = 0; doc.size() < bytes; ++section) {
        doc += "# Seção " + std::to_string(section + 1) + "\n\n";
        doc += parts[section % 4];
        doc += "\n";
    }
    // Cut to the exact length, so that 2n is truly twice n: the 128K document has 131,072 bytes
    // and the 256K one 262,144.
    doc.resize(bytes);
    return {doc};
}

// One message of about n bytes that repeats a single hard pattern; each divisor is the length of
// its piece. For n = 10,000 "openers" repeats 14 bytes 714 times, which makes 9,996. An unknown
// family aborts.
Messages pathological(const std::string& family, std::size_t n)
{
    if (family == "stars")
        return {repeat("*", n)};
    if (family == "brackets")
        return {repeat("[", n)};
    if (family == "backticks") // runs of one and two backticks in turn
        return {repeat("`a``a", n / 5)};
    if (family == "underscores")
        return {repeat("a_", n / 2)};
    if (family == "nested-links")
        return {repeat("[", n / 5) + "a" + repeat("](b)", n / 5)};
    if (family == "backslashes")
        return {repeat("\\", n) + "*a*"};
    if (family == "openers") // emphasis openers of both kinds that never close
        return {repeat("*a _a **a __a ", n / 14)};
    if (family == "titles") // link titles that never end
        return {repeat("[a](b \"c ", n / 9)};
    std::abort();
}

// The same messages in the form each engine takes, converted beforehand so that no conversion is
// timed. `bytes` is the UTF-8 size for both engines, which makes their MB/s comparable.
struct Input
{
    Messages utf8;
    std::vector<QString> text;
    long long bytes = 0;
};

Input makeInput(Messages messages)
{
    Input in;
    for (const std::string& m : messages) {
        in.text.push_back(QString::fromStdString(m));
        in.bytes += static_cast<long long>(m.size());
    }
    // Moved last, after the loop has read the messages.
    in.utf8 = std::move(messages);
    return in;
}

void runOurs(benchmark::State& state, const Input& in)
{
    for (auto _ : state) {
        qsizetype produced = 0;
        for (const QString& text : in.text)
            produced += renderAnswer(text);
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(state.iterations() * in.bytes);
}

void runCmark(benchmark::State& state, const Input& in)
{
    for (auto _ : state) {
        std::size_t produced = 0;
        for (const std::string& text : in.utf8) {
            // cmark allocates the HTML and the caller frees it, so the allocation and the release
            // are both part of its time.
            char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
            produced += std::strlen(html);
            std::free(html);
        }
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(state.iterations() * in.bytes);
}

struct Figure
{
    double seconds = 0; // per iteration
    double bytes = 0;   // per iteration
};

// name "engine/family/size" -> figures
std::map<std::string, Figure> g_figures;

class Recorder : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Takes single runs and, with repetitions, the median. Aggregates are reported after
            // the runs they sum up, so the median replaces them under the same name; mean and
            // deviation are passed over.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0))
                continue;
            Figure f;
            // The adjusted time is per iteration in the run's own unit: 250 microseconds divided
            // by 1e6 gives 0.00025 s.
            f.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto rate = run.counters.find("bytes_per_second");
            // The byte count is recovered from the rate. Rate and seconds are both in real time,
            // because the benchmarks are registered with UseRealTime.
            f.bytes = rate != run.counters.end() ? rate->second.value * f.seconds : 0;
            g_figures[run.run_name.function_name] = f;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Family
{
    std::string name;
    std::string small; // size labels of n and 2n
    std::string large;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<Family> families;
    std::vector<std::pair<std::string, Input>> inputs; // "family/size" -> input
    auto add = [&](const std::string& family, const std::string& size, Messages m) {
        inputs.emplace_back(family + "/" + size, makeInput(std::move(m)));
    };
    add("typical", "1x", typical(1));
    add("typical", "2x", typical(2));
    families.push_back({"typical", "1x", "2x"});
    // Each size but the first and last is built twice, as the 2n of one family and the n of the
    // next, so that each family has its own pair of runs.
    for (const auto& [small, large] : {std::pair{128, 256}, std::pair{256, 512}, std::pair{512, 1024}}) {
        const std::string name = "generated-" + std::to_string(small) + "K";
        add(name, std::to_string(small) + "K", generated(std::size_t(small) << 10));
        add(name, std::to_string(large) + "K", generated(std::size_t(large) << 10));
        families.push_back({name, std::to_string(small) + "K", std::to_string(large) + "K"});
    }
    for (const char* family :
         {"stars", "brackets", "backticks", "underscores", "nested-links", "backslashes", "openers", "titles"}) {
        add(family, "10000", pathological(family, 10000));
        add(family, "20000", pathological(family, 20000));
        families.push_back({family, "10000", "20000"});
    }
    for (const auto& [name, input] : inputs) {
        // The benchmark keeps this pointer until it runs, so `inputs` must be complete before this
        // loop and must not grow afterwards.
        const Input* in = &input;
        benchmark::RegisterBenchmark(("ours/" + name).c_str(), [in](benchmark::State& s) { runOurs(s, *in); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("cmark/" + name).c_str(), [in](benchmark::State& s) { runCmark(s, *in); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }

    benchmark::Initialize(&argc, argv);
    Recorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-22s %12s %12s %10s %10s %10s\n", "family (n)", "ours MB/s", "cmark MB/s", "ours/cmark",
                "ours 2n/n", "cmark 2n/n");
    for (const Family& f : families) {
        // A benchmark left out by a command-line filter has no entry and gives zeros. A family
        // without both engines at n is skipped below, and a missing 2n prints a ratio of 0.
        const auto find = [&](const std::string& engine, const std::string& size) {
            const auto it = g_figures.find(engine + "/" + f.name + "/" + size);
            return it == g_figures.end() ? Figure{} : it->second;
        };
        const Figure ours = find("ours", f.small), ours2 = find("ours", f.large);
        const Figure cm = find("cmark", f.small), cm2 = find("cmark", f.large);
        if (ours.seconds <= 0 || cm.seconds <= 0)
            continue;
        // Megabytes of a million bytes, although the K in the generated sizes is 1,024.
        const double oursRate = ours.bytes / ours.seconds / 1e6;
        const double cmarkRate = cm.bytes / cm.seconds / 1e6;
        std::printf("%-22s %12.1f %12.1f %10.2f %10.2f %10.2f\n", (f.name + " (" + f.small + ")").c_str(), oursRate,
                    cmarkRate, oursRate / cmarkRate, ours2.seconds > 0 ? ours2.seconds / ours.seconds : 0.0,
                    cm2.seconds > 0 ? cm2.seconds / cm.seconds : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
