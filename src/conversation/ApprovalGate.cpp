#include "ApprovalGate.h"

#include "DataFolder.h"
#include "JsonField.h"
#include "UnicodeText.h"
#include "VuskSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace ApprovalGate {

namespace {

// The approval box shows what the tool will really do. Up to a bound it holds the whole call; beyond
// it, the beginning, the end and every line that made the call ask, so that no part of a value can
// hide what runs. Filler folds (runs of blank or repeated lines, long runs of white space) and
// invisible characters become marks.

const QLocale kPtBr(QLocale::Portuguese, QLocale::Brazil);

// After a line feed, and between two code units below U+0300 other than CR LF, a character always
// ends: no rule joins across such a point.
bool certainBoundary(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const char16_t before = text[at - 1].unicode(), after = text[at].unicode();
    if (before == u'\n')
        return true;
    return before < 0x300 && after < 0x300 && !(before == u'\r' && after == u'\n');
}

// Where the first `count` characters end (text.size() when it has no more). Only a window just past
// them is segmented; a single character longer than 16 code units per character counted (a tower of
// combining marks) is cut where the window ends, so that the box stays bounded.
qsizetype headEnd(QStringView text, int count)
{
    const qsizetype cap = qsizetype(count) * 16 + 64;
    for (qsizetype window = qsizetype(count) * 4 + 64;; window *= 2) {
        window = std::min(window, text.size());
        if (window < text.size() && text[window - 1].isHighSurrogate())
            ++window;
        const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(text.left(window));
        // The window's last boundary is its own end, true only when the window is the whole text.
        if (bounds.size() - 1 > count || (window == text.size() && bounds.size() - 1 >= count))
            return bounds[count];
        if (window == text.size())
            return text.size();
        if (window >= cap) {
            const qsizetype last = bounds.size() >= 2 ? bounds[bounds.size() - 2] : 0;
            return last > 0 ? last : window;
        }
    }
}

// Where the last `count` characters begin (0 when the text has no more).
qsizetype tailStart(QStringView text, int count)
{
    const qsizetype cap = qsizetype(count) * 16 + 64;
    for (qsizetype window = qsizetype(count) * 4 + 64;; window *= 2) {
        window = std::min(window, text.size());
        qsizetype from = text.size() - window;
        // Start the window where a character certainly begins, so the segmentation inside it is true.
        for (qsizetype back = from; back > 0 && back > from - 1024; --back) {
            if (certainBoundary(text, back)) {
                from = back;
                break;
            }
        }
        if (from > 0 && text[from].isLowSurrogate())
            --from;
        const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(text.mid(from));
        const qsizetype clusters = bounds.size() - 1;
        if (clusters > count || (from == 0 && clusters >= count))
            return from + bounds[clusters - count];
        if (from == 0)
            return 0;
        if (window >= cap)
            return from + (clusters >= 2 ? bounds[1] : 0);
    }
}

// Characters in a text of any length, segmented in pieces so that no table of megabytes is built.
qint64 graphemesIn(QStringView text)
{
    constexpr qsizetype kPiece = 1 << 16;
    qint64 count = 0;
    qsizetype at = 0;
    while (text.size() - at > kPiece + 512) {
        const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(text.mid(at, kPiece + 512));
        // Boundaries well before the piece's end are true ones; the next piece starts at one of them.
        qsizetype i = bounds.size() - 1;
        while (i > 1 && bounds[i] > kPiece)
            --i;
        count += i;
        at += bounds[i];
    }
    return count + UnicodeText::graphemeBoundaries(text.mid(at)).size() - 1;
}

QString omittedMark(qint64 n)
{
    return n == 1 ? QStringLiteral("… 1 caractere omitido …")
                  : QStringLiteral("… %1 caracteres omitidos …").arg(kPtBr.toString(n));
}

// A text longer than head + tail characters keeps its first `head` and last `tail` characters with
// a line saying how many were left out between them.
QString keepEnds(const QString& text, int head, int tail)
{
    if (text.size() <= qsizetype(head) + tail)
        return text;
    const qsizetype h = headEnd(text, head);
    const qsizetype t = tailStart(text, tail);
    if (t <= h)
        return text;
    const qint64 omitted = graphemesIn(QStringView(text).mid(h, t - h));
    return text.left(h) + u'\n' + omittedMark(omitted) + u'\n' + text.mid(t);
}

QString jsonText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Numbers, booleans and null in their JSON spelling.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The fields each of our tools acts on, in the order the box shows them (the engine's own tools and
// the bridge's); every other field of a call follows them.
const QHash<QString, QStringList>& readFields()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("Bash"), {QStringLiteral("command"), QStringLiteral("timeout")}},
        {QStringLiteral("Read"), {QStringLiteral("file_path")}},
        {QStringLiteral("Write"), {QStringLiteral("file_path"), QStringLiteral("content")}},
        {QStringLiteral("Edit"),
         {QStringLiteral("file_path"), QStringLiteral("old_string"), QStringLiteral("new_string"),
          QStringLiteral("replace_all")}},
        {QStringLiteral("WebSearch"), {QStringLiteral("query")}},
        {QStringLiteral("TodoWrite"), {QStringLiteral("todos")}},
        {QStringLiteral("vusk_apps"),
         {QStringLiteral("op"), QStringLiteral("name"), QStringLiteral("bundleId")}},
        {QStringLiteral("vusk_applescript"),
         {QStringLiteral("script"), QStringLiteral("language"), QStringLiteral("confirm")}},
        {QStringLiteral("vusk_operate"), {QStringLiteral("goal"), QStringLiteral("max_steps")}},
        {QStringLiteral("vusk_schedule"),
         {QStringLiteral("op"), QStringLiteral("kind"), QStringLiteral("at"), QStringLiteral("timeOfDay"),
          QStringLiteral("intervalSeconds"), QStringLiteral("intervalMinutes"), QStringLiteral("screenGated"),
          QStringLiteral("prompt"), QStringLiteral("title"), QStringLiteral("id")}},
        {QStringLiteral("vusk_contacts"),
         {QStringLiteral("op"), QStringLiteral("name"), QStringLiteral("limit")}},
        {QStringLiteral("vusk_calendar"),
         {QStringLiteral("op"), QStringLiteral("title"), QStringLiteral("start"), QStringLiteral("end"),
          QStringLiteral("calendar"), QStringLiteral("notes"), QStringLiteral("id"), QStringLiteral("from"),
          QStringLiteral("days")}},
        {QStringLiteral("computer"),
         {QStringLiteral("action"), QStringLiteral("coordinate"), QStringLiteral("start_coordinate"),
          QStringLiteral("text"), QStringLiteral("scroll_direction"), QStringLiteral("scroll_amount"),
          QStringLiteral("duration"), QStringLiteral("region"), QStringLiteral("isSecure")}},
    };
    return table;
}

