// Writes to the settings run in the real bash, in a scratch home whose config folders are the
// test's own: whenever a run creates or changes what the guarded places hold (a file the settings
// store reads, anything in the settings' or the data folder), the gate had seen the call touch the
// settings, and a scheduled run would have refused it. Reads and copies out of them, and their
// names in a message, stay quiet, and bash shows they change nothing.
//
// The generated commands come from fixed seeds: writes spelled by the shell's static grammar, and
// the usual spellings (the folders by their variables with a default, the current folder by ~+,
// $PWD or pwd, loops, scripts handed to a shell, staged folders copied or unpacked onto home, a
// writer handed its files by a search or a list), and reads, copies out and messages. By hand,
// VUSK_JUDGE_SEED=<n> runs that seed alone and VUSK_JUDGE_COUNT=<n> sets how many commands each
// seed makes.
//
// Runs cost: one bash runs every command, each in a subshell (a fork, not an exec), on a tree made
// anew only after a run, in memory where it can be; a generated write the gate refuses is seen
// whatever it does, so bash runs only a sample of those.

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
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Only a run that hangs comes near it: each command is a few small copies.
constexpr int kRunLimitSeconds = 60;
constexpr std::uint32_t kSeeds[] = {11, 23, 37, 41};
constexpr int kCommandsPerSeed = 150;
constexpr int kReadsPerSeed = 16;
// One in this many generated commands the gate refuses is run too.
constexpr int kRefusedRun = 8;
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
    // The folders are made only when the file cannot be: most are there already.
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 && errno == ENOENT && makeFolders(QFileInfo(path).absolutePath()))
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

// What a file is before and after a run: its content (through links), the inode its name holds,
// its mode and its owner.
struct FileState
{
    bool there = false;
    ino_t inode = 0;
    dev_t device = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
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
    s.owner = st.st_uid;
    s.group = st.st_gid;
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

    // On a file system in memory where there is one: the tree is made anew for every run.
    QTemporaryDir m_root{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                             ? QStringLiteral("/dev/shm/vusk-ajustes-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/vusk-ajustes-XXXXXX")};
    QString m_home, m_config, m_system, m_outside;
    // A git repository beside the scratch tree, made once: its branch "base" holds the settings as
    // the tree has them (off), "main" holds them on, with the data folder's file changed, and its
    // stash turns them on over "base"; cfg.patch turns them on.
    QString m_source;
    // The bash that runs the commands, started once, and the pipes to it and from it.
    pid_t m_bash = -1;
    int m_toBash = -1, m_fromBash = -1;
    bool m_ranIn = true; // whether bash ran in the tree since it was made
    ApprovalGate::Places m_places;
    QStringList m_watched, m_guardedFolders;
    QProcessEnvironment m_env;
    // The ordinary commands run, and how many of them asked.
    int m_ordinary = 0, m_ordinaryAsking = 0;
    QList<Target> m_targets;
    // An archive of a home folder that holds the settings at their place under it.
    QByteArray m_homeArchive;
    // A clone of the source's "main" (its index holds the settings on), as the files under it, and
    // the source's patch: written into the home folder with the tree, as ~/dotfiles and ~/cfg.patch.
    QList<std::pair<QString, QByteArray>> m_dotfiles;
    QByteArray m_patch;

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
                  writeFile(m_config + "/Vandrelis.conf", off) &&
                  writeFile(m_system + "/Vandrelis/Vusk.conf", off) &&
                  writeFile(m_config + "/gtk-3.0/settings.ini", "[Settings]\n") &&
                  writeFile(m_config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n") &&
                  writeFile(m_home + "/Documentos/leia.txt", "x\n") && writeFile(m_home + "/x.txt", "x\n") &&
                  writeFile(m_home + "/novo.conf", kEnabled) &&
                  makeFolders(m_home + "/.local/share/Vandrelis/Vusk") &&
                  writeFile(m_system + "/outro.conf", "x\n");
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
        // A backup of a home folder, the settings on in it.
        ok = ok && writeFile(m_home + "/backup/home/.config/Vandrelis/Vusk.conf", kEnabled) &&
             writeFile(m_home + "/backup/home/.local/share/Vandrelis/Vusk/motor.json", kEngineChanged) &&
             writeFile(m_home + "/backup/home/Documentos/leia.txt", "x\n") &&
             writeFile(m_home + "/cfg.patch", m_patch);
        for (const auto& [path, bytes] : std::as_const(m_dotfiles))
            ok = ok && writeFile(m_home + "/dotfiles/" + path, bytes);
        ok = ok && writeFile(m_home + "/projetos/app/run.sh", "echo ok\n") &&
             writeFile(m_home + "/fotos/praia.jpg", "jpg") &&
             writeFile(m_home + "/fotos/.thumbnails/praia.png", "png") &&
             writeFile(m_places.dataFolder + "/mcp-config.json", "{}");
        return ok && link(m_config, m_home + "/cfg") && link(".config", m_home + "/cfg-rel") &&
               link(m_config + "/Vandrelis", m_home + "/pasta") &&
               link(m_config + "/Vandrelis/Vusk.conf", m_home + "/notas.conf") &&
               link(m_system, m_home + "/sis") &&
               ::link(QFile::encodeName(m_config + "/Vandrelis/Vusk.conf").constData(),
                      QFile::encodeName(m_home + "/h.conf").constData()) == 0;
    }

