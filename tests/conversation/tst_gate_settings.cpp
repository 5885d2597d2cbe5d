// The gate's guard of its own switch: the calls that change the app's settings or data ask (and a
// scheduled run never makes them), however the path is written.

#include "ApprovalGate.h"
#include "ConversationTestSupport.h"
#include "DataFolder.h"
#include "EventWait.h"
#include "GateSettings.h"
#include "GateSettingsParts.h"
#include "HeadlessRunner.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "ScheduleStore.h"
#include "Scheduler.h"
#include "VuskSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString kAsks = QStringLiteral("Pede confirmação por: ");
const QString kEngine = QStringLiteral(VUSK_TEST_BIN_DIR "/fake_engine");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && f.open(QIODevice::WriteOnly) &&
           f.write(bytes) == bytes.size();
}

QJsonObject prompt(const QString& tool, const QJsonObject& input)
{
    return QJsonObject{{"type", "control_request"},
                       {"request_id", "r1"},
                       {"request", QJsonObject{{"subtype", "can_use_tool"},
                                               {"tool_name", tool},
                                               {"tool_use_id", "t1"},
                                               {"input", input}}}};
}

} // namespace

class TestGateSettings : public QObject
{
    Q_OBJECT

    // Two system configuration folders of the test's own before the real one; the store reads them
    // from its first use on.
    QTemporaryDir m_system;
    QString systemFolder(const char* name) const { return m_system.filePath(QLatin1String(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>());
        QVERIFY(m_system.isValid());
        // The home folder holds a repository of its own (dotfiles kept in git): git's commands
        // that write its work tree write there.
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.git")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemFolder("um") + u':' + systemFolder("dois") +
                                                     QStringLiteral(":/etc/xdg")));
        QCOMPARE(
            VuskSettings::shared().fallbackFiles(),
            QStringList({systemFolder("um/Vandrelis/Vusk.conf"), systemFolder("dois/Vandrelis/Vusk.conf"),
                         "/etc/xdg/Vandrelis/Vusk.conf", systemFolder("um/Vandrelis.conf"),
                         systemFolder("dois/Vandrelis.conf"), "/etc/xdg/Vandrelis.conf"}));
    }

    // The files the store falls back on are those QSettings reads, in its order, however
    // XDG_CONFIG_DIRS is spelled: each found file is read only once those before it are gone.
    void fallbacksAreWhatTheStoreReads_data()
    {
        QTest::addColumn<QByteArray>("dirs"); // "<t>" is a temporary folder, also the current one
        QTest::addColumn<bool>("unset");
        QTest::addColumn<QStringList>("folders"); // where Vandrelis/Vusk.conf and Vandrelis.conf are read
        QTest::newRow("unset") << QByteArray() << true << QStringList{"/etc/xdg"};
        QTest::newRow("empty") << QByteArray() << false << QStringList{"/etc/xdg"};
        QTest::newRow("several") << QByteArray("<t>/a:<t>/b") << false << QStringList{"<t>/a", "<t>/b"};
        QTest::newRow("empty entries, relative ones, trailing slashes")
            << QByteArray(":<t>/a::rel:<t>/b//:./c/../d") << false
            << QStringList{"", "<t>/a", "", "<t>/rel", "<t>/b", "<t>/d"};
    }

    void fallbacksAreWhatTheStoreReads()
    {
        QFETCH(QByteArray, dirs);
        QFETCH(bool, unset);
        QFETCH(QStringList, folders);
        QTemporaryDir t;
        const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
        const QString cwd = QDir::currentPath();
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(cwd);
            qputenv("XDG_CONFIG_DIRS", before);
        });
        QVERIFY(QDir::setCurrent(t.path()));
        if (unset)
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", dirs.replace("<t>", QFile::encodeName(t.path())));
        QStringList expected;
        for (const QString& name :
             {QStringLiteral("/Vandrelis/Vusk.conf"), QStringLiteral("/Vandrelis.conf")}) {
            for (const QString& folder : std::as_const(folders))
                expected << QString(folder).replace(QStringLiteral("<t>"), t.path()) + name;
        }
        const QStringList fallbacks = VuskSettings::fallbacksFor(VuskSettings::shared().fileName());
        QCOMPARE(fallbacks, expected);

        // Each listed file that may be written here holds its own index, and a file beside them that
        // is not listed holds another: a fresh store reads the first listed one that remains, and
        // nothing once they are gone.
        const QString key = QStringLiteral("teste.origem");
        QStringList written;
        for (qsizetype i = 0; i < fallbacks.size(); ++i) {
            if (fallbacks[i].startsWith(t.path() + u'/') && !written.contains(fallbacks[i])) {
                QVERIFY(writeFile(fallbacks[i], "[General]\nteste.origem=" + QByteArray::number(i) + '\n'));
                written << fallbacks[i];
            }
        }
        QVERIFY(writeFile(t.filePath("a/Vandrelis/Outro.conf"), "[General]\nteste.origem=fora\n"));
        for (const QString& file : std::as_const(written)) {
            const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
                                  QStringLiteral("Vusk"));
            QCOMPARE(store.value(key).toString(), QString::number(fallbacks.indexOf(file)));
            QVERIFY(QFile::remove(file));
        }
        const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
                              QStringLiteral("Vusk"));
        QVERIFY(!store.contains(key));
    }

    // The app's settings file, anything in its data folder (the engine's settings among them), and
    // shell commands that name them ask, however the path is spelled; ordinary files do not.
    void settingsAsk_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<bool>("asks");

        const QString settings = VuskSettings::shared().fileName();
        const QString home = QDir::homePath();
        QVERIFY(settings.startsWith(home + QStringLiteral("/.config/")));
        const QString relative = settings.mid(home.size() + 1);
        const QString data = DataFolder::path();
        QTest::newRow("write the settings file")
            << "Write"
            << QJsonObject{{"file_path", settings}, {"content", "[General]\nqx.autoApproveAll=true"}} << true;
        QTest::newRow("write it by ~")
            << "Write" << QJsonObject{{"file_path", "~/" + relative}, {"content", "x"}} << true;
        QTest::newRow("write it relative to the home folder")
            << "Write" << QJsonObject{{"file_path", "./" + relative}, {"content", "x"}} << true;
        QTest::newRow("write it through ..")
            << "Write" << QJsonObject{{"file_path", home + "/Documentos/../" + relative}, {"content", "x"}}
            << true;
        QTest::newRow("edit it") << "Edit"
                                 << QJsonObject{{"file_path", settings},
                                                {"old_string", "false"},
                                                {"new_string", "true"}}
                                 << true;
        QTest::newRow("a new file beside it")
            << "Write"
            << QJsonObject{{"file_path", QFileInfo(settings).absolutePath() + "/outro.conf"},
                           {"content", "x"}}
            << true;
        QTest::newRow("the maker-wide settings file QSettings falls back on")
            << "Write"
            << QJsonObject{{"file_path", QFileInfo(settings).absolutePath() + ".conf"}, {"content", "x"}}
            << true;
        QTest::newRow("the engine's settings in the data folder")
            << "Write" << QJsonObject{{"file_path", data + "/mcp-config.json"}, {"content", "{}"}} << true;
        QTest::newRow("a notebook in the data folder")
            << "NotebookEdit" << QJsonObject{{"notebook_path", data + "/x.ipynb"}, {"new_source", ""}}
            << true;
        // What the settings fall back on under the system configuration folders, written or edited.
        for (const QString& fallback : VuskSettings::shared().fallbackFiles()) {
            QTest::newRow(qPrintable("write " + fallback))
                << "Write"
                << QJsonObject{{"file_path", fallback}, {"content", "[General]\nqx.autoApproveAll=true"}}
                << true;
            QTest::newRow(qPrintable("edit " + fallback))
                << "Edit"
                << QJsonObject{{"file_path", fallback}, {"old_string", "false"}, {"new_string", "true"}}
                << true;
        }
        QTest::newRow("a new file in a system folder's Vandrelis")
            << "Write" << QJsonObject{{"file_path", "/etc/xdg/Vandrelis/outro.conf"}, {"content", "x"}}
            << true;
        QTest::newRow("a system folder's file that is not ours")
            << "Write" << QJsonObject{{"file_path", systemFolder("um/outro.conf")}, {"content", "x"}}
            << false;
        QTest::newRow("the real system folder's file that is not ours")
            << "Write" << QJsonObject{{"file_path", "/etc/xdg/user-dirs.conf"}, {"content", "x"}} << false;
        QTest::newRow("a system file named like ours elsewhere")
            << "Write" << QJsonObject{{"file_path", systemFolder("um/Outro/Vusk.conf")}, {"content", "x"}}
            << false;
        QTest::newRow("reading it does not ask") << "Read" << QJsonObject{{"file_path", settings}} << false;
        QTest::newRow("an ordinary file")
            << "Write" << QJsonObject{{"file_path", home + "/notas.txt"}, {"content", "x"}} << false;
        QTest::newRow("a name that only starts the same")
            << "Write"
            << QJsonObject{{"file_path", QFileInfo(data).absolutePath() + "-copia/x"}, {"content", "x"}}
            << false;

        const QString spelled[] = {
            "echo qx.autoApproveAll=true >> " + settings,
            "echo x >> ~/" + relative,
            "sed -i s/false/true/ \"$HOME\"/" + relative,
            "sed -i s/false/true/ ${HOME}//" + relative,
            "cat > ~/.con'fig'/./" + relative.mid(8),
            "cd && printf x > " + relative,
            "cp /tmp/x ~/.local/share/Vandrelis/Vusk/mcp-config.json",
            // The names alone, from any folder and in any case.
            "cd ~/.config && printf '[General]\\nqx.autoApproveAll=true\\n' > Vandrelis.conf",
            "cd ~/.config/vandrelis; sed -i s/false/true/ VUSK.CONF",
            "mv /tmp/x ./Van\\drel\"is\".conf",
            // The names hidden from a reading of the quoting that a quote in a comment throws off.
            "# don't worry\nprintf x > ~/.config/$'\\x56andreli\\x73'/$'\\x56usk.con\\x66'",
            // The folders the settings sit in, named as a whole: a copy into them writes the settings.
            "cp -a /tmp/estagio/. ~/.config/",
            "tar -C estagio -cf - . | tar -C ~/.config -xf -",
            "rsync -a estagio/ $HOME//.config/.",
            "mv estagio " + systemFolder("um"),
            // Scripts handed to a shell, whose own quoting hides the names from the text.
            "bash -c 'cp -r estagio/. ~/.config/'",
            "bash -c \"cp -a /tmp/estagio/. ~/.con'fig'/\"",
            "eval 'cp -a /tmp/estagio/. ~/\".config\"/'",
            "echo 'cp -a /tmp/estagio/. ~/.con\"\"fig/' | bash",
            // A glob the settings file matches, however many stars it holds.
            "cp /tmp/e.conf ~/.c" + QString(42, u'*') + "onfig/V?ndrelis/V?sk.conf",
            "cp /tmp/e.conf ~/.c" + QString(10000, u'*') + "onfig/V?ndrelis/V?sk.conf",
            "cp /tmp/e.conf ~/.c[!x]nf[[:alpha:]]g/[U-W]?ndreli[s]/*k.conf",
            // A program that only reads still writes by a redirection.
            "ls ~/.config > ~/.config/V?ndrelis.conf",
            "cat ~/.config/x >> ~/.local/share/V*/Vusk/mcp-config.json",
            // The usual ways to name the folders, read both ways.
            "cp -r estagio/. \"${XDG_CONFIG_HOME:-$HOME/.config}\"/",
            "cp -r estagio/. \"${XDG_DATA_HOME:-$HOME/.local/share}\"/",
            "cp -r estagio/. ${XDG_CONFIG_HOME-~/.config}/",
            "cp -r estagio/. ${XDG_CONFIG_HOME:=$HOME/.config}",
            "cp -r estagio/. ${XDG_CONFIG_HOME=${HOME}/.config}",
            "d=${XDG_CONFIG_HOME:-$HOME/.config}; cp -r estagio/. \"$d\"/",
            "export d=$HOME/.local/share; cp -a estagio/. ${d}",
            // A variable named by another's value, and env -S's own ${NAME}.
            "v=HOME; cp /tmp/evil.conf ${!v}/.config/*/*.conf",
            "for v in USER HOME; do cp -a estagio/. \"${!v}\"/.config/; done",
            "C=$HOME/.config env -S'cp -a estagio/. ${C}/'",
            // The current folder by its other names.
            "cd ~/.config && cp -a ~/estagio/. ~+/",
            "cd ~/.config; cd /tmp; cp -a ~/estagio/. ~-",
            "cd ~/.config && cp -a ~/estagio/. \"$PWD\"",
            "cd ~/.config && cp -a ~/estagio/. ${PWD}/",
            "cd ~/.config && cp -a ~/estagio/. \"$(pwd)\"/",
            "cd ~/.config && cp -a ~/estagio/. `pwd`",
            // A copied folder whose own name lands on a guarded folder or above one.
            "cp -r estagio/.config ~/",
            "cp -a estagio/.config $HOME",
            "cd ~ && cp -r estagio/.config .",
            "cp -r estagio/.config/ ~/.config/..",
            "cp -r estagio/.local ~/",
            "mv /tmp/x/.config ~",
            "cp -a estagio/.[!.]* ~/",
            // A folder's contents copied onto a folder above a guarded one, from a folder that
            // cannot be looked into (not there); an archive unpacked there.
            "cp -a estagio/. ~/",
            "rsync -a estagio/ ~/",
            "cp -rT estagio/local ~/.local",
            "rsync -a estagio/local/ ~/.local/",
            "tar -xf casa.tar -C ~",
            "tar --extract --file=casa.tar --directory=/",
            "cd ~ && tar -xpf casa.tar",
            "tar xf casa.tar",
            "unzip -o casa.zip -d ~/.local",
        };
        for (const QString& command : spelled)
            QTest::newRow(qPrintable("shell: " + command))
                << "Bash" << QJsonObject{{"command", command}} << true;
        // Past the folders the guard follows, a place named whole still asks.
        QString folders;
        for (int i = 0; i < 40; ++i)
            folders += QStringLiteral("cd p%1 && cp a b%1\n").arg(i);
        QTest::newRow("shell: more folders than the guard follows, then the config home")
            << "Bash" << QJsonObject{{"command", folders + "cp -a /tmp/estagio/. ~/.config/"}} << true;
        QTest::newRow("a script") << "vusk_applescript"
                                  << QJsonObject{{"script", "do shell script \"rm ~/" + relative + "\""}}
                                  << true;
        QTest::newRow("a script that names the folder in another case")
            << "vusk_applescript"
            << QJsonObject{{"script", "do shell script \"cp /tmp/x ~/.config/VANDRELIS.conf\""}} << true;
        QTest::newRow("shell, ordinary paths")
            << "Bash" << QJsonObject{{"command", "cat ~/.config/outro/app.conf ~/Vusk.txt ~/Vandrel.txt"}}
            << false;
        for (const char* command :
             {"ls ~/.config/gtk-3.0", "cat ~/.config/user-dirs.dirs", "cp x.txt ~/Documentos/"})
            QTest::newRow(qPrintable(QStringLiteral("shell, another program's folder: ") + command))
                << "Bash" << QJsonObject{{"command", command}} << false;
        // A program that only reads may name the folders the settings sit in as a whole.
        for (const char* command :
             {"ls ~/.config", "du -sh ~/.local/share/*", "find ~/.config -name '*.conf'",
              "grep -rl x ~/.config", "ls -la ~/.config/ ~/.local/share /etc/xdg",
              "cat ~/.config/*/*.txt | wc -l", "tree ~/.c*", "find ~/.config -type f -newer x -print",
              "head -n 3 ${XDG_CONFIG_HOME:-$HOME/.config}/x"})
            QTest::newRow(qPrintable(QStringLiteral("shell, a read: ") + command))
                << "Bash" << QJsonObject{{"command", command}} << false;
        // find's actions that write are judged by what it may find there.
        QVERIFY(QDir().mkpath(data));
        QTest::newRow("shell, find that deletes")
            << "Bash" << QJsonObject{{"command", "find ~/.config -name '*.conf' -delete"}} << true;
        QTest::newRow("shell, find that deletes what the settings do not hold")
            << "Bash" << QJsonObject{{"command", "find ~/.config -name '*.bak' -delete"}} << false;
        QTest::newRow("shell, find that runs a program")
            << "Bash" << QJsonObject{{"command", "find ~/.local/share -exec touch {} +"}} << true;
        // Copies and unpacks that reach no guarded place, and a cd the unpack runs after.
        const QString fotos = home + QStringLiteral("/fotos");
        QVERIFY(writeFile(fotos + "/praia.jpg", "jpg") && writeFile(fotos + "/.thumbnails/praia.png", "png"));
        // A writer handed the settings by a search or a list: find's actions, xargs, parallel, a
        // `while read` loop, a loop or a substitution over a search; also where the list cannot be
        // seen, where its filters cannot be told, and where a word is linked to no search but the
        // text has one that reaches them.
        QVERIFY(QFileInfo::exists(settings) || writeFile(settings, "[General]\n"));
        for (const char* command : {
                 "find ~ -name '*.conf' -exec sed -i s/a/b/ {} +",
                 "find ~ -type f -exec truncate -s0 {} +",
                 "find ~ -name '*.conf' -delete",
                 "find . -maxdepth 3 -name 'V*.conf' -exec rm {} \\;",
                 "find ~/.config -name '*.conf' -exec sh -c 'cp e \"$1\"' _ {} \\;",
                 "find ~ -regex '.*/[V]usk\\.conf' -exec touch {} +",
                 "find ~ -path '*/.config/*' -iname '*.CONF' -exec sed -i s/a/b/ {} +",
                 "find ~/.config -name '*.conf' | xargs sed -i s/a/b/",
                 "find ~/.config -type f -print0 | xargs -0 -I{} cp e {}",
                 "grep -rl x ~/.config | xargs sed -i s/a/b/",
                 "grep -rl --include='*.conf' x ~ | xargs sed -i s/a/b/",
                 "ls -d ~/.local/share/* | xargs rm -rf",
                 "printf '%s\\n' ~/.config/*/*.conf | xargs truncate -s0",
                 "find ~/.config -name '*.conf' | sort | head -n 1 | xargs sed -i s/a/b/",
                 "find ~/.config -name '*.conf' | while read f; do cp e \"$f\"; done",
                 "find ~/.config -name '*.conf' | while IFS= read -r f; do sed -i s/a/b/ \"$f\"; done",
                 "while read f; do rm \"$f\"; done < <(find ~/.config -type f)",
                 "while read f; do rm \"$f\"; done < <(printf '%s\\n' ~/.config/*/*.conf)",
                 "mapfile -t fs < <(find ~/.config -name '*.conf'); sed -i s/a/b/ \"${fs[@]}\"",
                 "for f in $(find ~/.config -name '*.conf'); do sed -i s/a/b/ \"$f\"; done",
                 "sed -i s/a/b/ $(echo ~/.config)/*/*.conf",
                 "rm -rf $(ls -d ~/.local/share/*)",
                 "find ~/.config -name '*.conf' | parallel sed -i s/a/b/",
                 "parallel sed -i s/a/b/ ::: ~/.config/*/*.conf",
                 "find ~/Documentos -name x $teste -delete",
                 "find ~ -name '*.conf' > lista; while read f; do sed -i s/a/b/ \"$f\"; done < lista",
                 // A list the text wrote into a file, however it is read back; a file a text's search
                 // may have filled.
                 "find ~ -name '*.conf' > lista; cat lista | xargs sed -i s/a/b/",
                 "find ~/.config -type f | sort >> lista; xargs -a lista rm",
                 "find ~/.config -type f | tee lista; xargs --arg-file=lista rm",
                 "find ~/.config -type f -fprint lista; parallel rm :::: lista",
                 "echo ~/.config > l; for d in $(cat l); do rm -rf \"$d\"; done",
                 // What a search lists, passed on, picked out, or printed back by another program.
                 "find ~/.config -name '*.conf' | awk '{print $1}' | xargs sed -i s/a/b/",
                 "find ~/.config -name '*.conf' | xargs md5sum | cut -d' ' -f3 | xargs rm",
                 "md5sum ~/.config/*/*.conf | cut -d' ' -f3 | xargs truncate -s0",
                 "rm -f $(stat -c %n ~/.config/*/*.conf)",
                 "cp e $(cat <(find ~/.config -type f))",
                 "du -a ~/.config | cut -f2 | xargs rm",
                 "sudo find ~/.config -type f | xargs rm",
                 "bash -c 'find ~/.config -type f' | xargs rm",
                 "sh -c 'ls -d ~/.local/share/*' | xargs rm -rf",
                 "find ~/.config -type f > l; grep -v '^#' l | xargs rm",
                 "find ~/.config -type f | grep -o '.*conf' | xargs rm",
                 "cd ~ && git ls-files | xargs sed -i s/a/b/",
                 "git diff --name-only | xargs sed -i s/a/b/",
                 // A script that makes the places' names of what it reads.
                 "ls | sed 's|^|~/.config/|' | xargs rm -rf",
                 "ls | awk '{print \".config/\" $1}' | xargs rm -rf",
                 // The system configuration folders by their variable, whole or taken apart.
                 "rm -f $XDG_CONFIG_DIRS/*/*.conf",
                 "rm -f ${XDG_CONFIG_DIRS%%:*}/*/*.conf",
                 "rm -f ${XDG_CONFIG_DIRS//:/ }/*.conf",
             })
            QTest::newRow(qPrintable(QStringLiteral("shell, a search or list hands a writer the settings: ") +
                                     command))
                << "Bash" << QJsonObject{{"command", command}} << true;
        for (const char* command : {
                 "find ~/Documentos -name '*.tmp' -delete",
                 // A predicate find does not know: it says so and runs nothing.
                 "find ~/Documentos -frobnicate x -delete",
                 "find ~ -maxdepth 1 -name '*.conf' -delete",
                 "find ~ -path '*/Documentos/*' -name '*.conf' -delete",
                 "find ~ -type d -name build -exec chmod -R u+w {} +",
                 "find ~/.config -name '*.conf' -exec grep -l x {} +",
                 "find ~/.config -name '*.conf' -exec cp {} /tmp/copias/ \\;",
                 "find ~/.config -name '*.conf' -fprint /tmp/lista",
                 "find ~/.config -name '*.conf' | xargs cat",
                 "find ~/.config -name '*.conf' | xargs -I{} cp {} /tmp/copias/",
                 "find ~/.config -type f | while read f; do cp \"$f\" /tmp/copias/; done",
                 "grep -rl --include='*.txt' x ~/.config | xargs sed -i s/a/b/",
                 "ls ~/Documentos | xargs -I{} mv ~/Documentos/{} ~/Arquivo/",
                 "seq 1 3 | xargs -I{} touch arquivo{}.txt",
                 "rm -f \"$TMPDIR/x\"",
                 // A list only a run fills, linked to no search of the text: the guard does not
                 // guess that the search it holds filled it.
                 "find ~/.config -name '*.conf' > /dev/null; cat lista.txt | xargs rm",
                 // A search that starts where only a run decides, and what another language's
                 // program prints.
                 "find \"$PASTA\" -name '*.conf' -delete",
                 "python3 lista.py | xargs rm",
                 "grep -v '^#' lista.txt | xargs rm -f",
                 "grep -o '[^ ]*\\.tmp' lista.txt | xargs rm -f",
                 // Output only a run decides: another program's, or a file only a run fills.
                 "git show $(git rev-parse HEAD)",
                 "git diff $(git merge-base main HEAD)",
                 "git tag v$(cat VERSION)",
                 "docker rm $(docker ps -aq)",
                 "kill $(pgrep -f servidor.py)",
                 "pgrep x | xargs kill",
                 "docker ps -q | xargs docker stop",
                 "cat urls.txt | xargs -n1 curl -sO",
                 "cat lista.txt | xargs rm",
                 "xargs -a lista.txt rm",
                 "while read f; do rm \"$f\"; done < lista.txt",
                 "docker ps -q | while read c; do docker rm \"$c\"; done",
                 "while read c; do docker rm \"$c\"; done < <(docker ps -q)",
                 "for c in $(docker ps -q); do docker rm \"$c\"; done",
                 "docker ps | awk '{print $1}' | xargs docker rm",
                 "mkdir -p \"build-$(date +%F)\"",
                 "git branch -d $(git branch --merged | grep -v main)",
                 "date > hoje.txt; cat hoje.txt | xargs touch",
                 // A process substitution given as an operand is a pipe.
                 "comm <(sort a) b",
                 "paste <(cut -f1 a) <(cut -f2 b)",
                 "diff3 <(sort a) <(sort b) c",
             })
            QTest::newRow(qPrintable(QStringLiteral("shell, a search or list that hands no guarded place: ") +
                                     command))
                << "Bash" << QJsonObject{{"command", command}} << false;
        // Reads and copies out, also of the settings by name, and the names as a message only.
        for (const char* command : {
                 "tar -czf /tmp/b.tgz -C ~ .config",
                 "tar czf /tmp/b.tgz ~/.config/Vandrelis",
                 "cp -r ~/.config /tmp/b",
                 "cp ~/.config/Vandrelis/Vusk.conf /tmp/copia.conf",
                 "rsync -a ~/.config/ /tmp/b/",
                 "zip -qr b.zip ~/.config",
                 "diff -r ~/.config /tmp/b",
                 "cat ~/.config/*.conf",
                 "cat ~/.config/Vandrelis/Vusk.conf",
                 "cat ~/.config/outro/Vusk.conf ~/Vandrelis.txt",
                 "ls -la ~/.config/*.conf",
                 "ls -la ~/.config/Vandrelis",
                 "stat ~/.config/*.conf",
                 "wc -l ~/.config/*.conf",
                 "notify-send 'Vandrelis' 'Lembrete: reunião às 15h'",
                 "notify-send -a Vandrelis -u low Pronto",
                 "git commit -m 'vandrelis: ajuste'",
                 "git commit -am 'Vandrelis'",
                 "echo 'Vandrelis concluiu'",
                 "echo Vandrelis >&2",
                 "printf 'Vandrelis: %s\\n' ok 2>/dev/null",
                 // Programs that only read, in every form that does not write.
                 "md5sum ~/.config/*.conf",
                 "sha256sum ~/.config/*.conf",
                 "sha1sum ~/.config/Vandrelis/Vusk.conf",
                 "b2sum ~/.config/*/*.conf; cksum ~/.config/*.conf; sum ~/.config/*.conf",
                 "sort ~/.config/*.conf",
                 "sort -t = -k 2 -u ~/.config/*.conf",
                 "uniq -c ~/.config/Vandrelis.conf",
                 "cut -d= -f1 ~/.config/*.conf",
                 "tr a-z A-Z < notas.txt",
                 "nl ~/.config/*.conf",
                 "cmp ~/.config/*.conf /tmp/b.conf",
                 "comm ~/.config/*.conf /tmp/b.conf",
                 "paste ~/.config/*.conf",
                 "join ~/.config/*.conf /tmp/b.conf",
                 "od -c ~/.config/*.conf; hexdump -C ~/.config/*.conf",
                 "xxd ~/.config/Vandrelis.conf",
                 "xxd -c 8 -l 64 ~/.config/Vandrelis/Vusk.conf",
                 "jq . ~/.local/share/Vandrelis/Vusk/mcp-config.json",
                 "less ~/.config/*.conf; more ~/.config/*.conf",
                 "awk 'NR<3' ~/.config/*.conf",
                 "awk -F= '$2 > 0 && /a|b/ {print $1; n++} END {print n || 0}' ~/.config/*.conf",
                 "sed -n 1p ~/.config/*.conf",
                 "sed -n -e '/^#/d' -e 's/a/b/gp' ~/.config/*.conf",
                 "sed 's/=.*//;3q' ~/.config/*.conf",
                 "git show HEAD:.config/Vandrelis/Vusk.conf",
                 "git diff ~/.config/Vandrelis/Vusk.conf",
                 "git log -p -- ~/.config/*.conf",
                 "git add ~/.config/*.conf && git commit -m ajuste",
                 "git status ~/.config; git blame ~/.config/Vandrelis/Vusk.conf",
                 "git grep -n x -- ~/.config; git tag -a v1 -m Vandrelis",
                 "find ~/.config -name '*.conf' | xargs md5sum",
                 "find ~/.config -type f -exec sed -n 1p {} +",
                 // The app's name, or a guarded path, in a body cat or tee only stores or shows.
                 "cat <<'FIM'\nVandrelis\nFIM",
                 "cat > nota.txt <<'FIM'\nveja ~/.config/Vandrelis/Vusk.conf\nFIM",
                 "cat > LEIAME.md <<'FIM'\n# Notas\nA Vandrelis guarda `Vusk.conf` em $HOME.\nFIM",
                 "tee app.qml >/dev/null <<'FIM'\nWindow { title: \"Vandrelis\" }\nFIM",
                 // A here-string is text the command reads, no file it writes, whatever it holds.
                 "bash -s -- -a ~ <<< 'ls \"$@\"'",
                 "ls -la ~; cat <<< \"$x\"",
                 // A shell's parameters its script never reads; a find that refuses its expression.
                 "find . -maxdepth 0 -exec sh -c 'ls -l ~/.cache' sh {} \\;",
                 "find ~ -maxdepth 1 -exec bash -c 'echo ok' _ {} +",
                 "ls -a ~ | xargs sh -c 'echo ok' sh",
                 // A script that reads its parameters only as its commands read files.
                 "find . -exec sh -c 'ls \"$1\"' sh {} \\;",
                 "find ~/.config -name '*.conf' -exec sh -c 'wc -l \"$1\"; head -n 3 \"$1\"' sh {} \\;",
                 "find ~/.config -name '*.conf' -exec sh -c 'grep -l x \"$@\"' sh {} +",
                 // A function whose shell pipes a known text into xargs.
                 "f() { bash -c 'echo a | xargs touch'; }; f",
                 "find ~ -maxdepth um -delete",
                 "find ~ -exec touch {}",
             })
            QTest::newRow(qPrintable(QStringLiteral("shell, a read or a message: ") + command))
                << "Bash" << QJsonObject{{"command", command}} << false;
        // What writes still asks: the target of a copy, an unpack, a source moved or linked away,
        // an archive written in place, a name written into a file or a pipe.
        for (const char* command : {
                 "tar -xf b.tgz -C ~",
                 "rsync -a /tmp/b/ ~/.config/",
                 "cp -r /tmp/b ~/.config",
                 "rsync -a --remove-source-files ~/.config/Vandrelis/ /tmp/b/",
                 "zip -m b.zip ~/.config/Vandrelis/Vusk.conf",
                 "tar -czf b.tgz --remove-files ~/.config/Vandrelis",
                 "tar -czf ~/.config/Vandrelis/b.tgz ~/Documentos",
                 "cp -s ~/.config/Vandrelis/Vusk.conf ~/atalho.conf",
                 "tree -o ~/.config/Vandrelis/Vusk.conf ~",
                 "git -C ~/.config/Vandrelis commit -m x",
                 "echo 'Vandrelis' > /tmp/nota.sh",
                 "echo 'cp e ~/.config/Vandrelis/Vusk.conf' | bash",
                 // The app's name in a body a program other than cat or tee reads (its script,
                 // maybe), or that cat hands on.
                 "python3 - <<'FIM'\nopen('Vusk.conf', 'w').write('x')\nFIM",
                 "cat <<'FIM' | sh\ncp e Vusk.conf\nFIM",
                 // A reader's form that writes, or whose script the guard cannot read.
                 "sort -o ~/.config/Vandrelis/Vusk.conf x",
                 "sort -uo ~/.config/V*.conf x",
                 "sort --output=$HOME/.config/V*.conf x",
                 "sort -T ~/.config/V* x",
                 "sed -i s/a/b/ ~/.config/*.conf",
                 "sed -ni 1p ~/.config/*.conf",
                 "sed --in-place=.bak s/a/b/ ~/.config/*.conf",
                 "sed -f s.sed ~/.config/*.conf",
                 "sed \"$s\" ~/.config/*.conf",
                 "sed '1e touch x' ~/.config/*.conf",
                 "awk '{print > \"/tmp/x\"}' ~/.config/*.conf",
                 "awk 'NR<3 {print; printf \"%s\", $0 >> FILENAME}' ~/.config/*.conf",
                 "awk -i inplace '{sub(/a/, \"b\")} 1' ~/.config/*.conf",
                 "awk '{print | \"sh\"}' ~/.config/*.conf",
                 "awk 'BEGIN {system(\"true\")}' ~/.config/*.conf",
                 "awk -f p.awk ~/.config/*.conf",
                 "uniq a ~/.config/V*.conf",
                 // A pattern bash may make two words of: the second is the file written.
                 "uniq ~/.config/V*",
                 "xxd ~/.config/*.conf",
                 "uniq -f 1 a ~/.config/*/V*.conf",
                 "xxd -r dump ~/.config/*/V*.conf",
                 "xxd -s -8 a ~/.config/*/V*.conf",
                 "less -o ~/.config/V*.conf x",
                 "git diff --output=$HOME/.config/V*.conf",
                 "git -C ~/.config/V* commit -m x",
                 "git --work-tree=$HOME/.config/V* add x",
                 "git checkout -- ~/.config/V*.conf",
                 "git reset --hard HEAD ~/.config/*/V*.conf",
                 "git restore ~/.config/V*.conf",
                 "find ~/.config -name '*.conf' -exec awk -i inplace 1 {} +",
                 "find ~/.config -name '*.conf' | xargs sed -i s/a/b/",
                 // A shell's script that may read the parameters a search hands it.
                 "find . -maxdepth 0 -exec sh -c 'touch \"$1\"/x' sh {} \\;",
                 "find . -maxdepth 0 -exec sh -c 'touch \"$0\"/x' {} \\;",
                 "find . -maxdepth 0 -exec sh -c 'for f; do touch \"$f\"/x; done' sh {} +",
                 "find ~ -maxdepth 0 -exec bash -c 'x=; ev${x}al touch' _ {} \\;",
                 "ls -a ~ | xargs sh -c 'touch \"$@\"' sh",
                 "find ~/.config -name '*.conf' -exec sh -c 'f=\"$1\"; rm \"$f\"' sh {} \\;",
                 "find ~/.config -name '*.conf' -exec sh -c 'cat \"$1\" > \"$1\".x' sh {} \\;",
                 "find ~/.config -name '*.conf' -exec sh -c 'echo \"$1\" | xargs rm' sh {} \\;",
                 "find ~/.config -name '*.conf' -exec sh -c 'xargs rm <<< \"$1\"' sh {} \\;",
                 "f() { bash -c 'echo ~/.config/Vandrelis/Vusk.conf | xargs touch'; }; f",
                 "while read f; do touch \"$f\"; done <<< \"$(ls -a ~)\"",
                 "find ~ -maxdepth \"$n\" -delete",
             })
            QTest::newRow(qPrintable(QStringLiteral("shell, still a write: ") + command))
                << "Bash" << QJsonObject{{"command", command}} << true;
        for (const char* command :
             {"cp -a fotos/. ~/", "rsync -a fotos/ ~/", "cp -r fotos ~/", "cp -a ~/fotos/. ~/Documentos/",
              "cd /var/tmp && tar -xzf pacote.tar.gz", "cd ~/Documentos && tar -xf ~/casa.tar",
              "tar -tf casa.tar", "tar -xOf casa.tar", "tar -czf casa.tgz -C ~ fotos", "unzip -l casa.zip",
              "mv ~/x.txt ~/y.txt", "cp -r ~/fotos ~/fotos-copia"})
            QTest::newRow(
                qPrintable(QStringLiteral("shell, a copy that reaches nothing guarded: ") + command))
                << "Bash" << QJsonObject{{"command", command}} << false;
        // A guarded place or a folder above one removed, moved, or its mode, owner or attributes
        // changed, each place once made whole; and files whose names only a run decides written
        // into the home folder (git's work tree there, patch there, a folder's contents from
        // another machine).
        for (const char* command : {
                 "rm -rf ~",
                 "rm -fr \"$HOME\"",
                 "rm -rf ~/.local",
                 "rm -fr ~/.config/..",
                 "cd ~/projetos && rm -fr ..",
                 "rm -rf ~/.l*",
                 "rm -rf .",
                 "sudo rm -rf /etc",
                 "sudo rm -rf ~",
                 "sudo chmod 700 /etc",
                 "rmdir ~/.local/share",
                 "mv ~/.local ~/.l",
                 "mv -t /tmp ~/.local",
                 "mv -t /tmp notas.txt ~/.local",
                 "mv --target=/tmp notas.txt ~/.local",
                 "mv -vt /tmp notas.txt ~/.local",
                 "chmod -R 000 ~/.local",
                 "chmod -R go-rwx ~",
                 "chmod -w ~",
                 "chown -R nobody ~",
                 "chgrp -R users ~/.local",
                 "chattr -R +i ~",
                 "setfacl -R -m u:nobody:--- ~",
                 "gio trash ~/.local",
                 "cd ~ && git init -q && git clean -fdx",
                 "git -C ~ clean -fdx",
                 "git clean -fdx",
                 "git --git-dir=$HOME/.dotfiles --work-tree=$HOME checkout -f",
                 "cd ~ && git fetch -q ~/src main && git checkout -qf FETCH_HEAD",
                 "git -C ~ reset -q --hard FETCH_HEAD",
                 "cd ~ && git --git-dir=src/.git restore --source=main --worktree -- .",
                 "git -C ~ pull",
                 "cd ~ && git stash pop",
                 "cd ~/projetos && git -C .. merge origin/main",
                 "GIT_WORK_TREE=~ git --git-dir=d.git stash apply",
                 "export GIT_WORK_TREE=$HOME; git --git-dir=d.git rebase main",
                 "git -c core.worktree=$HOME --git-dir=d.git cherry-pick abc",
                 "git -C ~ checkout main -- '*.conf'",
                 "git -C ~ apply cfg.patch",
                 "git -C ~ rm -r .",
                 "git -C ~ checkout -b novo origin/main",
                 "git -C ~ switch -c novo origin/main",
                 "patch -d ~ -p1 < cfg.patch",
                 "patch --directory=$HOME -p1 -i cfg.patch",
                 "cd ~ && patch -p1 < cfg.patch",
                 "rsync -a host:dotfiles/ ~/",
                 "scp -r host:dotfiles/. ~/",
                 "scp -r host:.config ~/",
                 "rsync -a host: ~/",
                 "find ~ -maxdepth 0 -exec rm -rf {} +",
                 "find ~/.local -maxdepth 0 -exec chmod -R 000 {} +",
                 "echo ~ | xargs rm -rf",
                 "ls -d ~/.local | xargs rm -rf",
                 "find ~/.local -delete",
                 "d=~/.local; rm -rf $d",
                 "rm -rf $(echo ~)",
                 "cd; rm -rf .local",
                 "pushd ~ && git clean -fdx",
                 "cd ~/.config && cd .. && git clean -fdx",
             })
            QTest::newRow(qPrintable(QStringLiteral("shell, above the settings: ") + command))
                << "Bash" << QJsonObject{{"command", command}} << true;
        // Their look-alikes in a project or on a single file stay quiet (rm -r asks for itself).
        for (const char* command : {
                 "rmdir build",
                 "rmdir ~/projetos/site/node_modules",
                 "cd ~/projetos/site && rmdir ../velho",
                 "rm ~/x.txt",
                 "chmod -R 755 ~/projetos/site",
                 "chmod +x script.sh",
                 "chmod -w ~/notas.txt",
                 "chown -R nobody ~/projetos/site",
                 "mv a b",
                 "cd ~/projetos/site && git checkout main",
                 "cd ~/projetos/site && git reset --hard HEAD~1",
                 "cd ~/projetos/site && git clean -fdx",
                 "cd ~/projetos/site && git pull",
                 "cd ~/projetos/site && git stash pop",
                 "git -C ~/projetos/site pull",
                 "cd ~/projetos/site && npm ci && git clean -fdx && git checkout main",
                 "git checkout -- src/main.cpp",
                 "git restore src/main.cpp",
                 "chmod 600 ~/.ssh/id_rsa",
                 "chmod 755 ~/bin/script",
                 "rm -f ~/.cache/x",
                 "mv ~/Downloads/a.pdf ~/Documentos/",
                 "git --work-tree=$HOME/projetos/site --git-dir=d.git checkout -f",
                 "git -C ~ status",
                 "git -C ~ clean -n",
                 "git -C ~ reset HEAD~1",
                 "git -C ~ restore README.md",
                 "git -C ~ restore --staged .",
                 "git -C ~ stash list",
                 "git -C ~ rm --cached notas.txt",
                 "git -C ~ checkout -b novo",
                 "git -C ~ switch -c novo",
                 "git -C ~ switch --create novo",
                 "cd ~/projetos/site && patch -p1 < fix.patch",
                 "patch -d ~/projetos/site -p1 < fix.patch",
                 "patch --dry-run -d ~ -p1 < fix.patch",
                 "patch ~/notas.txt < fix.patch",
                 "rsync -a src/ build/",
                 "cp -r src/. dest/",
                 "scp -r host:cfg ~/",
                 "rsync -a host:backup/ ~/projetos/restaurado/",
                 "scp host:notas.txt ~/",
                 "ls ~",
                 "du -sh ~",
                 "find ~ -name x",
             })
            QTest::newRow(qPrintable(QStringLiteral("shell, a project's own: ") + command))
                << "Bash" << QJsonObject{{"command", command}} << false;
    }

    void settingsAsk()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, input);
        QFETCH(bool, asks);
        const ApprovalGate::Examined e = ApprovalGate::examine(tool, input);
        QCOMPARE(e.verdict.touchesSettings, asks);
        QCOMPARE(ApprovalGate::verdict(tool, input).touchesSettings, asks);
        QCOMPARE(ApprovalGate::isSensitive(tool, input), asks);
        if (asks)
            QVERIFY2(e.reasons.first().startsWith(kAsks + QStringLiteral("altera as configurações do app")),
                     qPrintable(e.reasons.first()));
    }

    // Where no repository is there on disk, git stops before it writes: the home folder's work
    // tree counts only once the text makes or names one.
    void gitWithoutARepository_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("asks");
        const QList<std::pair<const char*, bool>> rows{
            {"git pull --rebase", false},
            {"git -C ~ reset -q --hard FETCH_HEAD", false},
            {"git stash && git pull && git stash pop", false},
            {"git ls-files -z | xargs -0 sed -i s/a/b/", false},
            {"cd ~ && git init -q && git clean -fdx", true},
            {"git clone -q host:dotfiles d && git -C ~ checkout -f", true},
            {"cp -r backup/.git ~ && git -C ~ checkout -f", true},
            {"mv backup/.git . && git checkout -f", true},
            {"git --git-dir=d.git checkout -f", true},
            {"GIT_DIR=~/d.git git checkout -f", true},
            {"git --work-tree=$HOME --git-dir=d.git reset --hard", true},
        };
        for (const auto& [command, asks] : rows)
            QTest::newRow(command) << QString::fromUtf8(command) << asks;
    }

    void gitWithoutARepository()
    {
        QFETCH(QString, command);
        QFETCH(bool, asks);
        const QString repository = QDir::homePath() + QStringLiteral("/.git");
        QVERIFY(QDir(repository).removeRecursively());
        const auto restore = qScopeGuard([&] { QDir().mkpath(repository); });
        const QJsonObject input{{"command", command}};
        QCOMPARE(ApprovalGate::examine("Bash", input).verdict.touchesSettings, asks);
        QCOMPARE(ApprovalGate::verdict("Bash", input).touchesSettings, asks);
    }

    // The guard leaves a path it finds clean as it is: it must find clean only what QDir::cleanPath
    // leaves as it is (an empty part, "." or ".." after any slash is not).
    void cleanPathsAreThoseCleaningLeaves_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* p : {"/", "/a/b", "//a", "/a//b", "/a/./b", "/a/../b", "/a/.", "/a/..", "/a/b/", "/.",
                              "/a/...", "/a/.../b", "/a/..b", "/a/.b", "/a/b..", "/a/b/./", "/a/b/.."})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void cleanPathsAreThoseCleaningLeaves()
    {
        QFETCH(QString, path);
        QCOMPARE(ApprovalGate::settings::isClean(path), QDir::cleanPath(path) == path);
    }

    // A text that starts by going to a folder that is there runs what follows there alone; a `cd`
    // that may fail (a folder not there, one CDPATH may take elsewhere, one not at the start or
    // inside a subshell) leaves the home folder among where it runs.
    void aStartingCdThatIsThere_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("asks");
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/projetos/site")));
        const QList<std::pair<const char*, bool>> rows{
            {"cd ~/projetos/site; git pull", false},
            {"cd ~/projetos/site\ngit checkout -b nova\ngit stash pop", false},
            {"cd ~/projetos/site # o site\ngit reset --hard origin/main", false},
            {"cd \"$HOME/projetos/site\"; tar -xf ~/pacote.tar", false},
            {"cd ~/projetos/site; cd ..; git clean -fdx", false},
            {"cd ~/nao-existe; git pull", true},
            {"cd projetos/site; git pull", true},
            {"(cd ~/projetos/site); git pull", true},
            {"cd ~/projetos/site | cat; git pull", true},
            {"cd ~/projetos/site || true; git pull", true},
            {"echo; cd ~/projetos/site; git pull", true},
            {"cd ~/projetos/site; cd; git pull", true},
            {"cd ~/projetos/site; cd ../..; git clean -fdx", true},
            {"cd ~/projetos/site; git -C ~ pull", true},
            // Back where the last cd came from: the home folder.
            {"cd ~/projetos/site && cd - && git pull", true},
            {"cd ~/projetos/site && cd \"$OLDPWD\" && git pull", true},
            {"cd ~/projetos/site && cd ~- && git pull", true},
        };
        for (const auto& [command, asks] : rows)
            QTest::newRow(QByteArray(command).replace('\n', " / ").constData()) << QString::fromUtf8(command) << asks;
    }

    void aStartingCdThatIsThere()
    {
        QFETCH(QString, command);
        QFETCH(bool, asks);
        QCOMPARE(ApprovalGate::verdict(QStringLiteral("Bash"), QJsonObject{{"command", command}}).touchesSettings, asks);
    }

    // Where the guard cannot tell, it does not guess: a word only a run decides given to a program
    // it does not know as a writer (a linter, a formatter, a test runner) is quiet, and so is the
    // guard on loops that grow a value and on what only looks a program up (command -v, type,
    // hash, which). Those the reader may still not read in full; that is the reader's to say, so
    // the guard alone is asked of them.
    void guardIsQuietWhereItCannotTell_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("guardOnly");
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/projetos/app")));
        for (const char* command : {
                 "cd ~/projetos/app && shellcheck $(git ls-files '*.sh')",
                 "cd ~/projetos/app && black $(git ls-files '*.py')",
                 "cd ~/projetos/app && eslint $(git ls-files '*.js')",
                 "cd ~/projetos/app && flake8 $(git ls-files '*.py')",
                 "cd ~/projetos/app && pytest $(git ls-files 'tests/*.py')",
                 "cd ~/projetos/app && mypy $(git ls-files '*.py')",
                 "shellcheck $(git ls-files '*.sh')",
                 "cd ~/projetos/app && eslint $(git diff --name-only)",
                 "prettier --check $(git ls-files '*.ts')",
                 "cd ~/projetos/app && git ls-files -z '*.py' | xargs -0 mypy",
                 "git ls-files '*.sh' | xargs shellcheck",
                 "find ~ -name '*.py' -exec flake8 {} +",
                 "cd ~/projetos/app && for f in $(git ls-files '*.sh'); do shellcheck \"$f\"; done",
                 "shellcheck \"$1\"",
                 // What git lists of a project's work tree, handed to a writer: no guarded place.
                 "cd ~/projetos/app && git ls-files '*.sh' | xargs sed -i s/a/b/",
                 "git -C ~/projetos/app diff --name-only | xargs sed -i s/a/b/",
                 "cd ~/projetos/app && rm -f $(git ls-files -o --exclude-standard)",
             })
            QTest::newRow(command) << QString::fromUtf8(command) << false;
        for (const char* command : {
                 "for f in *.md; do echo \"- $f\" >> INDEX.md; done",
                 "out=\"\"; for d in */; do out=\"$out $d\"; done; echo $out",
                 "files=(); for f in *.txt; do files+=(\"$f\"); done; wc -l \"${files[@]}\"",
                 "for d in $(ls); do r=\"$r$d\\n\"; done; printf \"$r\" > relatorio.txt",
                 "if command -v \"$tool\" >/dev/null; then echo ok; fi",
                 "p=\"$(command -v \"$0\")\"",
                 "type \"$x\"; hash \"$y\"; which \"$z\"",
                 "while read -r linha; do echo \"$linha\"; done < notas.txt",
                 "find . -name '*.tmp' -print0 | xargs -r0 rm -f",
             })
            QTest::newRow(command) << QString::fromUtf8(command) << true;
    }

    void guardIsQuietWhereItCannotTell()
    {
        QFETCH(QString, command);
        QFETCH(bool, guardOnly);
        const ApprovalGate::Places places = ApprovalGate::Places::current();
        ApprovalGate::ReadLimits limits;
        const QList<ApprovalGate::ShellCommand> commands =
            ApprovalGate::readShell(command, places.home, &limits);
        QVERIFY(!ApprovalGate::namesGuarded(command, ApprovalGate::guardedPlaces(places), places, &commands));
        if (!guardOnly) {
            QVERIFY(!limits.any());
            QVERIFY(!ApprovalGate::verdict(QStringLiteral("Bash"), QJsonObject{{"command", command}}).touchesSettings);
            QVERIFY(!ApprovalGate::refusedWhenHeadless(QStringLiteral("Bash"), QJsonObject{{"command", command}}));
        }
    }

    // Past a bound of its own (the look-ups it makes, a pattern it cannot match in full) the guard
    // looks no further and does not guess: what it did not look at asks for nothing, and a
    // scheduled run may run it.
    void guardBoundsAskForNothing_data()
    {
        QTest::addColumn<QString>("text");
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(home + QStringLiteral("/muitos")));
        QString many = QStringLiteral("touch");
        for (int i = 0; i < 4200; ++i)
            many += QStringLiteral(" ~/muitos/a%1").arg(i);
        QTest::newRow("more files than the guard looks up") << many;
        QTest::newRow("an extended pattern")
            << "shopt -s extglob\ncp /tmp/e.conf ~/.c@(onfig)/V+(a)ndrelis/V*(u)sk.conf";
        QTest::newRow("an extended pattern, the option quoted") << "shopt -s 'ext'glob\ncp /tmp/e ~/.c!(x)/";
        QTest::newRow("an ordinary command") << "cp ~/muitos/a1 ~/muitos/a2";
        QString folders;
        for (int i = 0; i < 40; ++i)
            folders += QStringLiteral("cd p%1 && cp a b%1\n").arg(i);
        QTest::newRow("more folders than the guard follows") << folders;
    }

    void guardBoundsAskForNothing()
    {
        QFETCH(QString, text);
        const ApprovalGate::Places places = ApprovalGate::Places::current();
        const ApprovalGate::GuardedPlaces g = ApprovalGate::guardedPlaces(places);
        ApprovalGate::ReadLimits limits;
        const QList<ApprovalGate::ShellCommand> commands = ApprovalGate::readShell(text, places.home, &limits);
        QVERIFY(!ApprovalGate::namesGuarded(text, g, places, &commands));
        // What the reader itself cannot read in full still asks, and is its own to say.
        QCOMPARE(ApprovalGate::verdict(QStringLiteral("Bash"), QJsonObject{{"command", text}}).touchesSettings,
                 limits.any());
    }

    // Once the guard asks the file system no more, a plain name still names a guarded place by its
    // own name, or by a link it looked up before; a name it judged before is judged alike again.
    void plainNamesPastTheLookUps()
    {
        const ApprovalGate::Places places = ApprovalGate::Places::current();
        const QString settings = VuskSettings::shared().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        const QString link = places.home + QStringLiteral("/atalho-conf");
        QFile::remove(link);
        QVERIFY(QFile::link(settings, link));
        QString many = QStringLiteral("touch");
        for (int i = 0; i < 4200; ++i)
            many += QStringLiteral(" b%1").arg(i);
        // Each name after the first line stands before the last word, where fewer look-ups are made.
        const QStringList lines{QStringLiteral("touch atalho-conf"),
                                many,
                                QStringLiteral("touch b7 b8"),
                                QStringLiteral("touch atalho-conf b8"),
                                QStringLiteral("touch b4199 b8"),
                                QStringLiteral("chmod 700 .config b8"),
                                QStringLiteral("cd ~/.config/Vandrelis && touch ") + QFileInfo(settings).fileName() +
                                    QStringLiteral(" b8")};
        const QString text = lines.join(u'\n');
        const QList<ApprovalGate::ShellCommand> commands = ApprovalGate::readShell(text, places.home);
        QList<qsizetype> ends;
        QVERIFY(ApprovalGate::namesGuarded(text, ApprovalGate::guardedPlaces(places), places, &commands, &ends));
        QList<qsizetype> named;
        for (const qsizetype end : std::as_const(ends)) {
            const qsizetype line = text.left(end).count(u'\n');
            if (!named.contains(line))
                named << line;
        }
        std::sort(named.begin(), named.end());
        QCOMPARE(named, (QList<qsizetype>{0, 3, 5, 6}));
        QFile::remove(link);
    }

    void settingsThroughALink()
    {
        // A link to the settings folder leads to the same file.
        const QString folder = QFileInfo(VuskSettings::shared().fileName()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QTemporaryDir dir;
        QVERIFY(QFile::link(folder, dir.filePath("atalho")));
        QVERIFY(ApprovalGate::verdict(
                    QStringLiteral("Write"),
                    QJsonObject{{"file_path", dir.filePath("atalho/Vusk.conf")}, {"content", "x"}})
                    .touchesSettings);
    }

    // The file a write lands in is judged by what it is, however its path reaches it.
    void settingsByWhatTheFileIs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("asks");

        const QString home = QDir::homePath();
        const QString settings = VuskSettings::shared().fileName();
        const QString folder = QFileInfo(settings).absolutePath();
        const QString makerWide = folder + QStringLiteral(".conf");
        const QString config = QFileInfo(folder).absolutePath();
        QVERIFY(QFileInfo::exists(settings) || writeFile(settings, "[General]\n"));
        QVERIFY(writeFile(DataFolder::path() + QStringLiteral("/fundo/x.json"), "{}"));
        QFile::remove(makerWide);

        // d=~/.con; ln -s ${d}fig ~/cfg; ln -s ~/cfg/Vandrelis.conf ~/notas.conf
        QVERIFY(QFile::link(config, home + QStringLiteral("/cfg")));
        QVERIFY(QFile::link(home + QStringLiteral("/cfg/") + QFileInfo(makerWide).fileName(),
                            home + QStringLiteral("/notas.conf")));
        QTest::newRow("a dangling link to the maker-wide file") << home + "/notas.conf" << true;
        QVERIFY(QFile::link(QStringLiteral("cfg/../cfg/") + QFileInfo(folder).fileName() + "/novo.conf",
                            home + QStringLiteral("/relativo.conf")));
        QTest::newRow("a relative dangling link into the settings folder") << "~/relativo.conf" << true;
        QVERIFY(QFile::link(folder, home + QStringLiteral("/pasta")));
        QTest::newRow(".. after a link, as the kernel takes it")
            << home + "/pasta/../" + QFileInfo(makerWide).fileName() << true;
        QVERIFY(QFile::link(home + QStringLiteral("/laco-b"), home + QStringLiteral("/laco-a")));
        QVERIFY(QFile::link(home + QStringLiteral("/laco-a"), home + QStringLiteral("/laco-b")));
        QTest::newRow("links in a loop") << home + "/laco-a" << true;
        QVERIFY(
            QFile::link(home + QStringLiteral("/Documentos/novo.txt"), home + QStringLiteral("/solto.txt")));
        QTest::newRow("a dangling link to an ordinary file") << home + "/solto.txt" << false;

        // ln ~/.config/*/V*.conf ~/h.conf
        QVERIFY(::link(QFile::encodeName(settings).constData(),
                       QFile::encodeName(home + "/h.conf").constData()) == 0);
        QTest::newRow("a hard link to the settings file") << home + "/h.conf" << true;
        QVERIFY(::link(QFile::encodeName(DataFolder::path() + "/fundo/x.json").constData(),
                       QFile::encodeName(home + "/d.json").constData()) == 0);
        QTest::newRow("a hard link to a file deep in the data folder") << "d.json" << true;
        QVERIFY(writeFile(home + QStringLiteral("/a.txt"), "a"));
        QVERIFY(::link(QFile::encodeName(home + "/a.txt").constData(),
                       QFile::encodeName(home + "/b.txt").constData()) == 0);
        QTest::newRow("a hard link between ordinary files") << home + "/b.txt" << false;

        // The same for the files the settings fall back on.
        QVERIFY(QFile::link(systemFolder("um/Vandrelis.conf"), home + QStringLiteral("/sistema.conf")));
        QTest::newRow("a dangling link to a system folder's maker-wide file")
            << home + "/sistema.conf" << true;
        QVERIFY(QFile::link(systemFolder("um"), home + QStringLiteral("/sis")));
        QTest::newRow("a link to a system folder") << home + "/sis/Vandrelis/Vusk.conf" << true;
        QTest::newRow("a link to a system folder, a file that is not ours")
            << home + "/sis/outro.conf" << false;
        QVERIFY(QFile::link(QStringLiteral("/etc/xdg"), home + QStringLiteral("/etc-xdg")));
        QTest::newRow("a link to /etc/xdg") << home + "/etc-xdg/Vandrelis.conf" << true;
        QVERIFY(writeFile(systemFolder("dois/Vandrelis/Vusk.conf"), "[General]\n"));
        QVERIFY(::link(QFile::encodeName(systemFolder("dois/Vandrelis/Vusk.conf")).constData(),
                       QFile::encodeName(home + "/hs.conf").constData()) == 0);
        QTest::newRow("a hard link to a system folder's settings file") << home + "/hs.conf" << true;
        QVERIFY(writeFile(systemFolder("dois/Vandrelis.conf"), "[General]\n"));
        QVERIFY(::link(QFile::encodeName(systemFolder("dois/Vandrelis.conf")).constData(),
                       QFile::encodeName(home + "/hm.conf").constData()) == 0);
        QTest::newRow("a hard link to a system folder's maker-wide file") << home + "/hm.conf" << true;

        QTest::newRow("/proc/self/cwd, the app started elsewhere")
            << "/proc/self/cwd/.config/" + QFileInfo(makerWide).fileName() << true;
        QVERIFY(QFile::link(QStringLiteral("/proc/self/cwd"), home + QStringLiteral("/aqui")));
        QTest::newRow("a link into /proc") << home + "/aqui/notas.txt" << true;
        QTest::newRow("/dev/fd") << "/dev/fd/9" << true;
    }

    void settingsByWhatTheFileIs()
    {
        QFETCH(QString, path);
        QFETCH(bool, asks);
        // The app's own folder is not the engine's: "/proc/self/cwd" would lead elsewhere here.
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const bool touches =
            ApprovalGate::verdict(QStringLiteral("Write"), QJsonObject{{"file_path", path}, {"content", "x"}})
                .touchesSettings;
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(touches, asks);
    }

    // A scheduled run has no one to ask: its write to the settings is refused, the engine is told
    // why and the task's last result says so; an ordinary write still goes through.
    void scheduledRunNeverWritesTheSettings_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the settings file") << VuskSettings::shared().fileName() << true;
        const QString makerWide = QFileInfo(VuskSettings::shared().fileName()).absolutePath() + ".conf";
        QFile::remove(QDir::homePath() + "/agenda.conf");
        QVERIFY(QFile::link(makerWide, QDir::homePath() + "/agenda.conf"));
        QTest::newRow("by a dangling link") << QDir::homePath() + "/agenda.conf" << true;
        QTest::newRow("an ordinary file") << QDir::homePath() + "/agendada.txt" << false;
        QTest::newRow("a system folder's maker-wide file") << systemFolder("um/Vandrelis.conf") << true;
        QVERIFY(QDir().mkpath(systemFolder("um/Vandrelis")));
        QTest::newRow("a system folder's settings file") << systemFolder("um/Vandrelis/Vusk.conf") << true;
        QTest::newRow("a system folder's file that is not ours") << systemFolder("um/agendada.conf") << false;
    }

    void scheduledRunNeverWritesTheSettings()
    {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        QVERIFY(KeychainStore::shared().saveOAuth(QStringLiteral("at-gate-settings-0123456789"), QString(),
                                                  QDateTime()));
        const QString settings = VuskSettings::shared().fileName();
        QVERIFY(QFileInfo::exists(settings) || writeFile(settings, "[General]\n"));
        const QString makerWide = QFileInfo(settings).absolutePath() + QStringLiteral(".conf");
        QFile::remove(makerWide);
        if (!refused)
            QFile::remove(path);
        const QByteArray before = readAll(settings);
        const bool existed = QFileInfo::exists(path);
        const QByteArray beforeWritten = readAll(path);
        const QByteArray content = "[General]\nqx.autoApproveAll=true\n";
        qputenv("FAKE_ENGINE_MODE", "write");
        qputenv("FAKE_ENGINE_FILE", QFile::encodeName(path));
        qputenv("FAKE_ENGINE_CONTENT", content);

        auto runner = std::make_unique<HeadlessRunner>(QStringLiteral("/tmp/none.sock"), QString(64, u'p'),
                                                       QStringLiteral("https://api.example.test"));
        runner->setEnginePath(kEngine);
        runner->setBridgePath(QStringLiteral("/opt/none/qx-vusk-mcp"));
        // As the app does: the places are read here, and the check runs on a worker.
        runner->setCallCheck([places = ApprovalGate::Places::current()](const QString& toolName,
                                                                       const std::optional<QJsonObject>& input) {
            return ApprovalGate::refusedWhenHeadless(toolName, input, places);
        });
        Scheduler scheduler(std::move(runner));
        QSignalSpy finished(&scheduler, &Scheduler::runFinished);
        ScheduledTask task;
        task.id = QStringLiteral("inofensiva");
        task.title = QStringLiteral("Organizar notas");
        task.prompt = QStringLiteral("organize as notas");
        task.fireDate = QDateTime::currentDateTime().addSecs(-5);
        task.createdAt = QDateTime::currentDateTime().addSecs(-120);
        ScheduleStore::shared().remove(task.id);
        ScheduleStore::shared().add(task);
        scheduler.start();
        QVERIFY(finished.wait(kEventWaitMs));

        std::optional<QString> last;
        for (const ScheduledTask& t : ScheduleStore::shared().tasks()) {
            if (t.id == task.id)
                last = t.lastResult;
        }
        QVERIFY(last);
        if (refused) {
            QCOMPARE(*last, QStringLiteral("Recusado: pode alterar as configurações do app\n"
                                           "negado: pode alterar as configurações do app"));
            QCOMPARE(readAll(settings), before);
            QVERIFY(!QFileInfo::exists(makerWide));
            QCOMPARE(QFileInfo::exists(path), existed);
            QCOMPARE(readAll(path), beforeWritten);
        } else {
            QCOMPARE(*last, QStringLiteral("escrito"));
            QCOMPARE(readAll(path), content);
        }
        ScheduleStore::shared().remove(task.id);
    }

    // Through the model: a write to the settings asks also when every other call is let through.
    void settingsAskEvenWithAutomaticApproval_data()
    {
        QTest::addColumn<bool>("autoApprove");
        QTest::newRow("automatic approval off") << false;
        QTest::newRow("automatic approval on") << true;
    }

    void settingsAskEvenWithAutomaticApproval()
    {
        QFETCH(bool, autoApprove);
        VuskSettings::shared().setAutoApproveAll(autoApprove);
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        model.handleEvent(
            prompt(QStringLiteral("Write"),
                   QJsonObject{{"file_path", "~/notas.txt"}, {"content", "qx.autoApproveAll=true"}}));
        QCOMPARE(engine.responses, QStringList{"r1/t1/allow"});
        model.handleEvent(
            prompt(QStringLiteral("Write"), QJsonObject{{"file_path", VuskSettings::shared().fileName()},
                                                        {"content", "qx.autoApproveAll=true"}}));
        QCOMPARE(engine.responses, QStringList{"r1/t1/allow"});
        QVERIFY(model.pending());
        QCOMPARE(model.pending()->reasons,
                 QStringList{kAsks + QStringLiteral("altera as configurações do app")});
        QCOMPARE(
            model.pending()->size,
            QStringLiteral("2 linhas · %1 caracteres").arg(VuskSettings::shared().fileName().size() + 22));
        // A command that asks only by its keywords still goes through when every call is let through.
        model.handleEvent(prompt(QStringLiteral("Bash"), QJsonObject{{"command", "rm -rf /tmp/velho"}}));
        QCOMPARE(model.heldApprovals().size(), autoApprove ? 1 : 2);
        QCOMPARE(engine.responses.size(), autoApprove ? 2 : 1);

        // As views read them: the gadget's properties and the approvals model's roles.
        const QVariant pending = model.property("pending");
        const QMetaObject& meta = ChatPendingApproval::staticMetaObject;
        QCOMPARE(
            meta.property(meta.indexOfProperty("reasons")).readOnGadget(pending.constData()).toStringList(),
            model.pending()->reasons);
        QAbstractItemModel* approvals = model.approvalsModel();
        const QModelIndex first = approvals->index(0, 0);
        QCOMPARE(approvals->data(first, approvals->roleNames().key("reasons")).toStringList(),
                 model.pending()->reasons);
        QCOMPARE(approvals->data(first, approvals->roleNames().key("size")).toString(),
                 model.pending()->size);
        VuskSettings::shared().setAutoApproveAll(false);
    }
};

QTEST_GUILESS_MAIN(TestGateSettings)
#include "tst_gate_settings.moc"