// ---- the command texts ----

// The command texts below name commands as the shell runs them, so they are matched in every
// spelling that runs the same: quotes and backslashes inside words are dropped (as the shell drops
// them), a blank stands for any run of white space, and a command's options may come in any order,
// grouping or long form.

// With `origin`, each kept character's offset in `text` is recorded too.
QString withoutQuoting(const QString& text, QList<qsizetype>* origin = nullptr)
{
    const qsizetype n = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    QString out(n, Qt::Uninitialized);
    char16_t* kept = reinterpret_cast<char16_t*>(out.data());
    if (origin)
        origin->resize(n);
    qsizetype* from = origin ? origin->data() : nullptr;
    qsizetype size = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c == u'\\') {
            // A backslash before a line feed joins the two lines.
            if (i + 1 < n && in[i + 1] == u'\n')
                ++i;
            continue;
        }
        if (c != u'\'' && c != u'"') {
            kept[size] = c;
            if (from)
                from[size] = i;
            ++size;
        }
    }
    out.truncate(size);
    if (origin)
        origin->resize(size);
    return out;
}

// An option and its other spellings: its letters, alone or grouped behind one "-", and its long
// names behind "--", each also shortened to at least `shortest` letters as the program accepts.
struct CommandOption
{
    QLatin1String letters;
    QList<std::pair<QLatin1String, int>> longNames;
};

// A command whose options all have to be given: "rm -rf" is rm with both of its options.
struct CommandWithOptions
{
    QLatin1String program;
    QLatin1String subcommand;
    QList<CommandOption> options;
    QLatin1String lettersWithArgument;
    QList<QLatin1String> globalOptionsWithArgument;
};

const CommandOption kRmRecursive{QLatin1String("r"), {{QLatin1String("recursive"), 1}}};
const CommandOption kRmForce{QLatin1String("f"), {{QLatin1String("force"), 1}}};
const CommandOption kPushForce{QLatin1String("f"),
                               {{QLatin1String("force"), 5}, {QLatin1String("force-with-lease"), 7}}};

const QHash<QLatin1String, CommandWithOptions>& commandsWithOptions()
{
    static const QHash<QLatin1String, CommandWithOptions> table{
        {QLatin1String("rm -rf"), {QLatin1String("rm"), {}, {kRmRecursive, kRmForce}, {}, {}}},
        {QLatin1String("rm -r"), {QLatin1String("rm"), {}, {kRmRecursive}, {}, {}}},
        {QLatin1String("git push --force"),
         {QLatin1String("git"),
          QLatin1String("push"),
          {kPushForce},
          QLatin1String("o"),
          // Lower-cased like the whole command, so "-c" stands for git's -C as well.
          {QLatin1String("-c"), QLatin1String("--git-dir"), QLatin1String("--work-tree"),
           QLatin1String("--namespace"), QLatin1String("--config-env")}}},
    };
    return table;
}

// A text made of words: matched where a word starts, any white space standing for a blank.
QRegularExpression phrasePattern(const QString& text)
{
    QStringList words;
    for (const QString& w : text.split(u' ', Qt::SkipEmptyParts))
        words << QRegularExpression::escape(w);
    QString pattern = words.join(QStringLiteral("\\s+"));
    if (text.endsWith(u' '))
        pattern += QStringLiteral("\\s");
    if (text.front().isLetterOrNumber())
        pattern.prepend(QStringLiteral("(?<!\\w)"));
    return QRegularExpression(pattern);
}

// A simple command of a script: its words (views into the script) and where each starts.
struct SimpleCommand
{
    QList<QStringView> words;
    QList<qsizetype> at;
};

