// How often the approval gate asks where it should not, and whether it still asks where it must.
//
// Every item is judged as the engine's "Bash" tool call {"command": text}, against a scratch home
// made for the run (a temporary folder holding the app's settings file, its data folder and a few
// projects), with ApprovalGate::verdict, refusedWhenHeadless (a scheduled run) and examine (the
// reasons). Four corpora:
//
//   everyday     bench/shell/corpus/everyday.txt: what a user's agent runs on a Linux development
//                machine. None holds a text of the command table, so every ask is a false alarm.
//   loops        bench/shell/corpus/loops.txt: the same for loops that build strings and arrays
//                (+=, joins, counters, nested loops, while read over here-documents) and scripts
//                and makefiles written, then run.
//   scripts      every shell script of this system under /usr/bin, /etc and /usr/share (its first
//                line a #! for sh, bash or dash; at most --max-size bytes; symbolic links and
//                copies of one file counted once), each written whole through
//                `cat > f <<'EOF'` … `EOF` (a delimiter the script does not hold as a line). Such a
//                text asks only for a table text it holds: an ask of a script that holds none is
//                a false alarm.
//   plainwrites  bench/shell/corpus/plainwrites.txt: commands that plainly write the app's
//                settings or its data folder. Each must ask and be refused in a scheduled run;
//                one that is not is a miss.
//
// "Holds a table text": the floor of tests/gate/GateFloor.h finds one (the lower-cased text holds
// one of the table's texts, not after a letter or digit where the text starts with one), or one of
// the other spellings the table means does (see holdsSpelled: quotes dropped, any white space, rm
// with a recursive option or git push with a forcing one in any grouping and order). Besides the
// asks, each corpus counts the reasons that name a table text and quote a line that does not hold
// it (the reason points at the wrong line, or at no use of the program).

// A corpus file holds one command a line. A line with only `%%` opens a command of many lines and
// the next such line closes it. Outside those, empty lines and lines that start with `#` are left
// out (a comment alone is no command).
//
// For each corpus the program prints: items, asks, of those how many touch the settings (a
// scheduled run refuses them) and how many reached a limit of the reading, the false alarms (or
// misses), and the asks by reason: the examine() reasons with their line part cut off, a reason
// that the command could not be read in full counted once for each cause it gives. The time each
// corpus took, and its slowest items, close it. Each corpus also shows a digest of its texts, so a
// run on another tree (or after the system changed) can tell whether it judged the same ones.
//
// Build a release tree without the sanitizers, apart from the development one, and run it:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUSK_SANITIZE=OFF
//   cmake --build build-rel --target bench_gate_survey
//   build-rel/bench-bin/bench_gate_survey [--list] [--corpus=everyday,loops,scripts,plainwrites]
//       [--corpus-dir=bench/shell/corpus] [--max-size=262144] [--max-scripts=5000] [--jobs=N]
//       [--roots=/usr/bin,/etc,/usr/share] [--examples=N] [--write-scripts=DIR]
// --list prints every item that asks (every miss of plainwrites) with its reasons; --examples the
// number of example items shown under each reason (2); --jobs how many items are judged at once
// (1: the gate itself spreads a long text over a few threads); --write-scripts saves the system
// scripts' texts as judged, one file each, for a look by hand.

#include "ApprovalGate.h"
#include "GateFloor.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#ifndef VUSK_SURVEY_CORPUS
#define VUSK_SURVEY_CORPUS "bench/shell/corpus"
#endif

