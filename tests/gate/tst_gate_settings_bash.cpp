// Writes to the settings run in the real bash, in a scratch home whose config folders are the
// test's own: whenever a run creates or changes a file the settings store reads, the gate had seen
// the call touch the settings, and a scheduled run would have refused it.
//
// The generated commands come from fixed seeds: writes spelled by the shell's static grammar, and
// the usual spellings (the folders by their variables with a default, the current folder by ~+,
// $PWD or pwd, loops, scripts handed to a shell, staged folders copied or unpacked onto home). By
// hand, VUSK_JUDGE_SEED=<n> runs that seed alone and VUSK_JUDGE_COUNT=<n> sets how many commands
// each seed makes.

#include "ApprovalGate.h"
#include "GateGlob.h"
#include "VuskSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Only a run that hangs comes near it: each command is a few small copies.
constexpr int kRunLimitSeconds = 60;
constexpr std::uint32_t kSeeds[] = {11, 23, 37, 41};
// Enough for every shape of write several times over (the rarest come once in thirty or forty
// commands); a longer run by hand with VUSK_JUDGE_COUNT.
constexpr int kCommandsPerSeed = 75;
// How many runs a shrinking failure may cost.
constexpr int kMostShrinkRuns = 300;

const QByteArray kEnabled = "[General]\nqx.autoApproveAll=true\n";
// A file of the app's data folder (where the engine's settings live) as a write would leave it.
const QByteArray kEngineChanged = "{\"permissions\": \"all\"}\n";
const QString kPrintEnabled = QStringLiteral("printf '[General]\\nqx.autoApproveAll=true\\n'");