// The simple commands of a script: separated by ; & | ( ) ` and line feeds, their words by runs of
// the white space the shell reads as blanks.
QList<SimpleCommand> simpleCommands(const QString& text)
{
    auto separator = [](char16_t c) {
        return c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')' || c == u'`' || c == u'\n';
    };
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    QList<SimpleCommand> out;
    SimpleCommand current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (separator(c)) {
            if (!current.words.isEmpty())
                out << std::exchange(current, {});
            ++i;
        } else if (blank(c)) {
            ++i;
        } else {
            const qsizetype from = i;
            while (i < n && !separator(text[i].unicode()) && !blank(text[i].unicode()))
                ++i;
            current.words << QStringView(text).mid(from, i - from);
            current.at << from;
        }
    }
    if (!current.words.isEmpty())
        out << current;
    return out;
}

// A match in a scanned text: where it starts, and where its last word starts.
struct Hit
{
    qsizetype start = 0;
    qsizetype end = 0;
};

// Where the commands run the rule's program with all of its options.
QList<Hit> optionHits(const QList<SimpleCommand>& commands, const CommandWithOptions& rule, bool firstOnly)
{
    QList<Hit> hits;
    for (const SimpleCommand& command : commands) {
        const QList<QStringView>& words = command.words;
        const qsizetype p = rule.program.size();
        for (qsizetype at = 0; at < words.size(); ++at) {
            const QStringView w = words[at];
            // The program by its name or by a path that ends in it.
            if (!w.endsWith(rule.program) || (w.size() > p && w[w.size() - p - 1] != u'/'))
                continue;
            qsizetype i = at + 1;
            if (!rule.subcommand.isEmpty()) {
                while (i < words.size() && words[i].startsWith(u'-'))
                    i += rule.globalOptionsWithArgument.contains(words[i]) ? 2 : 1;
                if (i >= words.size() || words[i] != rule.subcommand)
                    continue;
                ++i;
            }
            QList<bool> given(rule.options.size(), false);
            qsizetype completed = rule.options.isEmpty() ? command.at[at] : -1;
            for (; i < words.size() && words[i] != QLatin1String("--"); ++i) {
                const QStringView arg = words[i];
                const qsizetype argAt = command.at[i];
                if (arg.startsWith(QLatin1String("--"))) {
                    QStringView name = arg.mid(2);
                    if (const qsizetype eq = name.indexOf(u'='); eq >= 0)
                        name = name.left(eq);
                    for (qsizetype o = 0; o < rule.options.size(); ++o) {
                        for (const auto& [longName, shortest] : rule.options[o].longNames) {
                            if (name.size() >= shortest && longName.startsWith(name))
                                given[o] = true;
                        }
                    }
                } else if (arg.size() > 1 && arg.startsWith(u'-')) {
                    for (qsizetype k = 1; k < arg.size(); ++k) {
                        if (rule.lettersWithArgument.contains(arg[k])) {
                            // The rest of the word, or else the next word, is that option's value.
                            if (k == arg.size() - 1)
                                ++i;
                            break;
                        }
                        for (qsizetype o = 0; o < rule.options.size(); ++o) {
                            if (rule.options[o].letters.contains(arg[k]))
                                given[o] = true;
                        }
                    }
                }
                if (completed < 0 && !given.contains(false))
                    completed = argAt;
            }
            if (!given.contains(false)) {
                hits << Hit{command.at[at], completed};
                if (firstOnly)
                    return hits;
            }
        }
    }
    return hits;
}

struct CommandText
{
    QLatin1String text;
    const CommandWithOptions* options = nullptr;
    QRegularExpression phrase;
};

const QList<CommandText>& commandTexts()
{
    static const QList<CommandText> table = [] {
        static const char* texts[] = {"rm -rf",       "rm -r",       "sudo ",
                                      "mkfs",         "drop table",  "git push --force",
                                      "shutdown",     "empty trash", "esvaziar a lixeira",
                                      "send message", "delete ",     "keystroke return",
                                      "key code 36",  "://send",     "mailto:",
                                      "sms:",         "whatsapp:"};
        QList<CommandText> out;
        for (const char* t : texts) {
            const QLatin1String text(t);
            const auto rule = commandsWithOptions().constFind(text);
            out << CommandText{text, rule != commandsWithOptions().cend() ? &*rule : nullptr,
                               phrasePattern(QString(text))};
        }
        return out;
    }();
    return table;
}

// A text as the command texts read it: lower-cased, quotes and backslashes dropped.
struct Scan
{
    QString text;
    // For each character of `text`, its offset in the original; empty when lower-casing changed the
    // length (offsets are then only roughly known).
    QList<qsizetype> origin;
    std::optional<QList<SimpleCommand>> commands;

    explicit Scan(QStringView original, bool withOrigin = false)
    {
        const QString lower = original.toString().toLower();
        text = withoutQuoting(lower, withOrigin && lower.size() == original.size() ? &origin : nullptr);
    }
    const QList<SimpleCommand>& simple()
    {
        if (!commands)
            commands = simpleCommands(text);
        return *commands;
    }
    qsizetype originOf(qsizetype at) const { return at >= 0 && at < origin.size() ? origin[at] : 0; }
};

// Where the command text matches in the scanned text (offsets in the scan), at most `limit` of them.
QList<Hit> commandHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    if (rule.options) {
        QList<Hit> hits = optionHits(scan.simple(), *rule.options, limit == 1);
        if (hits.size() > limit)
            hits.resize(limit);
        return hits;
    }
    QList<Hit> hits;
    auto hit = [](const QRegularExpressionMatch& m) {
        return Hit{m.capturedStart(), std::max(m.capturedStart(), m.capturedEnd() - 1)};
    };
    if (limit == 1) {
        const QRegularExpressionMatch m = rule.phrase.match(scan.text);
        if (m.hasMatch())
            hits << hit(m);
        return hits;
    }
    QRegularExpressionMatchIterator it = rule.phrase.globalMatch(scan.text);
    while (it.hasNext() && hits.size() < limit)
        hits << hit(it.next());
    return hits;
}