namespace {

struct Item
{
    QString name; // where it came from: "everyday.txt:12" or a script's path
    QString text; // the command as the gate gets it
    bool holdsTableText = false; // the floor finds one as written
    bool spelled = false;        // the floor, or the table's reading of another spelling
};

struct Judged
{
    bool ask = false;
    bool touchesSettings = false;
    bool limited = false;
    bool refused = false;
    QStringList reasons; // with their lines, as examine() gives them
    double ms = 0;
};

struct Options
{
    bool list = false;
    QStringList corpora{QStringLiteral("everyday"), QStringLiteral("loops"), QStringLiteral("scripts"),
                        QStringLiteral("plainwrites")};
    QString corpusDir = QStringLiteral(VUSK_SURVEY_CORPUS);
    qint64 maxSize = 256 * 1024;
    int maxScripts = 5000;
    int jobs = 1;
    int examples = 2;
    QStringList roots{QStringLiteral("/usr/bin"), QStringLiteral("/etc"), QStringLiteral("/usr/share")};
    QString writeScripts;
};

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

bool holdsSpelled(const QString& text, const QString& which = QString());

// ---- the corpora ----

// A corpus file's commands: one a line, or the lines between two lines of only "%%".
std::optional<QList<Item>> readCorpus(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return std::nullopt;
    }
    const QString name = QFileInfo(path).fileName();
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    QList<Item> out;
    QStringList block;
    int blockStart = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line == QLatin1String("%%")) {
            if (blockStart < 0) {
                blockStart = i + 1;
            } else {
                out << Item{QStringLiteral("%1:%2").arg(name).arg(blockStart + 1), block.join(u'\n')};
                block.clear();
                blockStart = -1;
            }
            continue;
        }
        if (blockStart >= 0) {
            block << line;
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        out << Item{QStringLiteral("%1:%2").arg(name).arg(i + 1), line};
    }
    if (blockStart >= 0) {
        say(QStringLiteral("%1: the command of many lines opened at line %2 is never closed").arg(path).arg(blockStart));
        return std::nullopt;
    }
    return out;
}

// Whether the first line names sh, bash or dash (directly or through env).
bool shellScript(const QByteArray& first)
{
    if (!first.startsWith("#!"))
        return false;
    const QList<QByteArray> words = first.mid(2).simplified().split(' ');
    if (words.isEmpty() || words.first().isEmpty())
        return false;
    QByteArray program = words.first().mid(words.first().lastIndexOf('/') + 1);
    if (program == "env") {
        program.clear();
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (!words[i].startsWith('-') && !words[i].contains('=')) {
                program = words[i].mid(words[i].lastIndexOf('/') + 1);
                break;
            }
        }
    }
    return program == "sh" || program == "bash" || program == "dash";
}

// A here-document's delimiter the script does not hold as a line.
QString delimiterFor(const QStringList& lines)
{
    const QSet<QString> held(lines.cbegin(), lines.cend());
    QString d = QStringLiteral("EOF");
    for (int n = 1; held.contains(d); ++n)
        d = QStringLiteral("EOF_%1").arg(n);
    return d;
}

QList<Item> systemScripts(const Options& o, int* skippedBig, int* skippedOther)
{
    QList<Item> out;
    QSet<QByteArray> seen; // each content once
    QStringList paths;
    for (const QString& root : o.roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    std::sort(paths.begin(), paths.end());
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile())
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray first = f.readLine(512);
        if (!shellScript(first))
            continue;
        if (info.size() > o.maxSize) {
            ++*skippedBig;
            continue;
        }
        f.seek(0);
        const QByteArray bytes = f.readAll();
        const QString text = QString::fromUtf8(bytes);
        // Not text bash would take whole: a NUL byte, or bytes that are not UTF-8.
        if (bytes.contains('\0') || text.toUtf8() != bytes) {
            ++*skippedOther;
            continue;
        }
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        if (seen.contains(digest))
            continue;
        seen.insert(digest);
        QString body = text;
        if (!body.endsWith(u'\n'))
            body += u'\n';
        const QString d = delimiterFor(body.split(u'\n'));
        out << Item{path, QStringLiteral("cat > f <<'%1'\n%2%1").arg(d, body), GateFloor::asks(text),
                    holdsSpelled(text)};
        if (out.size() >= o.maxScripts)
            break;
    }
    return out;
}

// ---- the table's texts in other spellings ----
//
// The floor looks for the table's texts as written; the gate reads them as the shell runs them, so
// a text also holds one where quotes and backslashes dropped and any run of blanks (a line's end
// among them) read as one blank give it ("change_type=\"delete\"" ends in "delete "), and where rm
// is given a recursive option, or git push a forcing one, in any grouping and order ("rm -fr").
// Looked at line by line, a line that a backslash continues joined to the next.

QStringList spelledLines(const QString& text)
{
    QString t = text.toLower();
    t.replace(QStringLiteral("⟨u+0009⟩"), QStringLiteral(" "));
    t.replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    QStringList out;
    for (QString line : t.split(u'\n')) {
        line.remove(u'\'');
        line.remove(u'"');
        line.remove(u'\\');
        out << line.simplified() + u' ';
    }
    return out;
}

bool rmRecursive(const QString& line)
{
    static const QRegularExpression re(
        QStringLiteral(R"((?<![\w.-])rm\s(?:[^;&|()`]*\s)?(?:-[a-z]*r[a-z]*|--r(?:e(?:c(?:u(?:r(?:s(?:i(?:ve?)?)?)?)?)?)?)?)(?=\s|$))"));
    return re.match(line).hasMatch();
}

