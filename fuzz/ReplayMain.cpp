// Stand-in for libFuzzer's driver where it is not available (g++ builds): runs every input of the
// corpus folders given, then a bounded number of inputs derived from them by simple mutations.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>

// Drives a fuzz target without libFuzzer by calling its usual entry point directly. main reads the
// files named on the command line into a corpus, runs each unchanged, then runs as many mutated
// copies as -runs= asks for. The mutations draw on one generator with a fixed seed, so the same
// corpus and count give the same inputs again. A failure shows as the target aborting the process;
// its return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A xorshift generator. Its state must never be zero, because shifts and xors of zero give zero
// for ever.
struct Random
{
    quint64 state = 0x9E3779B97F4A7C15ull;
    quint64 next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives a value from 0 to n - 1, and 0 for an empty range, so callers may pass the size of an
    // empty input without dividing by zero.
    qsizetype below(qsizetype n) { return n <= 0 ? 0 : qsizetype(next() % quint64(n)); }
};

// Applies one to four edits to a copy of a random corpus entry; the corpus itself is not changed
// and must not be empty. The tokens are pieces of JSON and of its messages, which random bytes
// would seldom form.
QByteArray mutate(const QList<QByteArray>& corpus, Random& rnd)
{
    static const char* const tokens[] = {"\n",
                                         "\r\n",
                                         "{",
                                         "}",
                                         "[",
                                         "]",
                                         "\"",
                                         ":",
                                         ",",
                                         "null",
                                         "true",
                                         "1e308",
                                         "-1",
                                         "\"id\":",
                                         "\"method\":",
                                         "\"params\":",
                                         "\\u0000",
                                         "\"jsonrpc\":\"2.0\"",
                                         "\"arguments\":",
                                         "\"op\":",
                                         "\"action\":"};
    QByteArray b = corpus[rnd.below(corpus.size())];
    const int edits = 1 + int(rnd.below(4));
    for (int i = 0; i < edits; ++i) {
        // The end counts as a position too, so an insertion can also append.
        const qsizetype at = rnd.below(b.size() + 1);
        switch (rnd.below(6)) {
        case 0:
            if (!b.isEmpty())
                b[rnd.below(b.size())] = char(rnd.next());
            break;
        case 1:
            b.insert(at, char(rnd.next()));
            break;
        case 2:
            // Removes up to 15 bytes; QByteArray stops at the end when fewer are left.
            b.remove(at, rnd.below(16));
            break;
        case 3:
            b.insert(at, tokens[rnd.below(sizeof tokens / sizeof *tokens)]);
            break;
        case 4: {
            const QByteArray& other = corpus[rnd.below(corpus.size())];
            // Joins the head of this input to the tail of another: "abcdef" cut at 2 and "123456"
            // taken from 4 give "ab56". The other may be the same entry.
            b = b.left(at) + other.mid(rnd.below(other.size()));
            break;
        }
        default:
            // Repeats up to 63 bytes of the input at another place.
            b.insert(at, b.mid(rnd.below(b.size()), rnd.below(64)));
            break;
        }
    }
    return b;
}

void run(const QByteArray& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

} // namespace

int main(int argc, char** argv)
{
    long runs = 0;
    QList<QByteArray> corpus;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("-runs="))) {
            // Text that isn't a number gives 0, which means no mutations. If the option is
            // repeated, the last one counts.
            runs = arg.mid(6).toLong();
            continue;
        }
        const QFileInfo info(arg);
        // Names are sorted, because mutate() picks entries by index and the order of the folder
        // would otherwise change its results.
        const QStringList files =
            info.isDir() ? QDir(arg).entryList(QDir::Files, QDir::Name) : QStringList{arg};
        for (const QString& f : files) {
            QFile file(info.isDir() ? QDir(arg).filePath(f) : f);
            // A path that can't be opened is left out and not counted in the final line.
            if (file.open(QIODevice::ReadOnly))
                corpus.append(file.readAll());
        }
    }
    // With nothing to replay, one empty input stands in, so the target still runs once and
    // mutate() has an entry to start from.
    if (corpus.isEmpty())
        corpus.append(QByteArray());
    for (const QByteArray& input : corpus)
        run(input);
    Random rnd;
    for (long i = 0; i < runs; ++i)
        run(mutate(corpus, rnd));
    std::printf("replayed %lld corpus inputs and %ld mutations\n", static_cast<long long>(corpus.size()),
                runs);
    return 0;
}