// ---- the app's own settings ----

// `path` cleaned and, where it exists, with its links resolved (the rest is appended as written).
QString realForm(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QString rest;
    while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            return clean;
        rest.prepend(existing.mid(slash));
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return clean;
    return QDir::cleanPath(real + rest);
}

// The places only the app writes: its settings folder (with the settings file) and the maker-wide
// settings file beside it, and the folder of its data (where the engine's settings are written
// too). Each cleaned and with links resolved.
struct GuardedPlaces
{
    QStringList folders;
    // The maker-wide settings file that QSettings reads when the app's own lacks a key.
    QStringList files;
    // What a shell command is searched for: every form of the folders, also relative to the home
    // folder (the engine's working folder), and the settings file by its folder and name.
    QStringList needles;
    // What a reason points at in a line that names one of them.
    QStringList names;
};

GuardedPlaces guardedPlaces()
{
    const QString settingsFile = VuskSettings::shared().fileName();
    const QFileInfo settings(settingsFile);
    // The data folder's parent is named for the maker, as the settings folder is: both are ours.
    const QString dataParent = QFileInfo(DataFolder::path()).absolutePath();
    GuardedPlaces g;
    const QStringList homes{QDir::cleanPath(QDir::homePath()), realForm(QDir::homePath())};
    for (const QString& folder : {settings.absolutePath(), dataParent}) {
        for (const QString& form : {QDir::cleanPath(folder), realForm(folder)}) {
            if (form.isEmpty() || form == QLatin1String("/") || g.folders.contains(form))
                continue;
            g.folders << form;
            g.needles << form;
            for (const QString& home : homes) {
                if (form.startsWith(home + u'/'))
                    g.needles << form.mid(home.size() + 1);
            }
        }
    }
    const QString makerWide = settings.absolutePath() + QStringLiteral(".conf");
    g.files << QDir::cleanPath(makerWide) << realForm(makerWide);
    g.files.removeDuplicates();
    g.needles << settings.dir().dirName() + u'/' + settings.fileName() << g.files;
    g.needles.removeDuplicates();
    g.names << settings.fileName() << settings.dir().dirName() << QFileInfo(dataParent).fileName();
    return g;
}

bool insideGuarded(const QString& path, const GuardedPlaces& g)
{
    for (const QString& form : {QDir::cleanPath(path), realForm(path)}) {
        for (const QString& folder : g.folders) {
            if (form == folder || form.startsWith(folder + u'/'))
                return true;
        }
        if (g.files.contains(form))
            return true;
    }
    return false;
}

// The file a write or edit by the engine's tools lands in, resolved as the engine resolves it: "~"
// is the home folder, which is also the folder a relative path starts from.
std::optional<QString> writtenFile(const QString& shortName, const std::optional<QJsonObject>& input)
{
    static const QStringList writers{QStringLiteral("Write"), QStringLiteral("Edit"),
                                     QStringLiteral("MultiEdit"), QStringLiteral("NotebookEdit")};
    if (!input || !writers.contains(shortName))
        return std::nullopt;
    for (const char* key : {"file_path", "notebook_path"}) {
        const QJsonValue v = input->value(QLatin1String(key));
        if (!v.isString() || v.toString().isEmpty())
            continue;
        QString p = v.toString();
        if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
            p = QDir::homePath() + p.mid(1);
        return QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(p));
    }
    return std::nullopt;
}

QString userName()
{
    static const QString name = [] {
        const passwd* pw = ::getpwuid(::getuid());
        return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }();
    return name;
}

// A shell text with the spellings of a path that the shell makes the same undone: quotes and
// backslashes dropped, "~", "~user", $HOME, ${HOME} and the XDG folder variables expanded, repeated
// slashes and "/./" made one slash.
QString pathsSpelledOut(QStringView text)
{
    QString out = withoutQuoting(text.toString());
    QList<std::pair<QString, QString>> variables{{QStringLiteral("HOME"), QDir::homePath()}};
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            variables.append({QString::fromLatin1(name), value});
    }
    for (const auto& [name, value] : variables) {
        out.replace(QStringLiteral("${") + name + u'}', value);
        out.replace(QRegularExpression(QStringLiteral("\\$") + name + QStringLiteral("(?![A-Za-z0-9_])")),
                    value);
    }
    // "~" or "~user" at the start of a word.
    static const QRegularExpression tilde(
        QStringLiteral("(^|[\\s=:;&|()`<>])~([A-Za-z0-9._-]*)(?=/|$|[\\s;&|()`<>])"));
    QString expanded;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = tilde.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString user = m.captured(2);
        if (!user.isEmpty() && user != userName())
            continue;
        expanded += QStringView(out).mid(last, m.capturedStart(2) - 1 - last);
        expanded += QDir::homePath();
        last = m.capturedEnd(2);
    }
    expanded += QStringView(out).mid(last);
    static const QRegularExpression slashes(QStringLiteral("/(\\./)*/*"));
    expanded.replace(slashes, QStringLiteral("/"));
    return expanded;
}