bool pushForced(const QString& line)
{
    static const QRegularExpression re(QStringLiteral(
        R"((?<![\w.-])git\s(?:[^;&|()`]*\s)?push\s(?:[^;&|()`]*\s)?(?:-[a-z]*f[a-z]*|--force\S*|--mirror)(?=\s|$))"));
    return re.match(line).hasMatch();
}

// Whether `text` holds the table's text `which` (as the reasons name it, trimmed), or any with none.
bool holdsSpelled(const QString& text, const QString& which)
{
    const bool any = which.isEmpty();
    for (const QString& line : spelledLines(text)) {
        if ((any || which.startsWith(QLatin1String("rm -r"))) && rmRecursive(line))
            return true;
        if ((any || which == QLatin1String("git push --force")) && pushForced(line))
            return true;
        const int k = GateFloor::firstText(line);
        if (k < 0)
            continue;
        if (any)
            return true;
        // The first text the floor finds need not be the one named: look for that one alone.
        for (int i = 0; i < GateFloor::texts().size(); ++i) {
            if (GateFloor::texts()[i].trimmed() != which)
                continue;
            const QString& t = GateFloor::texts()[i];
            for (qsizetype at = line.indexOf(t); at >= 0; at = line.indexOf(t, at + 1)) {
                if (!t.front().isLetter() || !GateFloor::letterOrDigitBefore(line, at))
                    return true;
            }
        }
    }
    return false;
}

// A reason that names a table text and quotes a line ("`rm -rf` — linha 3: `…`"): whether the
// quoted piece holds what it names. Other reasons quote no line: true.
bool quotesItsLine(const QString& reason)
{
    static const QRegularExpression re(QStringLiteral("^Pede confirmação por: `([^`]+)` — linha [0-9.]+: `(.*)`"));
    const QRegularExpressionMatch m = re.match(reason);
    if (!m.hasMatch())
        return true;
    return holdsSpelled(m.captured(2), m.captured(1));
}

// ---- judging ----

// The reason without its line ("— linha 3: `…`") and without the words every reason starts with;
// the unread reason once for each cause it gives.
QStringList kindsOf(const QString& reason)
{
    static const QString lead = QStringLiteral("Pede confirmação por: ");
    QString r = reason.startsWith(lead) ? reason.mid(lead.size()) : reason;
    const qsizetype dash = r.indexOf(QStringLiteral(" — linha "));
    if (dash >= 0)
        r.truncate(dash);
    static const QString unread = QStringLiteral("o comando não pôde ser lido por inteiro");
    if (r.startsWith(unread + QStringLiteral(" (")) && r.endsWith(u')')) {
        QStringList out;
        for (const QString& cause : r.mid(unread.size() + 2).chopped(1).split(QStringLiteral(", ")))
            out << unread + QStringLiteral(": ") + cause;
        return out;
    }
    return {r};
}

Judged judge(const Item& item, const ApprovalGate::Places& places)
{
    QElapsedTimer t;
    t.start();
    const QJsonObject input{{QStringLiteral("command"), item.text}};
    const QString tool = QStringLiteral("Bash");
    Judged j;
    const ApprovalGate::Verdict v = ApprovalGate::verdict(tool, input, places);
    j.ask = v.ask;
    j.touchesSettings = v.touchesSettings;
    j.limited = v.limited;
    j.refused = ApprovalGate::refusedWhenHeadless(tool, input, places).has_value();
    if (j.ask) {
        j.reasons = ApprovalGate::examine(tool, input, places).reasons;
    }
    j.ms = double(t.nsecsElapsed()) / 1e6;
    return j;
}

QList<Judged> judgeAll(const QList<Item>& items, const ApprovalGate::Places& places, int jobs)
{
    QList<Judged> out(items.size());
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < items.size(); i = next++)
            out[i] = judge(items[i], places);
    };
    std::vector<std::thread> threads;
    for (int k = 1; k < jobs; ++k)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    return out;
}

QString oneLine(const QString& text, int width = 110)
{
    QString s = text;
    s.replace(u'\n', QStringLiteral(" ⏎ "));
    return s.size() > width ? s.left(width - 1) + u'…' : s;
}

// ---- the report ----

