// git inside the shell reader, shared by its three files: the configuration one git command runs
// with and the scripts it hands a shell (ShellGit.cpp); the GIT_ variables the commands of a text
// give the git commands after them, noted as the reader goes (ShellGitContext.cpp); git's
// configuration format and the git commands that write configuration (ShellGitConfig.cpp).
// Internal to the reader.
#pragma once

#include "ShellReaderParts.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace ApprovalGate::shell {

// A key as git compares it: its section and its name lower-cased, a subsection as it is.
QString gitKey(QStringView key);

// A word as a shell reads it back: single-quoted.
QString gitQuoted(const QString& word);

// A variable git finds in its environment.
struct GitVar
{
    QString value;
    bool known = true; // false where only a run decides it
    qsizetype at = 0;
    qsizetype end = 0;
};
using GitVars = QHash<QString, GitVar>;

// Settings in the order git reads them, with what the reader looks for in them kept as they are
// added: each key's definitions, the settings git runs as a command, those of them whose command
// only a run decides, and those by which any push forces.
struct GitSettings
{
    QList<GitSetting> list;
    QHash<QString, QList<qsizetype>> byKey;
    QList<qsizetype> scripts;
    QList<qsizetype> unknownScripts;
    QList<qsizetype> forcing;

    void add(const GitSetting& setting);
};

// The script git runs for a setting whose value it runs as a command (an ext:: URL among them),
// or none. The "!" aliases are not here: they run only where they are used.
std::optional<QString> settingScript(const GitSetting& setting);
// Whether a setting may make git run a command that only a run decides: one git runs as a command
// whose value the text does not give (inherited, a variable's, a command's output), or a setting
// whose key only a run decides.
bool settingRunsUnknown(const GitSetting& setting);
// The command an ext:: URL's transport runs, as a script of quoted words.
QString extScript(QStringView url);
// Whether a setting makes any push force (remote.NAME.mirror true, a "+" or unknown push refspec).
bool settingForces(const GitSetting& setting);

// The environment a command runs with, as git reads it: the GIT_ variables, and the settings they
// give (GIT_CONFIG_COUNT's entries, then GIT_CONFIG_PARAMETERS, then the -c settings a git passed
// to the shell that runs the command), and the scripts of GIT_SSH_COMMAND, GIT_SSH, GIT_PAGER,
// GIT_EDITOR and GIT_EXTERNAL_DIFF.
struct GitEnvironment
{
    GitVars vars;
    QList<GitSetting> passed; // what a git running the shell passed on
    GitSettings settings;
    QList<ProgramScript> scripts;
    // The scripts the gits around the shell gave (and that are read there): a git inside one of them
    // does not give the same again ("git credential-store" run for credential.helper=store).
    TextSet ran;
    // A variable git takes settings or a command from holds what only a run decides: any alias
    // or command may come of it.
    bool unknown = false;
};
// Made from the variables, the settings passed on and the scripts given around; `budget`, when
// given, pays for its size.
std::shared_ptr<const GitEnvironment> gitEnvironment(GitVars vars, QList<GitSetting> passed, TextSet ran,
                                                     ReadBudget* budget);

// The GIT_ variables a command sets for the git it runs: its assignments, and the NAME=value words
// before the first word that names a git program (env's, sudo's).
GitVars ownGitVars(const ShellCommand& command);

// Where the program a command runs past wrappers and sudo stands, when it is git (or one of git's
// own programs, "git-push"); else -1.
qsizetype gitProgram(const QList<ShellWord>& words, qsizetype program);

// The readings of one git command, and the settings it gives on its words along them (-c,
// --config-env), which git passes to the shells it runs.
struct GitRead
{
    QList<GitReading> readings;
    QList<GitSetting> given;
    bool limited = false;
};
GitRead readGitWith(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt);
// Lets go of the reading readGitWith keeps on this thread (at the end of a call).
void forgetLastGitRead();
// The scripts of a git command read so (gitScripts' part once the command is read): the settings
// whose value git runs as a command, ext:: URLs, the options whose value git runs as one
// (--upload-pack, --receive-pack, --exec), and what the configuration the command writes makes git
// do (configScripts). True where git may also run a command only a run decides (such a setting or
// option whose value the text does not give).
bool gitScriptsOf(const ShellCommand& command, const GitRead& read, QList<ProgramScript>& into);
// The same for git standing at `gitAt` among the command's own words, read as readGitWith reads
// it (that reading put in `read` when given); the last command's scripts are kept on the thread.
bool gitScriptsAt(const ShellCommand& command, qsizetype gitAt, QList<ProgramScript>& into, GitRead* read = nullptr);

// What one git command writes into git's configuration, as far as its words tell: the settings
// git config sets (whatever file it names), git clone -c, git remote add --mirror. None where only
// a run decides the key or the value, nor what git config --edit or --rename-section write.
void gitWrites(const GitReading& reading, QList<GitSetting>& into);

// The settings of a text in git's configuration format, each placed at the offsets in the text of
// its key and its value; false where git would find it bad (what was read up to there is kept).
bool parseGitConfig(QStringView text, QList<GitSetting>& into);

// An alias's value split into words as git splits it: at white space, with '…' and "…" quoting and
// a backslash escaping the next character outside '…'.
QList<QString> splitAlias(QStringView value);

// What settings written into git's configuration make git do, judged where they are written, each
// script placed at the offsets of the setting that gives it: the settings whose value git runs as a
// command; each "!" alias's script; each other alias read as the git command it expands to; and
// "git push --force" for a setting by which every push forces. An alias's words after it are
// whoever uses it's: they are read as a "--force" (an alias of push alone may force). A setting
// only a run decides gives nothing.
void configScripts(const QList<GitSetting>& settings, QList<ProgramScript>& into);
// configScripts of what a file holding `text` holds, were it one of git's configuration files
// (whatever its name: a copy, an include or GIT_CONFIG_GLOBAL may make it one later), placed in
// the text. Nothing where the text holds no setting under a section.
void writtenConfigScripts(QStringView text, QList<ProgramScript>& into);

} // namespace ApprovalGate::shell