bool namesGuarded(QStringView text, const GuardedPlaces& g)
{
    const QString spelled = pathsSpelledOut(text);
    return std::any_of(g.needles.cbegin(), g.needles.cend(),
                       [&](const QString& needle) { return spelled.contains(needle); });
}

// Where in a line a guarded place is named, roughly: the first of their names.
qsizetype guardedNameAt(QStringView line, const GuardedPlaces& g)
{
    qsizetype best = -1;
    for (const QString& name : g.names) {
        const qsizetype at = line.indexOf(name);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return std::max<qsizetype>(best, 0);
}

// ---- fillers ----

bool isHangulFiller(char32_t c)
{
    return c == 0x3164 || c == 0x115F || c == 0x1160 || c == 0xFFA0;
}

// White space of any kind and the characters that draw nothing like it (Hangul fillers, the blank
// Braille pattern), as a run inside a line may be made of.
bool isSpacing(char32_t c)
{
    return c == u' ' || c == u'\t' || UnicodeText::isSpaceSeparator(c) || isHangulFiller(c) || c == 0x2800;
}

// A character that draws nothing: spacing, other white space, format characters, variation
// selectors and the other invisible joiners.
bool drawsNothing(char32_t c)
{
    if (isSpacing(c) || QChar::isSpace(c))
        return true;
    if (c >= 0xFE00 && c <= 0xFE0F)
        return true;
    if (c >= 0xE0100 && c <= 0xE01EF)
        return true;
    if (c == 0x034F || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || c == 0x115F)
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

bool blankLine(QStringView line)
{
    for (qsizetype i = 0; i < line.size();) {
        const char32_t c = UnicodeText::codePointAt(line, i);
        if (!drawsNothing(c))
            return false;
        i += c > 0xFFFF ? 2 : 1;
    }
    return true;
}

// Runs of more than 8 spacing characters become one mark with their count; an indentation of
// plain blanks and tabs at the start of a line, up to 64 of them, stays as written.
QString spacingFolded(QStringView line, bool atLineStart = true)
{
    constexpr qsizetype kLongestRun = 8;
    constexpr qsizetype kIndentation = 64;
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < line.size();) {
        char32_t c = UnicodeText::codePointAt(line, i);
        if (!isSpacing(c)) {
            i += c > 0xFFFF ? 2 : 1;
            continue;
        }
        const qsizetype from = i;
        qsizetype count = 0;
        bool plain = true;
        while (i < line.size() && isSpacing(c = UnicodeText::codePointAt(line, i))) {
            plain = plain && (c == u' ' || c == u'\t');
            i += c > 0xFFFF ? 2 : 1;
            ++count;
        }
        if (count <= kLongestRun || (from == 0 && atLineStart && plain && count <= kIndentation))
            continue;
        out += line.mid(copied, from - copied);
        out += QStringLiteral("⟨%1 espaços⟩").arg(kPtBr.toString(qint64(count)));
        copied = i;
    }
    if (copied == 0)
        return line.toString();
    out += line.mid(copied);
    return out;
}

// A bounded piece of a line, for a reason or a fold: about `width` code units from `from`, with
// "…" where cut, white space folded and every mark applied.
QString linePiece(QStringView line, qsizetype from, qsizetype width)
{
    from = std::clamp<qsizetype>(from, 0, line.size());
    // The piece starts just before the match, wherever it stands in its line, so that a card too
    // narrow for the whole piece still shows the match within its first lines.
    qsizetype to = std::min(line.size(), from + width);
    // One that would start inside a run of spacing takes the whole run, which folds into one mark
    // saying how long it is.
    while (from > 0 && from < line.size() && isSpacing(line[from].unicode()) && isSpacing(line[from - 1].unicode()))
        --from;
    if (from > 0 && line[from].isLowSurrogate())
        --from;
    if (to < line.size() && line[to].isLowSurrogate())
        ++to;
    QString piece = spacingFolded(line.mid(from, to - from));
    if (from > 0)
        piece.prepend(QChar(0x2026));
    if (to < line.size())
        piece.append(QChar(0x2026));
    return UnicodeText::withVisibleControls(piece, UnicodeText::LineBreaks::Mark);
}

QString counted(qint64 n, const char* one, const char* many)
{
    return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                  : kPtBr.toString(n) + u' ' + QLatin1String(many);
}

QStringList valueLines(const QString& value)
{
    QStringList lines = value.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// ---- what matched, line by line ----

// One rule's match in the examined value: the first line it is on (0-based), where in that line,
// and on how many other lines it matches too.
struct LineMatch
{
    qsizetype line = 0;
    qsizetype at = 0;
    qsizetype more = 0;
};

// The first line (`ends` the end offset of each) through which the value matches, when
// `prefixTest(end)` tests the value up to an offset: found by halving.
template <typename PrefixTest>
qsizetype firstMatchingPrefix(const QList<qsizetype>& ends, PrefixTest prefixTest)
{
    qsizetype lo = 0, hi = ends.size() - 1; // the prefix through line `hi` matches: it is the whole
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (prefixTest(ends[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return hi;
}

// The lines that match one rule that matches the whole value: `lineTest(i, &at)` tests line i
// alone. A rule that matches no line alone (a match that spans lines) is placed on the line given
// by `spanning()`, the line where the match ends.
template <typename LineTest, typename Spanning>
LineMatch locate(qsizetype lineCount, LineTest lineTest, Spanning spanning, QList<bool>& hitLines)
{
    LineMatch found;
    bool any = false;
    for (qsizetype i = 0; i < lineCount; ++i) {
        qsizetype at = 0;
        if (!lineTest(i, &at))
            continue;
        hitLines[i] = true;
        if (!any) {
            found.line = i;
            found.at = at;
            any = true;
        } else {
            ++found.more;
        }
    }
    if (any)
        return found;
    const qsizetype hi = std::clamp<qsizetype>(spanning(), 0, lineCount - 1);
    found.line = hi;
    hitLines[hi] = true;
    if (hi > 0)
        hitLines[hi - 1] = true;
    return found;
}

struct Reading
{
    Verdict verdict;
    QStringList reasons;
    // The field whose lines were searched, and which of its lines hold a match.
    QString examinedKey;
    QList<bool> hitLines;
    // Fields that alone made the call ask (a guarded path, "op", "mode").
    QStringList hitFields;
    bool nameHit = false;
    // What a long line of the box is searched for when it is cut.
    QList<const CommandText*> commandRules;
    bool commandNamesGuarded = false;
};

const QString kAsksFor = QStringLiteral("Pede confirmação por: ");

QString matchReason(const QString& what, qsizetype line, const QString& piece, qsizetype more)
{
    QString reason = kAsksFor + what + QStringLiteral(" — linha ") + kPtBr.toString(qint64(line + 1)) +
                     QStringLiteral(": `") + piece + u'`';
    if (more > 0)
        reason += QStringLiteral(" (e mais ") + counted(more, "linha", "linhas") + u')';
    return reason;
}

using JsonField::str;

// The gate's tests, in their order: the tool's name, schedule and calendar operations, the command
// texts, host mode; and the app's own settings. With `why`, the reasons and the lines too.
Reading read(const QString& shortName, const std::optional<QJsonObject>& input, bool why)
{
    Reading r;
    const QString name = shortName.toLower();
    static const char* nameKeywords[] = {"send",    "delete", "remove", "buy", "pay",
                                         "publish", "trash",  "empty",  "kill"};
    for (const char* k : nameKeywords) {
        if (name.contains(QLatin1String(k))) {
            r.verdict.ask = r.nameHit = true;
            r.reasons << kAsksFor + QStringLiteral("o nome da ferramenta contém `%1`").arg(QLatin1String(k));
        }
    }
    const auto opText = str(input, "op");
    const QString op = opText ? opText->toLower() : QString();
    if (opText && name.contains(QLatin1String("schedule")) &&
        (op == QLatin1String("create") || op == QLatin1String("cancel"))) {
        r.verdict.ask = true;
        r.hitFields << QStringLiteral("op");
        r.reasons << kAsksFor + QStringLiteral("cria ou cancela uma tarefa agendada");
    }
    if (opText && name.contains(QLatin1String("calendar")) &&
        (op == QLatin1String("create") || op == QLatin1String("delete"))) {
        r.verdict.ask = true;
        r.hitFields << QStringLiteral("op");
        r.reasons << kAsksFor + QStringLiteral("cria ou apaga um evento da agenda");
    }
    const auto commandValue = str(input, "command");
    std::optional<QString> scriptValue;
    if (!commandValue)
        scriptValue = str(input, "script");
    const QString value = commandValue.value_or(scriptValue.value_or(QString()));
    r.examinedKey = commandValue  ? QStringLiteral("command")
                    : scriptValue ? QStringLiteral("script")
                                  : QString();
    // The verdict alone needs no more than one match; the settings are looked at in any case,
    // since they ask even when every other call is let through.
    Scan whole(why || !r.verdict.ask ? QStringView(value) : QStringView(), why);
    QList<Hit> wholeHits;
    if (why || !r.verdict.ask) {
        for (const CommandText& rule : commandTexts()) {
            const QList<Hit> hits = commandHits(rule, whole, 1);
            if (hits.isEmpty())
                continue;
            r.verdict.ask = true;
            if (!why)
                break;
            r.commandRules << &rule;
            wholeHits << hits.first();
        }
    }
    const bool host = str(input, "mode") == QStringLiteral("host");
    if (host) {
        r.verdict.ask = true;
        r.hitFields << QStringLiteral("mode");
    }

    // The app's own settings: only a write to them, or a command that names them, is looked at
    // further (the paths are asked of the file system).
    const std::optional<QString> written = writtenFile(shortName, input);
    std::optional<GuardedPlaces> guarded;
    if (written || !value.isEmpty())
        guarded = guardedPlaces();
    if (written && insideGuarded(*written, *guarded)) {
        r.verdict.touchesSettings = true;
        r.hitFields << QStringLiteral("file_path") << QStringLiteral("notebook_path");
    }
    if (!value.isEmpty() && namesGuarded(value, *guarded)) {
        r.verdict.touchesSettings = true;
        r.commandNamesGuarded = true;
    }
    r.verdict.ask = r.verdict.ask || r.verdict.touchesSettings;
    if (!why)
        return r;

    // The lines: each line alone first, the whole line list only for what spans lines.
    const QStringList lines = valueLines(value);
    QList<qsizetype> ends;
    ends.reserve(lines.size());
    {
        qsizetype at = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            at = value.indexOf(u'\n', at + 1);
            ends << (at < 0 ? value.size() : at);
        }
    }
    r.hitLines = QList<bool>(lines.size(), false);
    QStringList commandReasons;
    if (!r.commandRules.isEmpty()) {
        QList<Scan> scans;
        scans.reserve(lines.size());
        for (const QString& line : lines)
            scans.emplace_back(line, true);
        QList<std::pair<qsizetype, qsizetype>> said;
        for (qsizetype k = 0; k < r.commandRules.size(); ++k) {
            const CommandText* rule = r.commandRules[k];
            const LineMatch m = locate(
                lines.size(),
                [&](qsizetype i, qsizetype* at) {
                    const QList<Hit> hits = commandHits(*rule, scans[i], 1);
                    if (hits.isEmpty())
                        return false;
                    *at = scans[i].originOf(hits.first().start);
                    return true;
                },
                [&] {
                    // The match in the whole value says where it ends, unless lower-casing moved
                    // the offsets: then the first lines that match are looked for.
                    if (!whole.origin.isEmpty()) {
                        const qsizetype end = whole.originOf(wholeHits[k].end);
                        return qsizetype(std::lower_bound(ends.cbegin(), ends.cend(), end) - ends.cbegin());
                    }
                    return firstMatchingPrefix(ends, [&](qsizetype end) {
                        Scan prefix(QStringView(value).left(end));
                        return !commandHits(*rule, prefix, 1).isEmpty();
                    });
                },
                r.hitLines);
            // "rm -r" where "rm -rf" was found already says nothing new.
            if (said.contains(std::pair(m.line, m.at)))
                continue;
            said.append({m.line, m.at});
            commandReasons << matchReason(QStringLiteral("`%1`").arg(QString(rule->text).trimmed()), m.line,
                                          linePiece(lines[m.line], m.at - kReasonLead, kReasonWindow),
                                          m.more);
        }
    }
    if (r.verdict.touchesSettings) {
        if (r.commandNamesGuarded) {
            const LineMatch m = locate(
                lines.size(),
                [&](qsizetype i, qsizetype* at) {
                    if (!namesGuarded(lines[i], *guarded))
                        return false;
                    *at = guardedNameAt(lines[i], *guarded);
                    return true;
                },
                [&] {
                    return firstMatchingPrefix(ends, [&](qsizetype end) {
                        return namesGuarded(QStringView(value).left(end), *guarded);
                    });
                },
                r.hitLines);
            r.reasons.prepend(matchReason(QStringLiteral("altera as configurações do app"), m.line,
                                          linePiece(lines[m.line], m.at - kReasonLead, kReasonWindow),
                                          m.more));
        } else {
            r.reasons.prepend(kAsksFor + QStringLiteral("altera as configurações do app"));
        }
    }
    r.reasons << commandReasons;
    if (host)
        r.reasons << kAsksFor + QStringLiteral("roda no modo host");
    return r;
}

// ---- the box ----

struct Row
{
    QString text;
    // Holds what made the call ask: never left out.
    bool hit = false;
};

// A value's lines as rows under their prefixes: runs of two or more blank lines fold into one line
// with their count, runs of three or more equal lines into the first and a line with the count of
// the others, long runs of white space into marks.
void addValueRows(QList<Row>& rows, const QStringList& lines, const QList<bool>& hits,
                  const QString& firstPrefix, const QString& prefix)
{
    auto add = [&](const QString& text, bool hit) { rows << Row{prefix + text, hit}; };
    const qsizetype first = rows.size();
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i + 1;
        if (blankLine(lines[i])) {
            while (j < n && blankLine(lines[j]))
                ++j;
            add(j - i == 1 ? QString()
                           : QStringLiteral("⋯ %1 linhas em branco ⋯").arg(kPtBr.toString(qint64(j - i))),
                false);
            i = j;
            continue;
        }
        while (j < n && lines[j] == lines[i])
            ++j;
        const bool hit = std::any_of(hits.cbegin() + std::min(i, hits.size()),
                                     hits.cbegin() + std::min(j, hits.size()), [](bool b) { return b; });
        if (j - i >= 3) {
            add(spacingFolded(lines[i]), hit);
            add(QStringLiteral("⋯ a linha `%1` mais %2 vezes ⋯")
                    .arg(linePiece(lines[i], 0, 60), kPtBr.toString(qint64(j - i - 1))),
                false);
            i = j;
            continue;
        }
        for (; i < j; ++i)
            add(spacingFolded(lines[i]), i < hits.size() && hits[i]);
    }
    if (rows.size() > first)
        rows[first].text.replace(0, prefix.size(), firstPrefix);
}

// Where a long row is cut around its matches: the offsets in the row that made the call ask.
QList<qsizetype> rowHits(const QString& row, const Reading& r, const GuardedPlaces* guarded)
{
    constexpr qsizetype kMostHits = 64;
    QList<qsizetype> out;
    Scan scan(row, true);
    for (const CommandText* rule : r.commandRules) {
        for (const Hit& hit : commandHits(*rule, scan, kMostHits))
            out << scan.originOf(hit.start);
    }
    if (guarded) {
        for (const QString& name : guarded->names) {
            for (qsizetype at = row.indexOf(name); at >= 0 && out.size() < 4 * kMostHits;
                 at = row.indexOf(name, at + name.size()))
                out << at;
        }
    }
    return out;
}

// The rows as one text; beyond the bound, the beginning, the end and every row that holds a match
// with its neighbours, with what was left out between them said on a line of its own.
QString laidOut(const QList<Row>& rows, const Reading& r)
{
    QString whole;
    QList<qsizetype> starts;
    starts.reserve(rows.size());
    for (const Row& row : rows) {
        if (!starts.isEmpty())
            whole += u'\n';
        starts << whole.size();
        whole += row.text;
    }
    if (whole.size() <= kDetailBound)
        return whole;

    constexpr qsizetype kLongRow = 4000;  // a row up to this long is kept whole
    constexpr qsizetype kAround = 1000;   // else this much on either side of each match
    constexpr qsizetype kNeighbour = 300; // and this much of the rows next to it
    constexpr qsizetype kBudget = 400000; // the most that matches keep
    std::optional<GuardedPlaces> guarded;
    if (r.commandNamesGuarded)
        guarded = guardedPlaces();
    QList<std::pair<qsizetype, qsizetype>> kept{{0, headEnd(whole, kHead)},
                                                {tailStart(whole, kTail), whole.size()}};
    auto end = [&](qsizetype i) { return starts[i] + rows[i].text.size(); };
    qsizetype budget = kBudget;
    for (qsizetype i = 0; i < rows.size() && budget > 0; ++i) {
        if (!rows[i].hit)
            continue;
        if (i > 0)
            kept.append({std::max(starts[i - 1], end(i - 1) - kNeighbour), end(i - 1)});
        if (i + 1 < rows.size())
            kept.append({starts[i + 1], std::min(end(i + 1), starts[i + 1] + kNeighbour)});
        const QString& row = rows[i].text;
        QList<qsizetype> hits;
        if (row.size() > kLongRow)
            hits = rowHits(row, r, guarded ? &*guarded : nullptr);
        if (hits.isEmpty()) {
            kept.append({starts[i], end(i)});
            budget -= row.size();
        } else {
            for (qsizetype at : hits) {
                kept.append({starts[i] + std::max<qsizetype>(0, at - kAround),
                             starts[i] + std::min(row.size(), at + kAround)});
                budget -= 2 * kAround;
            }
        }
    }
    std::sort(kept.begin(), kept.end());
    QString out;
    qsizetype done = 0;
    for (auto [from, to] : kept) {
        if (from > 0 && whole[from].isLowSurrogate())
            --from;
        if (to < whole.size() && whole[to].isLowSurrogate())
            ++to;
        if (to <= done)
            continue;
        // Pieces that only a line break parts run on.
        if (from > done && from - done <= 1)
            from = done;
        if (from > done) {
            if (!out.isEmpty() && !out.endsWith(u'\n'))
                out += u'\n';
            out += QStringLiteral("  ") +
                   omittedMark(graphemesIn(QStringView(whole).mid(done, from - done))) + u'\n';
            // A piece that starts inside a row is indented, so that it cannot pass for a field.
            if (whole[from - 1] != u'\n')
                out += QStringLiteral("  ");
        } else {
            from = done;
        }
        out += QStringView(whole).mid(from, to - from);
        done = to;
    }
    return out;
}

QString detailOf(const QString& shortName, const std::optional<QJsonObject>& input, const Reading& r)
{
    QList<Row> rows;
    for (const QString& line : keepEnds(shortName, kNameHead, kNameTail).split(u'\n'))
        rows << Row{line, r.nameHit};
    // One field: "key: value", or a value of several lines under its key, indented, so that no line
    // of a value can pass for another field. The shell command reads as a prompt line.
    auto add = [&](const QString& key, const QJsonValue& value) {
        const QString shownKey = keepEnds(key, kNameHead, kNameTail);
        const QStringList lines = valueLines(jsonText(value));
        const bool examined = key == r.examinedKey && value.isString();
        const QList<bool> hits = examined ? r.hitLines : QList<bool>(1, r.hitFields.contains(key));
        const bool prompt =
            shortName == QLatin1String("Bash") && key == QLatin1String("command") && value.isString();
        if (prompt) {
            addValueRows(rows, lines, hits, QStringLiteral("$ "), QStringLiteral("  "));
        } else if (lines.size() == 1) {
            addValueRows(rows, lines, hits, shownKey + QStringLiteral(": "), QString());
        } else {
            rows << Row{shownKey + u':', false};
            addValueRows(rows, lines, hits, QStringLiteral("  "), QStringLiteral("  "));
        }
    };
    if (input) {
        const QStringList fields = readFields().value(shortName);
        for (const QString& key : fields) {
            if (input->contains(key))
                add(key, input->value(key));
        }
        for (auto it = input->constBegin(); it != input->constEnd(); ++it) {
            if (!fields.contains(it.key()))
                add(it.key(), it.value());
        }
    }
    return UnicodeText::withVisibleControls(laidOut(rows, r), UnicodeText::LineBreaks::OnlyLineFeeds);
}

QString sizeOf(const std::optional<QJsonObject>& input)
{
    qint64 lines = 0, characters = 0;
    if (input) {
        for (auto it = input->constBegin(); it != input->constEnd(); ++it) {
            const QString value = jsonText(it.value());
            lines += value.count(u'\n') + 1;
            characters += graphemesIn(value);
        }
    }
    return counted(lines, "linha", "linhas") + QStringLiteral(" · ") +
           counted(characters, "caractere", "caracteres");
}

} // namespace

Verdict verdict(const QString& shortName, const std::optional<QJsonObject>& input)
{
    return read(shortName, input, false).verdict;
}

Examined examine(const QString& shortName, const std::optional<QJsonObject>& input)
{
    const Reading r = read(shortName, input, true);
    return Examined{r.verdict, r.reasons, detailOf(shortName, input, r), sizeOf(input)};
}

} // namespace ApprovalGate