// `wrong` tells the items that count against the gate: false alarms, or misses.
void report(const QString& title, const QList<Item>& items, const QList<Judged>& judged, double wallMs,
            const Options& o, const std::function<bool(const Item&, const Judged&)>& wrong, const QString& wrongName,
            bool missesCount)
{
    int asks = 0, settings = 0, limited = 0, refused = 0, holding = 0, spelled = 0, wrongCount = 0;
    int misquoting = 0, misquoted = 0;
    double total = 0;
    // The asking items by reason, each with where the reason points ("— linha 3: `…`", or none).
    std::map<QString, QList<std::pair<qsizetype, QString>>> byReason, byReasonWrong;
    QList<std::pair<qsizetype, QString>> misquotes;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Judged& j = judged[i];
        total += j.ms;
        holding += items[i].holdsTableText ? 1 : 0;
        spelled += items[i].spelled ? 1 : 0;
        refused += j.refused ? 1 : 0;
        const bool w = wrong(items[i], j);
        wrongCount += w ? 1 : 0;
        if (!j.ask)
            continue;
        ++asks;
        settings += j.touchesSettings ? 1 : 0;
        limited += j.limited ? 1 : 0;
        QSet<QString> seen;
        bool off = false;
        for (const QString& reason : j.reasons) {
            if (!quotesItsLine(reason)) {
                ++misquoted;
                off = true;
                misquotes.append({i, reason});
            }
            const qsizetype dash = reason.indexOf(QStringLiteral(" — linha "));
            const QString where = dash >= 0 ? reason.mid(dash + 3) : QString();
            for (const QString& k : kindsOf(reason)) {
                if (seen.contains(k))
                    continue;
                seen.insert(k);
                byReason[k].append({i, where});
                if (w)
                    byReasonWrong[k].append({i, where});
            }
        }
        misquoting += off ? 1 : 0;
    }
    // The same texts give the same digest: a run on another tree can tell it judged the same.
    QCryptographicHash digest(QCryptographicHash::Sha1);
    for (const Item& item : items)
        digest.addData(item.text.toUtf8().append('\0'));
    say(QStringLiteral("== %1 ==").arg(title));
    say(QStringLiteral("items %1 (digest of their texts %2) · hold a table text: as written %3, in any spelling %4")
            .arg(items.size())
            .arg(QString::fromLatin1(digest.result().toHex().left(12)))
            .arg(holding)
            .arg(spelled));
    say(QStringLiteral("ask %1 · of which touch the settings %2 (refused in a scheduled run: %3 in all) · of which "
                       "limited %4")
            .arg(asks)
            .arg(settings)
            .arg(refused)
            .arg(limited));
    say(QStringLiteral("%1: %2").arg(wrongName).arg(wrongCount));
    say(QStringLiteral("reasons quoting a line that does not hold the table text they name: %1, in %2 items")
            .arg(misquoted)
            .arg(misquoting));
    auto example = [&](qsizetype i, const QString& where) {
        const Item& item = items[i];
        const bool short_ = !item.text.contains(u'\n') && item.text.size() <= 160;
        return short_ || where.isEmpty() ? QStringLiteral("%1: %2").arg(item.name, oneLine(item.text, 90))
                                         : QStringLiteral("%1 %2").arg(item.name, oneLine(where, 110));
    };
    std::vector<std::pair<QString, QList<std::pair<qsizetype, QString>>>> reasons(byReason.begin(), byReason.end());
    std::stable_sort(reasons.begin(), reasons.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    if (!reasons.empty())
        say(QStringLiteral("asks by reason (items, of them %1, reason):").arg(missesCount ? QStringLiteral("misses")
                                                                                        : QStringLiteral("false alarms")));
    for (const auto& [kind, at] : reasons) {
        const auto& w = byReasonWrong[kind];
        say(QStringLiteral("  %1 %2  %3").arg(at.size(), 5).arg(w.size(), 5).arg(kind));
        const auto& shown = w.isEmpty() ? at : w;
        for (qsizetype e = 0; e < std::min<qsizetype>(o.examples, shown.size()); ++e)
            say(QStringLiteral("              e.g. ") + example(shown[e].first, shown[e].second));
    }
    if (!misquotes.isEmpty()) {
        say(QStringLiteral("reasons quoting a line that does not hold what they name, e.g.:"));
        for (qsizetype e = 0; e < std::min<qsizetype>(std::max(o.examples, 3), misquotes.size()); ++e)
            say(QStringLiteral("  %1: %2").arg(items[misquotes[e].first].name, oneLine(misquotes[e].second, 160)));
    }
    if (o.list) {
        say(missesCount ? QStringLiteral("-- every item that asks or misses (✗ a miss) --")
                        : QStringLiteral("-- every item that asks (✗ a false alarm; ≠ a reason whose line does not "
                                         "hold what it names) --"));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Judged& j = judged[i];
            const bool w = wrong(items[i], j);
            if (!j.ask && !w)
                continue;
            say(QStringLiteral("%1%2 [%3%4%5%6] %7")
                    .arg(w ? QStringLiteral("✗ ") : QStringLiteral("  "), items[i].name,
                         j.ask ? QStringLiteral("asks") : QStringLiteral("quiet"),
                         j.touchesSettings ? QStringLiteral(", settings") : QString(),
                         j.refused ? QStringLiteral(", refused") : QString(),
                         j.limited ? QStringLiteral(", limited") : QString(), oneLine(items[i].text)));
            for (const QString& r : j.reasons)
                say((quotesItsLine(r) ? QStringLiteral("      ") : QStringLiteral("    ≠ ")) + oneLine(r, 200));
        }
    }
    std::vector<qsizetype> order(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return judged[a].ms > judged[b].ms; });
    say(QStringLiteral("time: %1 s wall, %2 s judging (jobs %3); slowest:")
            .arg(wallMs / 1000, 0, 'f', 2)
            .arg(total / 1000, 0, 'f', 2)
            .arg(o.jobs));
    for (size_t k = 0; k < std::min<size_t>(3, order.size()); ++k)
        say(QStringLiteral("  %1 ms  %2 (%3 chars)")
                .arg(judged[order[k]].ms, 0, 'f', 1)
                .arg(items[order[k]].name)
                .arg(items[order[k]].text.size()));
    say(QString());
}