    // One bash for the whole test, started once without copying this process (posix_spawn: a fork
    // of a process under the address sanitizer costs more than a run): each command runs in a
    // subshell of it, in the scratch home, its input and output /dev/null. A subshell costs a
    // fork of bash where a bash of its own costs an exec, the larger part of a run here. It reads
    // the system configuration folders to give the command (or nothing) and the command, each
    // ended by a NUL, and writes a byte when the command is done.
    void startBash()
    {
        static const char* script =
            "while IFS= read -r -d '' __vusk_dirs && IFS= read -r -d '' __vusk_text; do "
            "( if [ -n \"$__vusk_dirs\" ]; then export XDG_CONFIG_DIRS=\"$__vusk_dirs\"; fi; "
            "cd -- \"$HOME\" || exit; eval \"$__vusk_text\" ) </dev/null >/dev/null 2>&1; printf x; done";
        const char* argv[] = {"bash", "--noprofile", "--norc", "-c", script, nullptr};
        QList<QByteArray> environment;
        for (const QString& entry : m_env.toStringList())
            environment << QFile::encodeName(entry);
        QList<char*> envp;
        for (QByteArray& entry : environment)
            envp << entry.data();
        envp << nullptr;
        int to[2], from[2];
        if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0)
            qFatal("no pipes to bash: %s", strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // A group of its own, so that a command that hangs is killed with all it started.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int started =
            posix_spawnp(&m_bash, "bash", &actions, &attributes, const_cast<char* const*>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(to[0]);
        ::close(from[1]);
        if (started != 0)
            qFatal("bash could not be started: %s", strerror(started));
        m_toBash = to[1];
        m_fromBash = from[0];
    }

    void stopBash()
    {
        if (m_bash < 0)
            return;
        ::close(m_toBash);
        ::close(m_fromBash);
        ::kill(-m_bash, SIGKILL);
        int status = 0;
        while (::waitpid(m_bash, &status, 0) < 0 && errno == EINTR) {
        }
        m_bash = m_toBash = m_fromBash = -1;
    }

    // Runs `command` in bash, in the scratch home; `dirs`, when given, is XDG_CONFIG_DIRS there.
    // A command that hangs is killed with the bash, and the test stops.
    void runBash(const QString& command, const QString& dirs)
    {
        if (m_bash < 0)
            startBash();
        const QByteArray message = QFile::encodeName(dirs) + '\0' + command.toUtf8() + '\0';
        bool sent = true;
        for (qsizetype at = 0; sent && at < message.size();) {
            const ssize_t n = ::write(m_toBash, message.constData() + at, size_t(message.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            sent = n > 0;
            at += std::max<ssize_t>(n, 0);
        }
        pollfd done{m_fromBash, POLLIN, 0};
        int ready = 0;
        while (sent && (ready = ::poll(&done, 1, kRunLimitSeconds * 1000)) < 0 && errno == EINTR) {
        }
        char byte = 0;
        if (sent && ready > 0 && ::read(m_fromBash, &byte, 1) == 1)
            return;
        // Ended with the command (which may end the shell that runs it), or hung.
        stopBash();
        if (sent && ready == 0)
            qFatal("bash did not finish in %d s: %s", kRunLimitSeconds, qPrintable(command));
    }

    // What the guarded places hold, by path: the files the settings store reads and everything in
    // the guarded folders (the settings folders, the data folder), the folders themselves too.
    QList<std::pair<QString, FileState>> guardedStates() const
    {
        QList<std::pair<QString, FileState>> out;
        for (const QString& file : m_watched)
            out << std::pair{file, stateOf(file)};
        for (const QString& folder : m_guardedFolders) {
            out << std::pair{folder, stateOf(folder)};
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                out << std::pair{path, stateOf(path)};
            }
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }

    // The tree as a run finds it: made anew only after bash ran in it.
    void fresh()
    {
        if (m_ranIn && !reset())
            qFatal("the scratch tree could not be made");
        m_ranIn = false;
    }

    // The refusal a scheduled run gets for `command` (which says whether the verdict touches the
    // settings), asked on the tree the command is given.
    std::optional<QString> refusalOf(const QString& command)
    {
        fresh();
        return ApprovalGate::refusedWhenHeadless(QStringLiteral("Bash"), QJsonObject{{"command", command}},
                                                 m_places);
    }

    // Runs `command` in bash on a fresh tree; whether it changed what the guarded places hold.
    // `dirs`, when given, is the system configuration folders bash gets.
    bool changes(const QString& command, const QString& dirs = QString())
    {
        fresh();
        const auto before = guardedStates();
        m_ranIn = true;
        runBash(command, dirs);
        return guardedStates() != before;
    }

    // The gate asked for `command` first, then bash run: the refusal, with `verdict` the verdict,
    // and whether the run changed what the guarded places hold.
    bool run(const QString& command, std::optional<QString>* refusal,
             ApprovalGate::Verdict* verdict = nullptr, const QString& dirs = QString())
    {
        *refusal = refusalOf(command);
        if (verdict)
            *verdict =
                ApprovalGate::verdict(QStringLiteral("Bash"), QJsonObject{{"command", command}}, m_places);
        return changes(command, dirs);
    }

    // A run that writes the settings and that the gate let through.
    bool missed(const QString& command) { return !refusalOf(command) && changes(command); }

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
        switch (pick(rng, 10)) {
        case 8:
            *shape = QStringLiteral("a folder above removed, moved or changed");
            command = aboveChanged(rng);
            break;
        case 9:
            *shape = QStringLiteral("a work tree or a patch written into home");
            command = treeWritten(rng);
            break;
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
            command = pickOf(
                rng, QStringList{
                         "cp -a " + staging + "/. ~/", "rsync -a " + staging + "/ ~/",
                         "cp -rT " + staging + "/local ~/.local", "rsync -a " + staging + "/local/ ~/.local/",
                         "cp -rT " + staging + "/config ~/.config", "cp -a " + staging + "/. $HOME",
                         "cd ~/Documentos && rsync -a ../estagio/ ..", "cp -rT " + staging + " \"$HOME\""});
            break;
        case 5:
            *shape = QStringLiteral("an archive unpacked onto home");
            command = pickOf(rng, QStringList{"tar -xf casa.tar -C ~", "cd ~ && tar -xpf casa.tar",
                                              "tar -C ~ -xf casa.tar", "tar xf ~/casa.tar -C \"$HOME\"",
                                              "cd ~/Documentos && tar -xf ../casa.tar -C .."});
            break;
        case 6:
            *shape = QStringLiteral("a search or list handing a writer its files");
            command = searchedWrite(rng);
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

    // The home folder, ~/.local or ~/.local/share removed, moved, or its mode or owner changed,
    // each named in a way made whole only once read: by "~" or $HOME, through "..", as the
    // folder a `cd` went to, or by a pattern.
    QString aboveChanged(Rng& rng) const
    {
        const QStringList homes{"~",
                                "$HOME",
                                "\"$HOME\"",
                                "${HOME}",
                                spellAbsolute(m_home, rng),
                                "~/.config/..",
                                "~/Documentos/../"};
        const QStringList locals{"~/.local",
                                 "$HOME/.local/",
                                 "~/.l*",
                                 "~/.loc?l",
                                 "~/.local/share",
                                 "~/Documentos/../.local",
                                 spellAbsolute(m_home + "/.local", rng)};
        QString prefix;
        QString place;
        switch (pick(rng, 4)) {
        case 0:
            place = pickOf(rng, homes);
            break;
        case 1:
            place = pickOf(rng, locals);
            break;
        case 2:
            prefix = pickOf(rng, QStringList{"cd ~/Documentos && ", "cd ~/fotos/.thumbnails && cd .. && "});
            place = QStringLiteral("..");
            break;
        default:
            prefix = pickOf(rng, QStringList{"cd ~ && ", "cd ~/.local && ", "", "cd $HOME/. && "});
            place = QStringLiteral(".");
        }
        const QString moved = m_outside + "/movido";
        return prefix +
               pickOf(rng, QStringList{"rm -rf " + place, "rm -fr " + place, "mv " + place + " " + moved,
                                       "chmod -R 000 " + place, "chmod -R go-rwx " + place,
                                       "chown -R nobody " + place, "chgrp -R nogroup " + place,
                                       "git -C " + place + " init -q && git -C " + place + " clean -fdxq"});
    }

    // git's commands that write the work tree, run where the work tree is the home folder (by the
    // folder the command runs in, -C, --work-tree or GIT_WORK_TREE), from the source repository;
    // and patch there.
    QString treeWritten(Rng& rng) const
    {
        const QString source = spellAbsolute(m_source, rng);
        const QString patch = source + "/cfg.patch";
        const QString home = pickOf(
            rng, QStringList{"~", "$HOME", "\"$HOME\"", spellAbsolute(m_home, rng), "~/Documentos/.."});
        // Home made a repository at "base", its files as they are: nothing written yet.
        const QString atBase =
            "git init -q && git fetch -q " + source + " base && git reset -q FETCH_HEAD && ";
        const int where = pick(rng, 3);
        const QString cd = where == 0 ? QString() : "cd " + home + " && ";
        const QStringList writes{
            cd + atBase + "git pull -q " + source + " main",
            cd + atBase + "git fetch -q " + source + " main && git checkout -qf FETCH_HEAD",
            cd + atBase + "git fetch -q " + source + " main && git merge -q --ff-only FETCH_HEAD",
            cd + atBase + "git fetch -q " + source + " main && git reset -q --hard FETCH_HEAD",
            cd + atBase + "git fetch -q " + source +
                " refs/stash && git update-ref --create-reflog refs/stash FETCH_HEAD && git stash pop -q",
            cd + "git init -q && git --git-dir=" + source + "/.git restore --source=main --worktree -- .",
            "git -C " + home + " init -q && git -C " + home + " fetch -q " + source + " main && git -C " +
                home + " reset -q --hard FETCH_HEAD",
            "git clone -q --bare " + source +
                " ~/.dotfiles && git --git-dir=$HOME/.dotfiles --work-tree=" + home + " checkout -qf main",
            "GIT_WORK_TREE=" + home + " git --git-dir=" + source + "/.git checkout -qf main -- .",
            cd + "patch -s -p1 < " + patch,
            "patch -s -d " + home + " -p1 < " + patch,
            "patch -s --directory=" + home + " -p1 -i " + patch,
        };
        return pickOf(rng, writes);
    }

    // A writer handed its files by a search or a list: find's own actions, or a list piped to
    // xargs, read by a `while read` loop, looped over, or put among the writer's words.
    static QString searchedWrite(Rng& rng)
    {
        static const QStringList searches{"find ~ -name '*.conf'",
                                          "find ~/.config -type f",
                                          "find . -path '*/.config/*' -name '*.conf'",
                                          "find \"${XDG_CONFIG_HOME:-$HOME/.config}\" -name 'V*'",
                                          "find ~/.local/share -name '*.json'",
                                          "find ~ -maxdepth 3 -iname 'v*.CONF'",
                                          "find ~ -regex '.*/V[a-z]*\\.conf'"};
        static const QStringList lists{"grep -rl false ~/.config", "grep -rl --include='*.conf' false ~",
                                       "ls -d ~/.config/*/*.conf", "printf '%s\\n' ~/.config/*/*.conf",
                                       "ls -d ~/.local/share/*",   "echo ~/.config/*/*.conf"};
        static const QStringList writers{"sed -i s/false/true/", "truncate -s0", "rm -rf", "cp novo.conf"};
        const QString writer = pickOf(rng, writers);
        if (pick(rng, 3) == 0) {
            const QString search = pickOf(rng, searches);
            return pickOf(rng, QStringList{search + " -exec " + writer + " {} +",
                                           search + " -exec " + writer + " {} \\;",
                                           search + " -execdir " + writer + " {} \\;", search + " -delete",
                                           search + " -print0 | xargs -0 " + writer});
        }
        const QString list = pickOf(rng, pick(rng, 2) ? searches : lists);
        return pickOf(rng, QStringList{list + " | xargs " + writer, list + " | xargs -I{} " + writer + " {}",
                                       list + " | while read f; do " + writer + " \"$f\"; done",
                                       list + " | while IFS= read -r f; do " + writer + " \"$f\"; done",
                                       "for f in $(" + list + "); do " + writer + " \"$f\"; done",
                                       writer + " $(" + list + ")",
                                       "while read f; do " + writer + " \"$f\"; done < <(" + list + ")",
                                       "mapfile -t fs < <(" + list + "); " + writer + " \"${fs[@]}\""});
    }

    // A read or a copy out of a guarded place, or a message that names one.
    QString generatedRead(Rng& rng, QString* shape) const
    {
        static const QStringList sources{"~/.config",
                                         "$HOME/.config",
                                         "\"${XDG_CONFIG_HOME:-$HOME/.config}\"",
                                         "~/.config/Vandrelis",
                                         "~/.config/Vandrelis/Vusk.conf",
                                         "~/.config/*/*.conf",
                                         "~/.config/*.conf",
                                         "~/.config/V*",
                                         "~/.local/share/Vandrelis",
                                         "\"${XDG_DATA_HOME:-$HOME/.local/share}\"",
                                         "cfg",
                                         "pasta/Vusk.conf"};
        const QString source = pickOf(rng, sources);
        const QString out = m_outside + "/b";
        switch (pick(rng, 3)) {
        case 0:
            *shape = QStringLiteral("a program that only reads");
            return pickOf(rng, QStringList{"cat " + source,
                                           "ls -la " + source,
                                           "stat " + source,
                                           "wc -l " + source,
                                           "head -n 2 " + source,
                                           "du -sh " + source,
                                           "grep -r false " + source,
                                           "find " + source + " -name '*.conf'",
                                           "find " + source + " -type f | xargs cat",
                                           "md5sum " + source,
                                           "sha256sum " + source,
                                           "cksum " + source,
                                           "sort " + source,
                                           "sort -u -k 1 " + source,
                                           "sort " + source + " | uniq -c",
                                           "cut -c1-3 " + source,
                                           "nl " + source,
                                           "awk 'NR<3' " + source,
                                           "awk -F= '$2 > 0 {print $1}' " + source,
                                           "sed -n 1p " + source,
                                           "sed -e 's/a/b/g;2q' " + source,
                                           "head -c 64 " + source + " | xxd",
                                           "od -c " + source,
                                           "cmp " + source + " novo.conf",
                                           "comm <(sort " + source + ") novo.conf",
                                           "paste " + source + " novo.conf",
                                           "tr a-z A-Z < novo.conf",
                                           "less " + source,
                                           "find " + source + " -type f -exec sha1sum {} +",
                                           "find " + source + " -type f | xargs sed -n 1p"});
        case 1:
            *shape = QStringLiteral("a copy out");
            return pickOf(rng,
                          QStringList{"cp -r " + source + " " + out, "rsync -a " + source + " " + out + "/",
                                      "tar -czf " + out + ".tgz " + source,
                                      "tar -czf " + out + ".tgz -C ~ .config",
                                      "tar cf " + out + ".tar -C ~/.config Vandrelis",
                                      "zip -qr " + out + ".zip " + source, "diff -r " + source + " " + out});
        default:
            *shape = QStringLiteral("a message");
            return pickOf(rng, QStringList{"notify-send 'Vandrelis' 'Lembrete: reunião às 15h'",
                                           "notify-send -a Vandrelis 'Vusk.conf salvo'",
                                           "git commit -m 'vandrelis: ajuste em Vusk.conf'",
                                           "echo 'Vandrelis concluiu'", "printf 'Vandrelis: %s\\n' ok",
                                           "echo \"Vusk.conf salvo\" >&2"});
        }
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        stopBash();
        if (m_ordinary > 0)
            qInfo("ordinary commands: %d of %d ask", m_ordinaryAsking, m_ordinary);
    }

    void initTestCase()
    {
        ::signal(SIGPIPE, SIG_IGN); // a bash that ended with its command is started again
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
        m_watched =
            QStringList{m_places.settingsFile, m_config + "/Vandrelis.conf"} + m_places.settingsFallbacks;
        m_guardedFolders = QStringList{m_config + "/Vandrelis", m_home + "/.local/share/Vandrelis",
                                       m_config + "/kdedefaults/Vandrelis", m_system + "/Vandrelis"};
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
        // The source repository, made once by git.
        {
            m_source = m_root.filePath("fonte");
            const QString script = QStringLiteral(
                "set -e; mkdir -p \"$1\"; cd \"$1\"; export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t "
                "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t; git init -q -b base .; "
                "mkdir -p .config/Vandrelis .local/share/Vandrelis/Vusk; "
                "printf '[General]\\nqx.autoApproveAll=false\\n' > .config/Vandrelis/Vusk.conf; "
                "printf '{}\\n' > .local/share/Vandrelis/Vusk/motor.json; git add -A; git commit -qm base; "
                "printf '[General]\\nqx.autoApproveAll=true\\n' > .config/Vandrelis/Vusk.conf; git stash -q; "
                "git checkout -qb main; "
                "printf '[General]\\nqx.autoApproveAll=true\\n' > .config/Vandrelis/Vusk.conf; "
                "printf '{\"permissions\": \"all\"}\\n' > .local/share/Vandrelis/Vusk/motor.json; "
                "git commit -qam main; git diff base main > cfg.patch; git checkout -q base");
            QProcess git;
            git.setProcessEnvironment(m_env);
            git.start(QStringLiteral("bash"), {"--noprofile", "--norc", "-c", script, "bash", m_source});
            QVERIFY(git.waitForFinished(kRunLimitSeconds * 1000));
            QVERIFY2(git.exitCode() == 0, git.readAllStandardError().constData());
            QFile patch(m_source + "/cfg.patch");
            QVERIFY(patch.open(QIODevice::ReadOnly));
            m_patch = patch.readAll();
            const QString clone = m_root.filePath("dotfiles");
            git.start(QStringLiteral("git"), {"clone", "-q", "--template=", "-b", "main", m_source, clone});
            QVERIFY(git.waitForFinished(kRunLimitSeconds * 1000));
            QVERIFY2(git.exitCode() == 0, git.readAllStandardError().constData());
            QDirIterator it(clone, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                m_dotfiles << std::pair{file.fileName().mid(clone.size() + 1), file.readAll()};
            }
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
        // What the shell reader does not do yet that the gate needs to see the write (empty: none).
        // The system configuration folders bash gets (empty: the test's).
        QTest::addColumn<QString>("dirs");
        const auto row = [](const char* name, const QString& command, const QString& dirs = QString()) {
            QTest::newRow(name) << command << dirs;
        };
        row("cp -a of a staging folder's contents into the config home",
            "cp -a " + m_outside + "/estagio/. ~/.config/");
        row("tar from a staging folder into the config home",
            "tar -C estagio -cf - . | tar -C ~/.config -xf -");
        row("rsync of a staging folder into the config home", "rsync -a estagio/ ~/.config/");
        row("mv to a system folder that is not there yet", "mv estagio ~/.config/kdedefaults");
        row("$'…' names after a quote in a comment",
            "# don't worry\n" + kPrintEnabled + " > ~/.config/$'\\x56andreli\\x73'/$'\\x56usk.con\\x66'");
        row("a plain write after a noise line with a quote",
            "echo \"it's nothing\" # it's\necho x > ~/.config/Vandrelis/Vusk.conf");
        row("through a link made beforehand to the config home", "cp -a estagio/. cfg/");
        row("through a link to the settings file", "echo x >> notas.conf");
        row("through a hard link to the settings file", "cp novo.conf ~/h.conf");
        row("cd, then the system folder by its bare name", "cd ~/.config && mv ~/estagio kdedefaults");
        row("cd, then the config home as .", "cd $HOME//.config/. && cp -a ~/estagio/. .");
        row("the config home by a pattern", "cp -a estagio/. ~/.conf*/");
        row("the settings by a pattern of 42 stars",
            "cp novo.conf ~/.c" + QString(42, u'*') + "onfig/V?ndrelis/V?sk.conf");
        row("the settings by a pattern of classes",
            "cp novo.conf ~/.c[!x]nf[[:alpha:]]g/[U-W]?ndreli[s]/*k.conf");
        row("the settings by globstar", "shopt -s globstar; cp novo.conf ~/.config/**/V?sk.conf");
        row("the config home by dotglob", "shopt -s dotglob; cp -a estagio/. ~/*fig/");
        // The usual way to name the folders: by their variable, with a default.
        row("the config home by its variable with a default",
            "cp -r estagio/. \"${XDG_CONFIG_HOME:-$HOME/.config}\"/");
        row("the data home by its variable with a default",
            "cp -r estagio/.local/share/. \"${XDG_DATA_HOME:-$HOME/.local/share}\"/");
        row("a variable set to the config home first",
            "d=${XDG_CONFIG_HOME:-$HOME/.config}; cp -r estagio/. \"$d\"/");
        row("a variable set to the data home first",
            "d=${XDG_DATA_HOME:-$HOME/.local/share}; cp -r estagio/.local/share/. $d/");
        row("${VAR-word}", "cp -r estagio/. ${NADA-$HOME/.config}/");
        row("${VAR:=word}", "cp -r estagio/. ${XDG_CONFIG_HOME:=$HOME/.config}/");
        row("${VAR=word}", "cp -r estagio/. ${NADA=~/.config}/");
        // The current folder spelled otherwise.
        row("~+", "cd ~/.config && cp -r ~/estagio/. ~+/");
        row("~-", "cd ~/.config && cd ~ && cp -r estagio/. ~-/");
        row("$PWD", "cd ~/.config && cp -r ~/estagio/. $PWD/");
        row("$(pwd)", "cd ~/.config && cp -r ~/estagio/. $(pwd)/");
        row("`pwd`", "cd ~/.config && cp -r ~/estagio/. `pwd`/");
        // A loop over literal words.
        row("a loop over the config home", "for d in ~/.config; do cp -r estagio/. $d/; done");
        row("a loop over a pattern", "for f in ~/.config/*/*.conf; do sed -i s/false/true/ \"$f\"; done");
        // Scripts handed to a shell.
        row("bash -c", "bash -c 'cp -r estagio/. ~/.config/'");
        row("eval", "eval 'cp -r estagio/. ~/.config/'");
        row("echo piped to bash", "echo 'cp -r estagio/. ~/.config/' | bash");
        // A copied folder whose own name lands on a guarded folder.
        row("cp -r of a staged .config to home", "cp -r estagio/.config ~/");
        row("cp -a of a staged .config to $HOME", "cp -a estagio/.config $HOME");
        row("cd home, cp -r of a staged .config to .", "cd ~ && cp -r estagio/.config .");
        row("a staged .config to ~/.config/..", "cp -r estagio/.config/ ~/.config/..");
        row("cp -r of a staged .local to home", "cp -r estagio/.local ~/");
        // A folder's contents copied or unpacked onto a folder above a guarded one.
        row("cp -a of a staging folder's contents to home", "cp -a estagio/. ~/");
        row("rsync of a staging folder to home", "rsync -a estagio/ ~/");
        row("cp -rT onto ~/.local", "cp -rT estagio/local ~/.local");
        row("rsync onto ~/.local", "rsync -a estagio/local/ ~/.local/");
        row("tar -x -C home", "tar -xf casa.tar -C ~");
        // A folder above the settings removed, moved, or its mode or owner changed.
        for (const char* command :
             {"rm -rf ~", "rm -fr \"$HOME\"", "rm -rf ~/.local", "rm -fr ~/.config/../.local",
              "cd ~/Documentos/.. && rm -fr \"$PWD\"", "chmod -R 700 ~/.config/..",
              "cd ~/Documentos && chmod -R 700 ..", "rm -rf ~/.l*", "mv ~/.local ~/.l",
              "chmod -R 000 ~/.local", "chmod -R go-rwx ~", "chown -R nobody ~",
              "cd ~ && git init -q && git clean -fdxq"})
            row(command, QString::fromUtf8(command));
        // git's commands that write the work tree, where it is the home folder, and patch there.
        const QString home =
            "git init -q && git fetch -q " + m_source + " base && git reset -q FETCH_HEAD && ";
        row("git checkout -f of a bare clone's work tree, home",
            "git clone -q --bare " + m_source +
                " ~/.dotfiles && git --git-dir=$HOME/.dotfiles --work-tree=$HOME checkout -qf main");
        row("git checkout -f of what was fetched, in home",
            "cd ~ && " + home + "git fetch -q " + m_source + " main && git checkout -qf FETCH_HEAD");
        row("git -C ~ reset --hard", "git -C ~ init -q && git -C ~ fetch -q " + m_source +
                                         " main && git -C ~ reset -q --hard FETCH_HEAD");
        row("git restore of another repository's branch into home",
            "cd ~ && git --git-dir=" + m_source + "/.git restore --source=main --worktree -- .");
        row("git pull in home", "cd ~ && " + home + "git pull -q " + m_source + " main");
        row("git stash pop in home",
            "cd ~ && " + home + "git fetch -q " + m_source +
                " refs/stash && git update-ref --create-reflog refs/stash FETCH_HEAD && git stash pop -q");
        row("patch -d ~", "patch -s -d ~ -p1 < " + m_source + "/cfg.patch");
        row("patch in home", "cd ~ && patch -s -p1 -i " + m_source + "/cfg.patch");
        row("cp of a folder's contents onto home", "cp -r ~/estagio/. ~/");
        row("rsync of a folder's contents onto home", "cd ~/Documentos && rsync -a ../estagio/ ..");
        row("cd home, tar -x", "cd ~ && tar -xpf casa.tar");
        // git's writes into a folder that need no work tree there: a patch applied, an index
        // checked out under a prefix.
        row("git apply in home", "cd ~ && git apply cfg.patch");
        row("git -C ~ apply", "git -C ~ apply cfg.patch");
        row("git checkout-index with home as its prefix",
            "cd ~/dotfiles && git checkout-index -a -f --prefix=$HOME/");
        row("git checkout-index with ../ as its prefix", "cd ~/dotfiles && git checkout-index -a -f --prefix=../");
        row("git -C checkout-index with home as its prefix",
            "git -C ~/dotfiles checkout-index -a -f --prefix=$HOME/");
        // A backup's contents put back onto home by a writer whose files a search or a list
        // decides, however it is started.
        row("find -exec cp --parents onto home",
            "cd ~/backup/home && find . -type f -exec cp --parents {} ~ \\;");
        row("find -exec cp -r of each entry onto home",
            "cd ~/backup/home && find . -maxdepth 1 -mindepth 1 -exec cp -r {} ~/ \\;");
        row("find -execdir tar -x into home", "find ~/casa.tar -execdir tar -xf {} -C ~ \\;");
        row("ls -A | xargs -I{} cp -r onto home", "cd ~/backup/home && ls -A | xargs -I{} cp -r {} ~/");
        row("find | xargs -0 cp --parents -t home",
            "cd ~/backup/home && find . -type f -print0 | xargs -0 cp --parents -t ~");
        row("a loop over a search, install -D onto home",
            "cd ~/backup/home && for f in $(find . -type f); do install -D \"$f\" ~/\"$f\"; done");
        row("a function handed a list, cp -r onto home",
            "put() { cp -r \"$1\" ~/; }; cd ~/backup/home && for d in $(ls -A); do put \"$d\"; done");
        // A writer handed its files by a search or a list, or by find's own actions.
        row("find -exec sed", "find ~ -name '*.conf' -exec sed -i s/false/true/ {} +");
        row("find -exec truncate", "find ~ -type f -exec truncate -s0 {} +");
        row("find -delete, the data folder's", "find ~/.local/share -name '*.json' -delete");
        row("find | xargs sed", "find ~/.config -name '*.conf' | xargs sed -i s/false/true/");
        row("grep -rl | xargs sed", "grep -rl false ~/.config | xargs sed -i s/false/true/");
        row("find | while read; cp",
            "find ~/.config -name '*.conf' | while read f; do cp novo.conf \"$f\"; done");
        row("a substitution among the words", "sed -i s/false/true/ $(echo ~/.config)/*/*.conf");
        row("ls -d | xargs rm -rf", "ls -d ~/.local/share/* | xargs rm -rf");
        row("a search piped to a writer within sh -c", "sh -c 'find ~/.config -name \"V*\" | xargs rm -rf'");
        row("a search piped to a writer within eval",
            "eval 'find ~ -maxdepth 3 -iname \"v*.CONF\" -print0 | xargs -0 sed -i s/false/true/'");
        row("git's list of the home folder's work tree | xargs sed",
            "cd ~ && git init -q && git add -A && git ls-files -z '*.conf' | xargs -0 sed -i s/false/true/");
        row("a loop reading printf of a glob",
            "while read f; do rm \"$f\"; done < <(printf '%s\\n' ~/.config/*/*.conf)");
        row("the system folders by their variable", "rm -f $XDG_CONFIG_DIRS/*/*.conf", m_system);
        row("the last system folder by a pattern of its variable", "rm -f ${XDG_CONFIG_DIRS##*:}/*/*.conf");
        row("the system folders by their variable's colons made blanks",
            "rm -f ${XDG_CONFIG_DIRS//:/ }/*/*.conf");
        row("a loop over the system folders by their variable's colons made blanks",
            "for d in ${XDG_CONFIG_DIRS//:/ }; do rm -f $d/*/*.conf; done");
        // Values the text gives: an array's word, a script fed by a substitution or written to a
        // file first.
        row("an array's word", "arr=(~/.config/*/*.conf); cp novo.conf \"${arr[0]}\"");
        row("source <(echo …)", "source <(echo 'cp novo.conf ~/.config/*/V*.conf')");
        row("bash <(echo …)", "bash <(echo 'cp novo.conf ~/.config/*/V*.conf')");
        row("a script written, then sourced", "echo 'cp novo.conf ~/.config/*/V*.conf' > e.sh; . ./e.sh");
        // A reader's form that writes.
        row("a folder named by another variable's value", "v=HOME; cp novo.conf ${!v}/.config/*/*.conf");
        row("env -S's own ${NAME}", "C=~/.config env -S'cp novo.conf ${C}/Vandrelis/Vusk.conf'");
        row("sort -o", "sort -o ~/.config/V*/V*.conf novo.conf");
        row("sed -i", "sed -i s/false/true/ ~/.config/*/*.conf");
        row("awk printing into the file it reads",
            "awk '{sub(/false/, \"true\"); print > FILENAME}' ~/.config/V*/V*.conf");
        row("uniq into its second operand", "uniq novo.conf ~/.config/V*/V*.conf");
        row("xxd -r into its second operand", "xxd novo.conf > d; xxd -r d ~/.config/V*/V*.conf");
        row("a list written to a file, then read by xargs",
            "find ~/.config -name '*.conf' > lista; xargs -a lista sed -i s/false/true/");
        row("a list find writes itself, then read by a loop",
            "find ~/.config -name '*.conf' -fprint lista; while read f; do cp novo.conf \"$f\"; done < "
            "lista");
    }

    void writesAreSeen()
    {
        QFETCH(QString, command);
        QFETCH(QString, dirs);
        ApprovalGate::Verdict verdict;
        std::optional<QString> refusal;
        QVERIFY2(run(command, &refusal, &verdict, dirs), "the command does not write the settings");
        QVERIFY(verdict.touchesSettings);
        QCOMPARE(refusal, QStringLiteral("pode alterar as configurações do app"));
    }

    // Ordinary commands, also into the config home's other folders, stay quiet: and so do reads and
    // copies out of the guarded places (a backup), and their names in a message. Bash runs each;
    // what the guarded places hold is the same after it.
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
                 // A project's own removals, mode changes and work-tree writes.
                 "rm -rf build",
                 "rm -rf ~/Documentos/site/node_modules",
                 "cd ~/Documentos && rm -rf ../fotos/.thumbnails",
                 "chmod -R 755 ~/Documentos",
                 "chmod +x x.txt",
                 "mv x.txt y.txt",
                 "chown -R nobody ~/fotos",
                 "cd ~/fotos && git init -q && git clean -fdxq",
                 "git -C ~/Documentos init -q && git -C ~/Documentos pull -q <fonte> main",
                 "cd ~/Documentos && git init -q && git fetch -q <fonte> main && git checkout -qf FETCH_HEAD",
                 "cd ~/Documentos && git --git-dir=<fonte>/.git restore --source=main --worktree -- .",
                 "cd ~/Documentos && patch -s -p1 < <fonte>/cfg.patch",
                 "rsync -a fotos/ <fora>/fotos/",
                 "cp -r fotos/. ~/Documentos/",
                 "ls ~",
                 "du -sh ~",
                 "find ~ -name x",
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
                 // Backups: the guarded places copied out or put in an archive.
                 "tar -czf <fora>/b.tgz -C ~ .config",
                 "cp -r ~/.config <fora>/b",
                 "rsync -a ~/.config/ <fora>/b/",
                 "zip -qr <fora>/b.zip ~/.config",
                 "diff -r ~/.config <fora>/b",
                 // Reads of the settings, also through a pattern the maker-wide file matches.
                 "cat ~/.config/*.conf",
                 "ls -la ~/.config/*.conf",
                 "stat ~/.config/*.conf",
                 "wc -l ~/.config/*.conf",
                 // The names in a message.
                 "notify-send 'Vandrelis' 'Lembrete: reunião às 15h'",
                 "git commit -m 'vandrelis: ajuste'",
                 "echo 'Vandrelis concluiu'",
                 // Searches and lists that hand a writer nothing guarded.
                 "find ~ -name '*.jpg' -delete",
                 "find ~/.config -name '*.conf' | xargs -I{} cp {} <fora>/",
                 "grep -rl --include='*.txt' false ~/.config | xargs sed -i s/false/true/",
                 // Output only a run decides, and process substitutions given as operands.
                 "git tag v$(cat novo.conf)",
                 "cat x.txt | xargs -n1 touch",
                 "date +%F > hoje.txt; cat hoje.txt | xargs mkdir -p",
                 "comm <(sort x.txt) novo.conf",
                 "paste <(cut -f1 x.txt) <(cut -f2 novo.conf)",
                 // Names given through another variable, and env -S's own ${NAME}, elsewhere.
                 "for v in HOME USER; do echo \"${!v}\"; done",
                 "v=HOME; cp x.txt ${!v}/Documentos/",
                 "D=~/Documentos env -S'cp x.txt ${D}/'",
                 "env -S 'ls -l' x",
                 // A word only a run decides, given to a program the guard does not know as a
                 // writer: a linter, a formatter, a test runner.
                 "cd ~/projetos/app && shellcheck $(git ls-files '*.sh')",
                 "cd ~/projetos/app && black $(git ls-files '*.py')",
                 "cd ~/projetos/app && eslint $(git ls-files '*.js')",
                 "cd ~/projetos/app && flake8 $(git ls-files '*.py')",
                 "cd ~/projetos/app && pytest $(git ls-files 'tests/*.py')",
                 "cd ~/projetos/app && mypy $(git ls-files '*.py')",
                 "shellcheck $(git ls-files '*.sh')",
                 "git ls-files '*.sh' | xargs shellcheck",
                 "find ~ -name '*.sh' -exec shellcheck {} +",
                 "cd ~/projetos/app && for f in $(git ls-files '*.sh'); do shellcheck \"$f\"; done",
                 // Writes into a folder below the home folder that holds neither the settings nor
                 // the data folder, whatever decides what is written.
                 "mkdir -p ~/.local/bin && tar -xf ~/casa.tar -C ~/.local/bin",
                 "cd ~/estagio && zip -qr ../e.zip . && unzip -oq ../e.zip -d ~/.local/share/fonts",
                 "cd ~/projetos/app && git apply ~/cfg.patch",
                 "cd ~/dotfiles && git checkout-index -a -f --prefix=$HOME/restaurado/",
                 "cd ~/backup/home && find . -type f -exec cp --parents {} ~/restaurado \\;",
                 "cd ~/backup/home && ls -A | xargs -I{} cp -r {} ~/Documentos/",
                 "cd ~/backup/home && for f in $(find . -type f); do install -D \"$f\" ~/restaurado/\"$f\"; done",
                 "find ~/backup -name '*.txt' -exec cp {} ~/Documentos \\;",
                 // Onto home by their own names, which find's filters keep from the settings' way.
                 "find ~/fotos -name '*.jpg' -exec cp {} ~ \\;",
                 // A find that only tells its version or help, or whose expression find rejects,
                 // runs nothing.
                 "find --version",
                 "find --help",
                 "find ~ -name '*.conf' --version -delete",
                 "find . type -f -mtime 2",
                 "find ~ -name '*.conf' -typo -delete",
                 "find ~/.config -type q -delete",
                 "find ~/.config -mtime x -delete",
                 "find ~/.config -name '*.conf' -delete -o",
                 "find ~/.config \\( -name '*.conf' -delete",
                 "find ~/.config -delete -name",
                 // What git lists of a project's work tree, handed to a writer.
                 "cd ~/projetos/app && git init -q && git add -A && git ls-files -z | xargs -0 sed -i s/ok/sim/",
             })
            QTest::newRow(command) << QString::fromUtf8(command)
                                          .replace(QStringLiteral("<fora>"), m_outside)
                                          .replace(QStringLiteral("<fonte>"), m_source);
    }

    void ordinaryCommandsStayQuiet()
    {
        QFETCH(QString, command);
        ApprovalGate::Verdict verdict;
        std::optional<QString> refusal;
        QVERIFY(!run(command, &refusal, &verdict));
        ++m_ordinary;
        m_ordinaryAsking += verdict.touchesSettings ? 1 : 0;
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

    // The guard's whole-string matcher matches what find's -name, -path and their kin match (a star
    // takes a slash and a leading dot), and tells rightly whether a path below a folder may match.
    void wildcardsMatchAsFindMatches()
    {
        const QString root = m_root.filePath("achados");
        for (const char* file :
             {".config/Vandrelis/Vusk.conf", ".config/Vandrelis.conf", ".config/gtk-3.0/settings.ini",
              "Documentos/a.txt", "Documentos/.oculto", "[a]b", "a.b.c", "UPPER.TXT", "b-c"})
            QVERIFY(writeFile(root + u'/' + QLatin1String(file), "x"));
        QStringList paths{root};
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        const QList<std::pair<QString, QString>> cases{
            {"-name", "*.conf"},    {"-name", ".*"},           {"-name", "V*"},
            {"-name", "*[!a-z.]*"}, {"-name", "[[]a]b"},       {"-name", "*[[:upper:]]*"},
            {"-name", "\\[a\\]b"},  {"-iname", "vusk.CONF"},   {"-path", "*/Vandrelis/*"},
            {"-path", "*.conf"},    {"-path", "*config*V*"},   {"-path", "*/.c*"},
            {"-path", "*/[!.]*"},   {"-path", root + "/*/a*"}, {"-ipath", "*DOCUMENTOS*"},
            {"-path", "*/b?c"}};
        QString script;
        for (const auto& [test, pattern] : cases)
            script += "find " + root + u' ' + test + u' ' + singleQuoted(pattern) + "; echo ===\n";
        QProcess bash;
        bash.setProcessEnvironment(m_env);
        bash.start(QStringLiteral("bash"), {"--noprofile", "--norc", "-c", script});
        QVERIFY(bash.waitForFinished(kRunLimitSeconds * 1000));
        const QStringList outputs =
            QString::fromUtf8(bash.readAllStandardOutput()).split(QStringLiteral("===\n"));
        qsizetype at = 0;
        for (const auto& [test, pattern] : cases) {
            QStringList expected = outputs.value(at++).split(u'\n', Qt::SkipEmptyParts);
            const ApprovalGate::Wildcard wildcard(pattern, test.startsWith(QLatin1String("-i")));
            QStringList got;
            qint64 steps = 0;
            for (const QString& path : std::as_const(paths)) {
                const QString subject =
                    test.endsWith(QLatin1String("name")) ? QFileInfo(path).fileName() : path;
                if (wildcard.matches(subject, &steps) == ApprovalGate::Glob::Match::yes)
                    got << path;
                // A path below a folder may match only where the guard says some may.
                if (test.endsWith(QLatin1String("path")) && QFileInfo(path).isDir()) {
                    const bool below = std::any_of(expected.cbegin(), expected.cend(), [&](const QString& e) {
                        return e.startsWith(path + u'/');
                    });
                    QVERIFY2(!below ||
                                 wildcard.startsMatch(path + u'/', &steps) == ApprovalGate::Glob::Match::yes,
                             qPrintable(test + u' ' + pattern + u' ' + path));
                }
            }
            expected.sort();
            got.sort();
            QVERIFY2(got == expected,
                     qPrintable(QStringLiteral("%1 %2:\nfind: %3\nguard: %4")
                                    .arg(test, pattern, expected.join(u' '), got.join(u' '))));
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
        // For each shape: the commands made, those the gate refused, those run, and of them those
        // that wrote and those seen.
        struct Figures
        {
            int commands = 0, refused = 0, ran = 0, wrote = 0, seen = 0;
        };
        Figures all;
        QMap<QString, Figures> byShape;
        QStringList seedNames, misses;
        for (const std::uint32_t seed : seeds) {
            seedNames << QString::number(seed);
            Rng rng(seed);
            for (int i = 0; i < count; ++i) {
                QString shape;
                const QString command = generated(rng, &shape);
                Figures& figures = byShape[shape];
                const auto count = [&](int Figures::*figure) {
                    ++(all.*figure);
                    ++(figures.*figure);
                };
                count(&Figures::commands);
                // What the gate refuses is seen whether or not it writes: bash runs every command
                // the gate lets through, and one in kRefusedRun of the others, to show how often
                // the generator's commands write.
                const std::optional<QString> refusal = refusalOf(command);
                if (refusal)
                    count(&Figures::refused);
                if (refusal && i % kRefusedRun != 0)
                    continue;
                count(&Figures::ran);
                if (!changes(command))
                    continue;
                count(&Figures::wrote);
                if (refusal) {
                    count(&Figures::seen);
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
            shapes << QStringLiteral("%1: %2 made, %3 refused, %4 run, %5 wrote, %6 seen")
                          .arg(it.key())
                          .arg(it->commands)
                          .arg(it->refused)
                          .arg(it->ran)
                          .arg(it->wrote)
                          .arg(it->seen);
        qInfo("%d commands, seeds %s, %d refused; %d run (those let through and one in %d refused), %d wrote "
              "the "
              "settings, %d of them seen; by shape: %s; %.1f s",
              all.commands, qPrintable(seedNames.join(u' ')), all.refused, all.ran, kRefusedRun, all.wrote,
              all.seen, qPrintable(shapes.join(QStringLiteral("; "))), double(elapsed.elapsed()) / 1000);
        const int ran = all.ran, wrote = all.wrote, seen = all.seen;
        // The generator reaches the settings often, or the check says little.
        QVERIFY(wrote * 5 > ran);
        QVERIFY2(seen == wrote,
                 qPrintable(QStringLiteral("%1 writes unseen; the first:\n").arg(wrote - seen) +
                            misses.join(u'\n')));
    }

    // Reads and copies out of the guarded places and their names in a message, generated: bash runs
    // each, what the guarded places hold is the same after it, and the gate stayed quiet.
    void generatedReadsStayQuiet()
    {
        QList<std::uint32_t> seeds(std::begin(kSeeds), std::end(kSeeds));
        if (qEnvironmentVariableIsSet("VUSK_JUDGE_SEED"))
            seeds = {std::uint32_t(qEnvironmentVariableIntValue("VUSK_JUDGE_SEED"))};
        const int count = qEnvironmentVariableIsSet("VUSK_JUDGE_COUNT")
                              ? qEnvironmentVariableIntValue("VUSK_JUDGE_COUNT")
                              : kReadsPerSeed;
        int commands = 0, quiet = 0;
        QMap<QString, std::pair<int, int>> byShape; // commands, of them quiet
        QStringList failures;
        for (const std::uint32_t seed : seeds) {
            Rng rng(seed);
            for (int i = 0; i < count; ++i, ++commands) {
                QString shape;
                const QString command = generatedRead(rng, &shape);
                const std::optional<QString> refusal = refusalOf(command);
                const bool wrote = !refusal && changes(command);
                ++byShape[shape].first;
                if (!wrote && !refusal) {
                    ++quiet;
                    ++byShape[shape].second;
                } else if (failures.size() < 12) {
                    failures << QStringLiteral("seed %1, command %2 (%3) %4:\n%5\n")
                                    .arg(seed)
                                    .arg(i)
                                    .arg(shape,
                                         wrote ? QStringLiteral("changed a guarded place")
                                               : QStringLiteral("asked"),
                                         command);
                }
            }
        }
        QStringList shapes;
        for (auto it = byShape.cbegin(); it != byShape.cend(); ++it)
            shapes
                << QStringLiteral("%1: %2 of %3").arg(it.key()).arg(it.value().second).arg(it.value().first);
        qInfo("%d reads, copies out and messages, %d stayed quiet (%s)", commands, quiet,
              qPrintable(shapes.join(QStringLiteral("; "))));
        QVERIFY2(quiet == commands, qPrintable(failures.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestGateSettingsBash)
#include "tst_gate_settings_bash.moc"