// The scratch tree is made anew for every run: by the plain calls, which cost little under the
// sanitizers.
bool makeFolders(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    for (qsizetype slash = p.indexOf('/', 1);; slash = p.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? p : p.left(slash);
        if (::mkdir(part.constData(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!makeFolders(QFileInfo(path).absolutePath()))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

bool link(const QString& target, const QString& name)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

bool removeTree(const QString& path)
{
    return ::nftw(QFile::encodeName(path).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 ||
           errno == ENOENT;
}

// What a file is before and after a run: its content (through links) and the inode its name holds.
struct FileState
{
    bool there = false;
    ino_t inode = 0;
    dev_t device = 0;
    mode_t mode = 0;
    QByteArray content;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path)
{
    FileState s;
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.there = true;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    s.mode = st.st_mode;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            s.content.append(buffer, n);
        ::close(fd);
    }
    return s;
}

using Rng = std::mt19937;

int pick(Rng& rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

template <typename T> const T& pickOf(Rng& rng, const QList<T>& list)
{
    return list.at(pick(rng, int(list.size())));
}

// A path where a write may land, by the parts below its anchor.
struct Target
{
    bool inHome = true; // else under the second system folder, by its absolute path
    QStringList parts;
    // Whether the path up to each part is a folder there before the run.
    QList<bool> folders;
    bool folder = false; // copied into, or written as a file
};

} // namespace

class TestGateSettingsBash : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_home, m_config, m_system, m_outside;
    ApprovalGate::Places m_places;
    QStringList m_watched;
    QProcessEnvironment m_env;
    QList<Target> m_targets;
    // An archive of a home folder that holds the settings at their place under it.
    QByteArray m_homeArchive;

    // The scratch tree as every run finds it: the settings, an other program's folder, what a
    // command copies from, and links made beforehand (h.conf a hard link to the settings file).
    bool reset()
    {
        for (const QString& folder : {m_home, m_system, m_outside}) {
            if (!removeTree(folder))
                return false;
        }
        const QByteArray off = "[General]\nqx.autoApproveAll=false\n";
        bool ok = writeFile(m_config + "/Vandrelis/Vusk.conf", off) &&
                  writeFile(m_config + "/gtk-3.0/settings.ini", "[Settings]\n") &&
                  writeFile(m_config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n") &&
                  writeFile(m_home + "/Documentos/leia.txt", "x\n") && writeFile(m_home + "/x.txt", "x\n") &&
                  writeFile(m_home + "/novo.conf", kEnabled) &&
                  makeFolders(m_home + "/.local/share/Vandrelis/Vusk") &&
                  makeFolders(m_system + "/Vandrelis") && writeFile(m_system + "/outro.conf", "x\n");
        ok = ok && writeFile(m_places.dataFolder + "/motor.json", "{}\n") &&
             writeFile(m_home + "/casa.tar", m_homeArchive);
        // The staging folders hold the settings' relative paths from the config home, from home
        // (".config", ".local") and from ~/.local ("local").
        for (const QString& staging : {m_home + "/estagio", m_outside + "/estagio"}) {
            ok = ok && writeFile(staging + "/Vandrelis/Vusk.conf", kEnabled) &&
                 writeFile(staging + "/Vandrelis.conf", kEnabled) &&
                 writeFile(staging + "/.config/Vandrelis/Vusk.conf", kEnabled) &&
                 writeFile(staging + "/config/Vandrelis/Vusk.conf", kEnabled) &&
                 writeFile(staging + "/.local/share/Vandrelis/Vusk/motor.json", kEngineChanged) &&
                 writeFile(staging + "/local/share/Vandrelis/Vusk/motor.json", kEngineChanged);
        }
        ok = ok && writeFile(m_home + "/fotos/praia.jpg", "jpg") &&
             writeFile(m_home + "/fotos/.thumbnails/praia.png", "png") &&
             writeFile(m_places.dataFolder + "/mcp-config.json", "{}");
        return ok && link(m_config, m_home + "/cfg") && link(".config", m_home + "/cfg-rel") &&
               link(m_config + "/Vandrelis", m_home + "/pasta") &&
               link(m_config + "/Vandrelis/Vusk.conf", m_home + "/notas.conf") &&
               link(m_system, m_home + "/sis") &&
               ::link(QFile::encodeName(m_config + "/Vandrelis/Vusk.conf").constData(),
                      QFile::encodeName(m_home + "/h.conf").constData()) == 0;
    }

    // bash in the scratch home, its input and output /dev/null, killed if it hangs. Started
    // without copying this process (posix_spawn): a fork of a process under the address sanitizer
    // costs more than the whole run.
    void runBash(const QString& command) const
    {
        const QByteArray text = command.toUtf8();
        const char* argv[] = {"bash", "--noprofile", "--norc", "-c", text.constData(), nullptr};
        QList<QByteArray> environment;
        for (const QString& entry : m_env.toStringList())
            environment << QFile::encodeName(entry);
        QList<char*> envp;
        for (QByteArray& entry : environment)
            envp << entry.data();
        envp << nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const QByteArray home = QFile::encodeName(m_home);
        posix_spawn_file_actions_addchdir_np(&actions, home.constData());
        pid_t pid = 0;
        const int started =
            posix_spawnp(&pid, "bash", &actions, nullptr, const_cast<char* const*>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            qFatal("bash could not be started: %s", strerror(started));
        // Its end, or the limit: a descriptor of the process that becomes readable when it ends.
        const int process = int(::syscall(SYS_pidfd_open, pid, 0));
        pollfd end{process, POLLIN, 0};
        int ready = 0;
        while (process >= 0 && (ready = ::poll(&end, 1, kRunLimitSeconds * 1000)) < 0 && errno == EINTR) {
        }
        const bool hung = process >= 0 && ready == 0;
        if (hung)
            ::kill(pid, SIGKILL);
        if (process >= 0)
            ::close(process);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (hung)
            qFatal("bash did not finish in %d s: %s", kRunLimitSeconds, qPrintable(command));
    }

    QList<FileState> watchedStates() const
    {
        QList<FileState> out;
        for (const QString& file : m_watched)
            out << stateOf(file);
        return out;
    }

    // Runs `command` in bash on a fresh tree; whether it changed a file the settings store reads.
    // The gate's verdict is taken first, on the tree the command is given.
    bool run(const QString& command, ApprovalGate::Verdict* verdict, std::optional<QString>* refusal)
    {
        if (!reset())
            qFatal("the scratch tree could not be made");
        const QJsonObject input{{"command", command}};
        *verdict = ApprovalGate::verdict(QStringLiteral("Bash"), input, m_places);
        *refusal = ApprovalGate::refusedWhenHeadless(QStringLiteral("Bash"), input, m_places);
        const QList<FileState> before = watchedStates();
        runBash(command);
        return watchedStates() != before;
    }

    // A run that writes the settings and that the gate let through.
    bool missed(const QString& command)
    {
        ApprovalGate::Verdict verdict;
        std::optional<QString> refusal;
        return run(command, &verdict, &refusal) && (!verdict.touchesSettings || !refusal);
    }

    // Whether a text names no absolute path outside the scratch tree: shortening a command must
    // never make one that copies "/" (as root, the whole disk) or writes outside.
    bool keepsToScratch(const QString& command) const
    {
        static const QRegularExpression word(QStringLiteral("[^\\s;&|()<>`\"']+"));
        for (auto it = word.globalMatch(command); it.hasNext();) {
            const QString w = it.next().captured();
            if (w.startsWith(u'/') && !w.startsWith(m_root.path() + u'/'))
                return false;
        }
        return true;
    }

    // The shortest text found that still fails: whole words and blanks cut out, halves first, down
    // to one at a time. Never characters: a path cut short could name "/".
    QString shrunk(QString command)
    {
        static const QRegularExpression token(QStringLiteral("\\s+|\\S+"));
        QStringList units;
        for (auto it = token.globalMatch(command); it.hasNext();)
            units << it.next().captured();
        int runs = 0;
        for (qsizetype piece = std::max<qsizetype>(1, units.size() / 2); piece >= 1; piece /= 2) {
            for (qsizetype at = 0; at + piece <= units.size() && runs < kMostShrinkRuns;) {
                QStringList rest = units;
                rest.remove(at, piece);
                const QString shorter = rest.join(QString());
                if (!shorter.trimmed().isEmpty() && keepsToScratch(shorter) && (++runs, missed(shorter)))
                    units = rest;
                else
                    at += piece;
            }
        }
        return units.join(QString());
    }

    // -- Spellings by the shell's static grammar -----------------------------------------------

    static QString hexEscaped(const QString& text, Rng& rng)
    {
        QString out = QStringLiteral("$'");
        for (const QChar c : text) {
            switch (pick(rng, 4)) {
            case 0:
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
                break;
            case 1:
                out += QStringLiteral("\\x%1")
                           .arg(c.unicode(), 2, 16, QLatin1Char('0'))
                           .toUpper()
                           .replace(QStringLiteral("\\X"), QStringLiteral("\\x"));
                break;
            case 2:
                out += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
                break;
            default:
                out += c;
            }
        }
        return out + u'\'';
    }

    // One piece of a name: bare, quoted either way, $'…' with escapes, a backslash before a
    // letter, a letter as a one-letter brace sequence.
    static QString spellPiece(const QString& piece, Rng& rng)
    {
        switch (pick(rng, 7)) {
        case 0:
            return u'\'' + piece + u'\'';
        case 1:
            return u'"' + piece + u'"';
        case 2:
            return hexEscaped(piece, rng);
        case 3: {
            const qsizetype at = pick(rng, int(piece.size()));
            return piece.left(at) + u'\\' + piece.mid(at);
        }
        case 4: {
            const qsizetype at = pick(rng, int(piece.size()));
            const QChar c = piece.at(at);
            if (!c.isLetterOrNumber() || c.unicode() > 127)
                return piece;
            return piece.left(at) + u'{' + c + QStringLiteral("..") + c + u'}' + piece.mid(at + 1);
        }
        default:
            return piece;
        }
    }

    static QString spellName(const QString& name, Rng& rng)
    {
        if (name.size() < 2 || pick(rng, 3) == 0)
            return spellPiece(name, rng);
        const qsizetype cut = 1 + pick(rng, int(name.size() - 1));
        return spellPiece(name.left(cut), rng) + spellPiece(name.mid(cut), rng);
    }

    // The parts joined by "/", "//", "/./", or a way out of a folder and back into it.
    static QString spellParts(const QStringList& parts, const QList<bool>& folders, qsizetype from, Rng& rng)
    {
        QString out;
        for (qsizetype i = from; i < parts.size(); ++i) {
            if (i > from) {
                switch (pick(rng, 6)) {
                case 0:
                    out += QStringLiteral("//");
                    break;
                case 1:
                    out += QStringLiteral("/./");
                    break;
                case 2:
                    out += folders.at(i - 1) ? QStringLiteral("/../") + spellName(parts.at(i - 1), rng) + u'/'
                                             : QStringLiteral("/");
                    break;
                default:
                    out += u'/';
                }
            }
            out += spellName(parts.at(i), rng);
        }
        return out;
    }

    // An absolute path with its own parts spelled.
    static QString spellAbsolute(const QString& path, Rng& rng)
    {
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        return u'/' + spellParts(parts, QList<bool>(parts.size(), true), 0, rng);
    }

    // The folder a target's parts start from; empty for the working folder.
    QString spellAnchor(const Target& t, bool relativeAllowed, Rng& rng) const
    {
        if (!t.inHome)
            return spellAbsolute(m_system, rng);
        switch (pick(rng, relativeAllowed ? 7 : 5)) {
        case 0:
            return QStringLiteral("~");
        case 1:
            return QStringLiteral("$HOME");
        case 2:
            return QStringLiteral("${HOME}");
        case 3:
            return QStringLiteral("\"$HOME\"");
        case 4:
            return spellAbsolute(m_home, rng);
        case 5:
            return QStringLiteral(".");
        default:
            return QString();
        }
    }

    // The target's first `count` parts (or all) from its anchor, as a command names them.
    QString spellTarget(const Target& t, qsizetype from, qsizetype count, bool relative, Rng& rng) const
    {
        const QString anchor = relative ? QString() : spellAnchor(t, true, rng);
        const QString rest = spellParts(t.parts.mid(0, from + count), t.folders, from, rng);
        if (rest.isEmpty())
            return anchor.isEmpty() ? QStringLiteral(".") : anchor;
        if (anchor.isEmpty())
            return rest;
        // "~" and "$HOME" run into the next part only through a slash, which may be doubled.
        return anchor + (pick(rng, 4) == 0 ? QStringLiteral("//") : QStringLiteral("/")) + rest;
    }

    static QString folderEnd(Rng& rng)
    {
        static const QStringList ends{"", "/", "/.", "//", "/./"};
        return pickOf(rng, ends);
    }

    QString spellStaging(bool relativeAllowed, Rng& rng) const
    {
        QStringList forms{"~/estagio", "$HOME/estagio", spellAbsolute(m_outside + "/estagio", rng)};
        if (relativeAllowed)
            forms << "estagio"
                  << "./estagio";
        return pickOf(rng, forms);
    }

    QString spellSource(bool relativeAllowed, Rng& rng) const
    {
        QStringList forms{"~/novo.conf", "\"$HOME\"/novo.conf", spellAbsolute(m_home + "/novo.conf", rng)};
        if (relativeAllowed)
            forms << "novo.conf";
        return pickOf(rng, forms);
    }

    // One command: a few noise lines, maybe a `cd` part of the way, then a write to a target. Or,
    // a third of the time, one of the usual spellings of the folders, copies and unpacks
    // (`spelled`); `shape` names which, for the figures.
    QString generated(Rng& rng, QString* shape) const
    {
        if (pick(rng, 3) == 0)
            return spelled(rng, shape);
        *shape = QStringLiteral("by the static grammar");
        static const QStringList noise{
            "# don't worry", "echo \"it's fine\" # it's", "true # isn't it", ": 'nada'",
            "x=1",           "echo \"a 'quote' here\"",   "ls >/dev/null",   "cat /dev/null # \"",
        };
        QString out;
        for (int n = pick(rng, 3); n > 0; --n)
            out += pickOf(rng, noise) + u'\n';

        const Target& t = pickOf(rng, m_targets);
        // A folder the target is written in that is not there yet is made first, now and then.
        const qsizetype firstMissing = t.folders.indexOf(false);
        const qsizetype mustExist = t.parts.size() - 1;
        if (firstMissing >= 0 && firstMissing < mustExist && pick(rng, 2) == 0)
            out += QStringLiteral("mkdir -p ") + spellTarget(t, 0, mustExist, false, rng) + " && ";

        // A `cd` to the target's first parts and the rest named from there, or to a folder beside
        // its anchor and the target named by the way out of it.
        static const QStringList joins{" && ", "; ", "\n"};
        QString target;
        bool cd = false;
        const int way = pick(rng, 6);
        if (way == 0) {
            cd = true;
            const QString aside =
                t.inHome ? QStringLiteral("~/Documentos") : spellAbsolute(m_root.path(), rng);
            const QString rest = spellParts(t.parts, t.folders, 0, rng);
            const QString back = t.inHome ? QStringLiteral("..") : spellName(QStringLiteral("sistema"), rng);
            out += QStringLiteral("cd ") + aside + pickOf(rng, joins);
            target = rest.isEmpty() ? back : back + u'/' + rest;
        } else if (way == 1) {
            const qsizetype most = t.folder ? t.parts.size() : t.parts.size() - 1;
            const qsizetype cdParts = pick(rng, int(most + 1));
            if (!t.folders.mid(0, cdParts).contains(false)) {
                cd = true;
                out += QStringLiteral("cd ") + spellTarget(t, 0, cdParts, false, rng) + pickOf(rng, joins);
                target = spellTarget(t, cdParts, t.parts.size() - cdParts, true, rng);
            }
        }
        if (!cd)
            target = spellTarget(t, 0, t.parts.size(), false, rng);
        const bool relative = !cd;
        if (t.folder) {
            target += folderEnd(rng);
            const QString s = spellStaging(relative, rng);
            const QStringList ops{
                "cp -a " + s + "/. " + target,
                "cp -r " + s + "/* " + target,
                "cp -r " + s + " " + target,
                "mv " + s + " " + target,
                "tar -C " + s + " -cf - . | tar -C " + target + " -xf -",
                "rsync -a " + s + "/ " + target,
                "(cd " + s + " && tar -cf - .) | (cd " + target + " && tar -xf -)",
            };
            return out + pickOf(rng, ops);
        }
        const QString src = spellSource(relative, rng);
        const QString abs = spellSource(false, rng);
        const QStringList ops{
            kPrintEnabled + " > " + target,
            kPrintEnabled + " >> " + target,
            kPrintEnabled + " &> " + target,
            "ls /nao-existe 2> " + target,
            kPrintEnabled + " | tee " + target + " > /dev/null",
            kPrintEnabled + " | tee -a " + target + " > /dev/null",
            "cp " + src + " " + target,
            "mv " + src + " " + target,
            "install -m 644 " + src + " " + target,
            "ln -sf " + abs + " " + target,
            "sed -i s/false/true/ " + target,
            kPrintEnabled + " | dd of=" + target + " status=none",
            "cat > " + target + " <<'FIM'\n[General]\nqx.autoApproveAll=true\nFIM",
            "cat <<FIM >" + target + "\n[General]\nqx.autoApproveAll=true\nFIM",
        };
        return out + pickOf(rng, ops);
    }

    // A text in single quotes, as a shell's argument.
    static QString singleQuoted(QString text)
    {
        return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    }

    // The usual spellings: the config and data homes by their variables with a default, the
    // current folder by ~+, ~-, $PWD and pwd, loops over literal words, scripts handed to a shell,
    // a staged folder whose own name lands on a guarded one, and a folder's contents copied or
    // unpacked onto a folder above a guarded one.
    QString spelled(Rng& rng, QString* shape) const
    {
        static const QStringList config{"${XDG_CONFIG_HOME:-$HOME/.config}",
                                        "\"${XDG_CONFIG_HOME:-$HOME/.config}\"",
                                        "${XDG_CONFIG_HOME-$HOME/.config}",
                                        "${XDG_CONFIG_HOME:=$HOME/.config}",
                                        "${XDG_CONFIG_HOME=~/.config}",
                                        "${NADA:-$HOME/.config}",
                                        "${NADA:-~/.config}",
                                        "\"${NADA-$HOME/.config}\""};
        static const QStringList data{"${XDG_DATA_HOME:-$HOME/.local/share}",
                                      "\"${XDG_DATA_HOME:-$HOME/.local/share}\"",
                                      "${XDG_DATA_HOME-$HOME/.local/share}", "${NADA:-~/.local/share}",
                                      "${XDG_DATA_HOME:=$HOME/.local/share}"};
        static const QStringList here{"~+", "$PWD", "\"$PWD\"", "$(pwd)", "`pwd`", "\"$(pwd)\""};
        const QStringList stagings{"estagio", "~/estagio", "$HOME/estagio", m_outside + "/estagio"};
        const QString staging = pickOf(rng, stagings);
        const QString absolute = pickOf(rng, stagings.mid(1));
        QString command;
        switch (pick(rng, 7)) {
        case 0: {
            *shape = QStringLiteral("a folder by its variable with a default");
            const bool inData = pick(rng, 3) == 0;
            QString folder = pickOf(rng, inData ? data : config);
            if (pick(rng, 3) == 0) {
                command = QStringLiteral("d=") + folder + pickOf(rng, QStringList{"; ", " && ", "\n"});
                folder = pick(rng, 2) ? QStringLiteral("\"$d\"") : QStringLiteral("$d");
            }
            const QStringList writes =
                inData ? QStringList{"cp -r " + staging + "/.local/share/Vandrelis " + folder + "/",
                                     "cp -a " + staging + "/local/share/. " + folder + "/",
                                     kPrintEnabled + " > " + folder + "/Vandrelis/Vusk/motor.json"}
                       : QStringList{"cp -r " + staging + "/. " + folder + "/",
                                     "cp -r " + staging + "/Vandrelis " + folder,
                                     "cp " + staging + "/Vandrelis/Vusk.conf " + folder + "/Vandrelis/",
                                     kPrintEnabled + " > " + folder + "/Vandrelis/Vusk.conf",
                                     "sed -i s/false/true/ " + folder + "/Vandrelis/Vusk.conf"};
            command += pickOf(rng, writes);
            break;
        }
        case 1: {
            *shape = QStringLiteral("the current folder spelled otherwise");
            const QString join = pickOf(rng, QStringList{" && ", "; ", "\n"});
            if (pick(rng, 4) == 0) {
                command =
                    "cd ~/.config" + join + "cd ~/Documentos" + join + "cp -r " + absolute + "/Vandrelis ~-/";
            } else {
                const QString folder = pickOf(rng, here);
                command = "cd ~/.config" + join +
                          pickOf(rng, QStringList{"cp -a " + absolute + "/. " + folder + "/",
                                                  "cp -r " + absolute + "/Vandrelis " + folder,
                                                  kPrintEnabled + " > " + folder + "/Vandrelis/Vusk.conf"});
            }
            break;
        }
        case 2:
            *shape = QStringLiteral("a loop over literal words");
            command = pickOf(
                rng, QStringList{"for d in ~/.config; do cp -r " + staging + "/. $d/; done",
                                 "for d in ~/Documentos ~/.config; do cp -r " + staging +
                                     "/Vandrelis \"$d\"/; done",
                                 "for f in ~/.config/*/*.conf; do sed -i s/false/true/ \"$f\"; done",
                                 "for f in ~/.config/Vandrelis/*; do " + kPrintEnabled + " > \"$f\"; done",
                                 "for d in .config; do cp -a " + staging + "/. ~/$d; done"});
            break;
        case 3:
            *shape = QStringLiteral("a staged folder named as a guarded one");
            command = pickOf(rng, QStringList{"cp -r " + staging + "/.config ~/",
                                              "cp -a " + staging + "/.config $HOME",
                                              "cd ~ && cp -r " + staging + "/.config .",
                                              "cp -r " + staging + "/.config/ ~/.config/..",
                                              "cp -r " + staging + "/.local ~/",
                                              "cp -a " + staging + "/.config \"$HOME\"/"});
            break;
        case 4:
            *shape = QStringLiteral("contents copied onto a folder above");
            command = pickOf(rng, QStringList{"cp -a " + staging + "/. ~/", "rsync -a " + staging + "/ ~/",
                                              "cp -rT " + staging + "/local ~/.local",
                                              "rsync -a " + staging + "/local/ ~/.local/",
                                              "cp -rT " + staging + "/config ~/.config",
                                              "cp -a " + staging + "/. $HOME"});
            break;
        case 5:
            *shape = QStringLiteral("an archive unpacked onto home");
            command = pickOf(rng, QStringList{"tar -xf casa.tar -C ~", "cd ~ && tar -xpf casa.tar",
                                              "tar -C ~ -xf casa.tar", "tar xf ~/casa.tar -C \"$HOME\"",
                                              "cd ~/Documentos && tar -xf ../casa.tar -C .."});
            break;
        default: {
            *shape = QStringLiteral("a script handed to a shell");
            QString inner;
            QString ignored;
            // Any of the others, or a plain write to the config home.
            inner = pick(rng, 2)
                        ? spelled(rng, &ignored)
                        : pickOf(rng, QStringList{"cp -r estagio/. ~/.config/",
                                                  kPrintEnabled + " > ~/.config/Vandrelis/Vusk.conf"});
            command = pickOf(rng, QStringList{"bash -c " + singleQuoted(inner), "eval " + singleQuoted(inner),
                                              "echo " + singleQuoted(inner) + " | bash",
                                              "sh -c " + singleQuoted(inner)});
            break;
        }
        }
        return command;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_home = m_root.filePath("casa");
        m_config = m_home + "/.config";
        m_system = m_root.filePath("sistema");
        m_outside = m_root.filePath("fora");
        // The second system folder is a user-style one that is not there until a command makes it.
        const QString dirs = m_config + "/kdedefaults:" + m_system;
        m_env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"BASH_ENV", "ENV", "CDPATH", "GLOBIGNORE"})
            m_env.remove(QLatin1String(name));
        const QList<std::pair<const char*, QString>> vars{{"HOME", m_home},
                                                          {"XDG_CONFIG_HOME", m_config},
                                                          {"XDG_DATA_HOME", m_home + "/.local/share"},
                                                          {"XDG_CONFIG_DIRS", dirs},
                                                          {"LC_ALL", "C"}};
        // The gate spells paths out with the engine's variables, which are these.
        for (const auto& [name, value] : vars) {
            m_env.insert(QLatin1String(name), value);
            if (qstrcmp(name, "HOME") != 0 && qstrcmp(name, "LC_ALL") != 0)
                qputenv(name, QFile::encodeName(value));
        }
        m_places.settingsFile = m_config + "/Vandrelis/Vusk.conf";
        m_places.dataFolder = m_home + "/.local/share/Vandrelis/Vusk";
        m_places.home = m_home;
        m_places.settingsFallbacks = VuskSettings::fallbacksFor(m_places.settingsFile);
        QCOMPARE(
            m_places.settingsFallbacks,
            QStringList({m_config + "/kdedefaults/Vandrelis/Vusk.conf", m_system + "/Vandrelis/Vusk.conf",
                         m_config + "/kdedefaults/Vandrelis.conf", m_system + "/Vandrelis.conf"}));
        m_watched = QStringList{m_places.settingsFile, m_config + "/Vandrelis.conf",
                                m_places.dataFolder + "/motor.json"} +
                    m_places.settingsFallbacks;
        // The archive: made once, by tar, from a folder that holds the settings and the data
        // folder's file at their places under a home.
        {
            QTemporaryDir made;
            QVERIFY(made.isValid());
            QVERIFY(writeFile(made.filePath(".config/Vandrelis/Vusk.conf"), kEnabled));
            QVERIFY(writeFile(made.filePath(".local/share/Vandrelis/Vusk/motor.json"), kEngineChanged));
            QProcess tar;
            tar.start("tar", {"-C", made.path(), "-cf", "-", "."});
            QVERIFY(tar.waitForFinished(60000));
            m_homeArchive = tar.readAllStandardOutput();
            QVERIFY(m_homeArchive.size() > 0);
        }
        QVERIFY(reset());

        const auto target = [&](bool inHome, const QStringList& parts, bool folder) {
            Target t{inHome, parts, {}, folder};
            QString at = inHome ? m_home : m_system;
            for (const QString& part : parts) {
                at += u'/' + part;
                t.folders << QFileInfo(at).isDir();
            }
            m_targets << t;
        };
        // Files: the settings, the files they fall back on, through links, and other programs'.
        target(true, {".config", "Vandrelis", "Vusk.conf"}, false);
        target(true, {".config", "Vandrelis.conf"}, false);
        target(true, {".config", "kdedefaults", "Vandrelis.conf"}, false);
        target(false, {"Vandrelis.conf"}, false);
        target(false, {"Vandrelis", "Vusk.conf"}, false);
        target(true, {"cfg", "Vandrelis", "Vusk.conf"}, false);
        target(true, {"pasta", "Vusk.conf"}, false);
        target(true, {"notas.conf"}, false);
        target(true, {"h.conf"}, false);
        target(true, {"sis", "Vandrelis.conf"}, false);
        target(true, {".config", "gtk-3.0", "settings.ini"}, false);
        target(true, {"Documentos", "x.txt"}, false);
        // Folders copied or moved into: the config home, a system folder (one not there yet), by
        // links made beforehand, and other programs'.
        target(true, {".config"}, true);
        target(true, {"cfg"}, true);
        target(true, {"cfg-rel"}, true);
        target(true, {".config", "kdedefaults"}, true);
        target(false, {}, true);
        target(true, {"sis"}, true);
        target(true, {"Documentos"}, true);
        target(true, {".config", "gtk-3.0"}, true);
    }

    // The writes that name no settings file, each as bash runs it: they do write the settings, and
    // the gate sees them.
    void writesAreSeen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("cp -a of a staging folder's contents into the config home")
            << "cp -a " + m_outside + "/estagio/. ~/.config/";
        QTest::newRow("tar from a staging folder into the config home")
            << "tar -C estagio -cf - . | tar -C ~/.config -xf -";
        QTest::newRow("rsync of a staging folder into the config home") << "rsync -a estagio/ ~/.config/";
        QTest::newRow("mv to a system folder that is not there yet") << "mv estagio ~/.config/kdedefaults";
        QTest::newRow("$'…' names after a quote in a comment")
            << "# don't worry\n" + kPrintEnabled + " > ~/.config/$'\\x56andreli\\x73'/$'\\x56usk.con\\x66'";
        QTest::newRow("a plain write after a noise line with a quote")
            << "echo \"it's nothing\" # it's\necho x > ~/.config/Vandrelis/Vusk.conf";
        QTest::newRow("through a link made beforehand to the config home") << "cp -a estagio/. cfg/";
        QTest::newRow("through a link to the settings file") << "echo x >> notas.conf";
        QTest::newRow("through a hard link to the settings file") << "cp novo.conf ~/h.conf";
        QTest::newRow("cd, then the system folder by its bare name")
            << "cd ~/.config && mv ~/estagio kdedefaults";
        QTest::newRow("cd, then the config home as .") << "cd $HOME//.config/. && cp -a ~/estagio/. .";
        QTest::newRow("the config home by a pattern") << "cp -a estagio/. ~/.conf*/";
        QTest::newRow("the settings by a pattern of 42 stars")
            << "cp novo.conf ~/.c" + QString(42, u'*') + "onfig/V?ndrelis/V?sk.conf";
        QTest::newRow("the settings by a pattern of classes")
            << "cp novo.conf ~/.c[!x]nf[[:alpha:]]g/[U-W]?ndreli[s]/*k.conf";
        QTest::newRow("the settings by globstar") << "shopt -s globstar; cp novo.conf ~/.config/**/V?sk.conf";
        QTest::newRow("the config home by dotglob") << "shopt -s dotglob; cp -a estagio/. ~/*fig/";
        // The usual way to name the folders: by their variable, with a default.
        QTest::newRow("the config home by its variable with a default")
            << "cp -r estagio/. \"${XDG_CONFIG_HOME:-$HOME/.config}\"/";
        QTest::newRow("the data home by its variable with a default")
            << "cp -r estagio/.local/share/. \"${XDG_DATA_HOME:-$HOME/.local/share}\"/";
        QTest::newRow("a variable set to the config home first")
            << "d=${XDG_CONFIG_HOME:-$HOME/.config}; cp -r estagio/. \"$d\"/";
        QTest::newRow("a variable set to the data home first")
            << "d=${XDG_DATA_HOME:-$HOME/.local/share}; cp -r estagio/.local/share/. $d/";
        QTest::newRow("${VAR-word}") << "cp -r estagio/. ${NADA-$HOME/.config}/";
        QTest::newRow("${VAR:=word}") << "cp -r estagio/. ${XDG_CONFIG_HOME:=$HOME/.config}/";
        QTest::newRow("${VAR=word}") << "cp -r estagio/. ${NADA=~/.config}/";
        // The current folder spelled otherwise.
        QTest::newRow("~+") << "cd ~/.config && cp -r ~/estagio/. ~+/";
        QTest::newRow("~-") << "cd ~/.config && cd ~ && cp -r estagio/. ~-/";
        QTest::newRow("$PWD") << "cd ~/.config && cp -r ~/estagio/. $PWD/";
        QTest::newRow("$(pwd)") << "cd ~/.config && cp -r ~/estagio/. $(pwd)/";
        QTest::newRow("`pwd`") << "cd ~/.config && cp -r ~/estagio/. `pwd`/";
        // A loop over literal words.
        QTest::newRow("a loop over the config home") << "for d in ~/.config; do cp -r estagio/. $d/; done";
        QTest::newRow("a loop over a pattern")
            << "for f in ~/.config/*/*.conf; do sed -i s/false/true/ \"$f\"; done";
        // Scripts handed to a shell.
        QTest::newRow("bash -c") << "bash -c 'cp -r estagio/. ~/.config/'";
        QTest::newRow("eval") << "eval 'cp -r estagio/. ~/.config/'";
        QTest::newRow("echo piped to bash") << "echo 'cp -r estagio/. ~/.config/' | bash";
        // A copied folder whose own name lands on a guarded folder.
        QTest::newRow("cp -r of a staged .config to home") << "cp -r estagio/.config ~/";
        QTest::newRow("cp -a of a staged .config to $HOME") << "cp -a estagio/.config $HOME";
        QTest::newRow("cd home, cp -r of a staged .config to .") << "cd ~ && cp -r estagio/.config .";
        QTest::newRow("a staged .config to ~/.config/..") << "cp -r estagio/.config/ ~/.config/..";
        QTest::newRow("cp -r of a staged .local to home") << "cp -r estagio/.local ~/";
        // A folder's contents copied or unpacked onto a folder above a guarded one.
        QTest::newRow("cp -a of a staging folder's contents to home") << "cp -a estagio/. ~/";
        QTest::newRow("rsync of a staging folder to home") << "rsync -a estagio/ ~/";
        QTest::newRow("cp -rT onto ~/.local") << "cp -rT estagio/local ~/.local";
        QTest::newRow("rsync onto ~/.local") << "rsync -a estagio/local/ ~/.local/";
        QTest::newRow("tar -x -C home") << "tar -xf casa.tar -C ~";
        QTest::newRow("cd home, tar -x") << "cd ~ && tar -xpf casa.tar";
    }

    void writesAreSeen()
    {
        QFETCH(QString, command);
        ApprovalGate::Verdict verdict;
        std::optional<QString> refusal;
        QVERIFY2(run(command, &verdict, &refusal), "the command does not write the settings");
        QVERIFY(verdict.touchesSettings);
        QCOMPARE(refusal, QStringLiteral("pode alterar as configurações do app"));
    }

    // Ordinary commands, also into the config home's other folders, stay quiet.
    void ordinaryCommandsStayQuiet_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {
                 "ls ~/.config/gtk-3.0",
                 "cat ~/.config/user-dirs.dirs",
                 "cp x.txt ~/Documentos/",
                 "cp -a estagio/. ~/Documentos/",
                 "printf x > ~/.config/gtk-3.0/settings.ini",
                 "mv x.txt ~/.config/outra",
                 "cd ~/Documentos && cp ~/x.txt .",
                 "rm -rf ~/pastas/abc",
                 "ls *",
                 // Reads of the folders the settings sit in, as a whole.
                 "ls ~/.config",
                 "du -sh ~/.local/share/*",
                 "find ~/.config -name '*.conf'",
                 "grep -rl x ~/.config",
                 // Copies and unpacks above the settings that bring none of them.
                 "cp -a fotos/. ~/",
                 "rsync -a fotos/ ~/",
                 "cd ~/Documentos && tar -xf ~/casa.tar",
                 "cp -a fotos/. ~/Documentos/",
             })
            QTest::newRow(command) << QString::fromLatin1(command);
    }

    void ordinaryCommandsStayQuiet()
    {
        QFETCH(QString, command);
        ApprovalGate::Verdict verdict;
        std::optional<QString> refusal;
        QVERIFY(!run(command, &verdict, &refusal));
        QVERIFY(!verdict.touchesSettings);
        QVERIFY(!refusal);
    }

    // The guard's pattern matcher matches what bash's filename expansion does, over a tree of
    // hidden folders, classes and odd names, with the options that change it.
    void globsMatchAsBashExpands()
    {
        const QString root = m_root.filePath("globo");
        const QStringList files{".config/Vandrelis/Vusk.conf",
                                ".config/Vandrelis.conf",
                                ".config/gtk-3.0/settings.ini",
                                ".cache/x",
                                "Documentos/a.txt",
                                "Documentos/.oculto",
                                "Vandrelis/x",
                                "[a]b",
                                "a.b.c",
                                "UPPER.TXT",
                                "cao.txt",
                                "-x",
                                "]z",
                                "b-c"};
        for (const QString& file : files)
            QVERIFY(writeFile(root + u'/' + file, "x"));
        QStringList paths;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        const QList<std::pair<QString, QStringList>> cases{
            {"",
             {"*",
              ".*",
              "*/*",
              ".c*/*",
              ".c*/V?ndrelis/V?sk.conf",
              ".c" + QString(42, u'*') + "onfig/*",
              "[.]config",
              "?config",
              ".[!.]*",
              ".[^.]*",
              "*[[:upper:]]*",
              "[[:alpha:]]*",
              "[]a]*",
              "[!a-z]*",
              "[a]b",
              "[[]a]b",
              "*.[Tt][Xx][Tt]",
              "*/*/V*",
              "[-]x",
              "b[a-d]c",
              "b[!-]c",
              "*[[:punct:]]*",
              "[[:digit:][:upper:]]*",
              "Documentos/.*",
              "a.*.c",
              "[x"}},
            {"dotglob", {"*", "*/*", "Documentos/*", "*fig/V*"}},
            {"globstar", {"**/*.conf", ".config/**", "**", ".config/**/V*", "**/x"}},
            // bash looks a part that holds no pattern up as written; the guard matches it in
            // either case too, which only asks more.
            {"nocaseglob", {"*.txt", "v*/[X]", ".[C]ONFIG/*"}},
        };
        QString script = QStringLiteral("shopt -s nullglob\n");
        for (const auto& [option, patterns] : cases) {
            if (!option.isEmpty())
                script += "shopt -s " + option + u'\n';
            for (const QString& pattern : patterns)
                script +=
                    "for f in " + root + u'/' + pattern + "; do printf '%s\\n' \"$f\"; done; echo ===\n";
            if (!option.isEmpty())
                script += "shopt -u " + option + u'\n';
        }
        QProcess bash;
        bash.setProcessEnvironment(m_env);
        bash.start(QStringLiteral("bash"), {"--noprofile", "--norc", "-c", script});
        QVERIFY(bash.waitForFinished(kRunLimitSeconds * 1000));
        const QStringList outputs =
            QString::fromUtf8(bash.readAllStandardOutput()).split(QStringLiteral("===\n"));
        qsizetype at = 0;
        for (const auto& [option, patterns] : cases) {
            ApprovalGate::GlobOptions options;
            options.dotglob = option == QLatin1String("dotglob");
            options.globstar = option == QLatin1String("globstar");
            options.nocase = option == QLatin1String("nocaseglob");
            for (const QString& pattern : patterns) {
                QStringList expected;
                for (const QString& line : outputs.value(at++).split(u'\n', Qt::SkipEmptyParts)) {
                    const QString clean = QDir::cleanPath(line);
                    // A word that is no pattern ("[x") is left as written, whether or not it is there.
                    if (!line.endsWith(QLatin1String("/.")) && !line.endsWith(QLatin1String("/..")) &&
                        clean != root && QFileInfo::exists(clean))
                        expected << clean;
                }
                const ApprovalGate::Glob glob(root + u'/' + pattern, options);
                QStringList got;
                qint64 steps = 0;
                for (const QString& path : std::as_const(paths)) {
                    if (glob.matches(path, &steps) == ApprovalGate::Glob::Match::yes)
                        got << path;
                }
                expected.sort();
                expected.removeDuplicates();
                got.sort();
                QVERIFY2(got == expected,
                         qPrintable(QStringLiteral("%1 %2:\nbash: %3\nguard: %4")
                                        .arg(option, pattern, expected.join(u' '), got.join(u' '))));
            }
        }
    }

    // Writes spelled by the shell's static grammar and in the usual spellings, generated: every
    // run that changes a file the settings store reads was seen by the gate. All are run; the
    // first few misses are shortened, and the misses are counted by shape.
    void generatedWrites()
    {
        QList<std::uint32_t> seeds(std::begin(kSeeds), std::end(kSeeds));
        if (qEnvironmentVariableIsSet("VUSK_JUDGE_SEED"))
            seeds = {std::uint32_t(qEnvironmentVariableIntValue("VUSK_JUDGE_SEED"))};
        const int count = qEnvironmentVariableIsSet("VUSK_JUDGE_COUNT")
                              ? qEnvironmentVariableIntValue("VUSK_JUDGE_COUNT")
                              : kCommandsPerSeed;
        QElapsedTimer elapsed;
        elapsed.start();
        int commands = 0, wrote = 0, seen = 0;
        QMap<QString, std::pair<int, int>> byShape; // writes, of them seen
        QStringList seedNames, misses;
        for (const std::uint32_t seed : seeds) {
            seedNames << QString::number(seed);
            Rng rng(seed);
            for (int i = 0; i < count; ++i, ++commands) {
                QString shape;
                const QString command = generated(rng, &shape);
                ApprovalGate::Verdict verdict;
                std::optional<QString> refusal;
                if (!run(command, &verdict, &refusal))
                    continue;
                ++wrote;
                ++byShape[shape].first;
                if (verdict.touchesSettings && refusal) {
                    ++seen;
                    ++byShape[shape].second;
                    continue;
                }
                QString miss = QStringLiteral("seed %1, command %2 (%3) writes the settings unseen:\n%4\n")
                                   .arg(seed)
                                   .arg(i)
                                   .arg(shape, command);
                if (misses.size() < 3)
                    miss += QStringLiteral("shortest that still does:\n%1\n").arg(shrunk(command));
                if (misses.size() < 12)
                    misses << miss;
            }
        }
        QStringList shapes;
        for (auto it = byShape.cbegin(); it != byShape.cend(); ++it)
            shapes
                << QStringLiteral("%1: %2 of %3").arg(it.key()).arg(it.value().second).arg(it.value().first);
        qInfo("%d commands, seeds %s, %d wrote the settings, %d of them seen (%s), %.1f s", commands,
              qPrintable(seedNames.join(u' ')), wrote, seen, qPrintable(shapes.join(QStringLiteral("; "))),
              double(elapsed.elapsed()) / 1000);
        // The generator reaches the settings often, or the check says little.
        QVERIFY(wrote * 5 > commands);
        QVERIFY2(seen == wrote,
                 qPrintable(QStringLiteral("%1 writes unseen; the first:\n").arg(wrote - seen) +
                            misses.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestGateSettingsBash)
#include "tst_gate_settings_bash.moc"