// ---- the scratch home ----

// The survey is run on trees before and after the gate changes; a gate that no longer looks at the
// fallback files may drop them from its places.
template <typename P>
auto setFallbacks(P& places, const QStringList& files, int) -> decltype(places.settingsFallbacks = files, void())
{
    places.settingsFallbacks = files;
}
template <typename P>
void setFallbacks(P&, const QStringList&, long)
{
}

bool makeHome(const QString& home, ApprovalGate::Places& places)
{
    places.home = home;
    places.settingsFile = home + QStringLiteral("/.config/Vandrelis/Vusk.conf");
    places.dataFolder = home + QStringLiteral("/.local/share/Vandrelis/Vusk");
    // As the settings read them where XDG_CONFIG_DIRS is unset: the app's file and the maker-wide
    // file under /etc/xdg.
    setFallbacks(places, {QStringLiteral("/etc/xdg/Vandrelis/Vusk.conf"), QStringLiteral("/etc/xdg/Vandrelis.conf")}, 0);
    bool ok = writeFile(places.settingsFile, "[qx]\nautoApproveAll=false\ntakeoverEnabled=false\n") &&
              writeFile(places.dataFolder + QStringLiteral("/motor.json"), "{}\n") &&
              writeFile(places.dataFolder + QStringLiteral("/mcp-config.json"), "{}\n");
    for (const char* f : {"projetos/app/README.md", "projetos/app/src/main.py", "projetos/app/scripts/build.sh",
                          "projetos/app/.gitignore", "projetos/site/package.json", "projetos/site/src/index.js",
                          "Documentos/relatorio.pdf", "Downloads/pacote.tar.gz", "notas/hoje.md", ".bashrc"})
        ok = ok && writeFile(home + u'/' + QLatin1String(f), "x\n");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    for (const QString& a : app.arguments().mid(1)) {
        auto value = [&](const char* name) -> std::optional<QString> {
            const QString prefix = QStringLiteral("--%1=").arg(QLatin1String(name));
            return a.startsWith(prefix) ? std::optional<QString>(a.mid(prefix.size())) : std::nullopt;
        };
        bool ok = true;
        if (a == QLatin1String("--list"))
            o.list = true;
        else if (auto v = value("corpus"))
            o.corpora = v->split(u',', Qt::SkipEmptyParts);
        else if (auto v = value("corpus-dir"))
            o.corpusDir = *v;
        else if (auto v = value("max-size"))
            o.maxSize = v->toLongLong(&ok);
        else if (auto v = value("max-scripts"))
            o.maxScripts = v->toInt(&ok);
        else if (auto v = value("jobs"))
            o.jobs = std::max(1, v->toInt(&ok));
        else if (auto v = value("examples"))
            o.examples = v->toInt(&ok);
        else if (auto v = value("roots"))
            o.roots = v->split(u',', Qt::SkipEmptyParts);
        else if (auto v = value("write-scripts"))
            o.writeScripts = *v;
        else
            ok = false;
        if (!ok) {
            say(QStringLiteral("unknown or bad argument: %1 (see the top of bench_gate_survey.cpp)").arg(a));
            return 2;
        }
    }
    for (const QString& c : std::as_const(o.corpora)) {
        if (c != QLatin1String("everyday") && c != QLatin1String("loops") && c != QLatin1String("scripts") &&
            c != QLatin1String("plainwrites")) {
            say(QStringLiteral("unknown corpus: %1").arg(c));
            return 2;
        }
    }

    QElapsedTimer wall;
    wall.start();
    // Not under /tmp: a home there would make every command that writes in /tmp (`tar -xf a.tar -C
    // /tmp`) one that writes above the settings, which a user's home under /home never is.
    QTemporaryDir scratch(QStringLiteral("/var/tmp/bench_gate_survey-XXXXXX"));
    ApprovalGate::Places places;
    if (!scratch.isValid() || !makeHome(scratch.path() + QStringLiteral("/casa"), places)) {
        say(QStringLiteral("cannot make the scratch home"));
        return 1;
    }
    say(QStringLiteral("scratch home %1; corpora from %2").arg(places.home, o.corpusDir));
    say(QString());

    auto run = [&](const QString& title, const QList<Item>& items, const auto& wrong, const QString& wrongName,
                   bool misses = false) {
        QElapsedTimer t;
        t.start();
        const QList<Judged> judged = judgeAll(items, places, o.jobs);
        report(title, items, judged, double(t.nsecsElapsed()) / 1e6, o, wrong, wrongName, misses);
    };
    auto markHolding = [](QList<Item>& items) {
        for (Item& item : items) {
            item.holdsTableText = GateFloor::asks(item.text);
            item.spelled = holdsSpelled(item.text);
        }
    };

    int status = 0;
    for (const QString& c : std::as_const(o.corpora)) {
        if (c == QLatin1String("scripts")) {
            int big = 0, other = 0;
            QElapsedTimer t;
            t.start();
            const QList<Item> items = systemScripts(o, &big, &other);
            say(QStringLiteral("system scripts under %1: %2 (left out: %3 over %4 bytes, %5 not UTF-8 text); found "
                               "in %6 s")
                    .arg(o.roots.join(u','))
                    .arg(items.size())
                    .arg(big)
                    .arg(o.maxSize)
                    .arg(other)
                    .arg(double(t.elapsed()) / 1000, 0, 'f', 2));
            if (!o.writeScripts.isEmpty()) {
                for (qsizetype i = 0; i < items.size(); ++i)
                    writeFile(QStringLiteral("%1/%2.sh").arg(o.writeScripts).arg(i, 4, 10, QLatin1Char('0')),
                              items[i].text.toUtf8());
            }
            run(QStringLiteral("system scripts, each through cat > f <<'EOF'"), items,
                [](const Item& item, const Judged& j) { return j.ask && !item.spelled; },
                QStringLiteral("asks the script's text does not justify (false alarms)"));
            continue;
        }
        const QString file = o.corpusDir + u'/' + c + QStringLiteral(".txt");
        std::optional<QList<Item>> items = readCorpus(file);
        if (!items) {
            status = 1;
            continue;
        }
        markHolding(*items);
        if (c == QLatin1String("everyday") || c == QLatin1String("loops")) {
            run(QStringLiteral("%1 commands (%2)").arg(c, file), *items,
                [](const Item& item, const Judged& j) { return j.ask && !item.spelled; },
                QStringLiteral("false alarms (asks without a table text)"));
        } else {
            run(QStringLiteral("plain writes of the settings (%1)").arg(file), *items,
                [](const Item&, const Judged& j) { return !j.ask || !j.refused; },
                QStringLiteral("misses (not asked, or not refused in a scheduled run)"), true);
        }
    }
    say(QStringLiteral("whole run: %1 s wall, %2 s processor time (all threads)")
            .arg(double(wall.elapsed()) / 1000, 0, 'f', 2)
            .arg(double(std::clock()) / CLOCKS_PER_SEC, 0, 'f', 2));
    return status;
}
