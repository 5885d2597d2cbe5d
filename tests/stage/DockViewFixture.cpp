// The Dock view's test desktop: a Plasma task manager with three launchers in a private
// application folder and icon theme, and a launcher that records what a click would start.
#include "DockFixture.h"
#include "DockReader.h"

#include <QDir>
#include <QIcon>
#include <QObject>
#include <QQmlEngine>

namespace {

// Puts itself in place as the shared launcher, so a click in the view ends in start(), which only
// records the program and its arguments. QML reads them through the properties. QObject has to
// stay the first base class, as moc requires.
class DockTest : public QObject, public DockLauncher
{
    Q_OBJECT
    Q_PROPERTY(int callCount READ callCount NOTIFY changed)
    Q_PROPERTY(QString lastProgram READ lastProgram NOTIFY changed)
    Q_PROPERTY(QStringList lastArguments READ lastArguments NOTIFY changed)
public:
    DockTest()
    {
        DockLauncher::setShared(this);
        // The offscreen platform has no icon theme and no search paths: the base theme and the
        // fixture's folder, as a desktop's platform theme gives them.
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("hicolor"));
        // Reads the variable that prepareDesktop() has already set through activate(), so the
        // fixture's icons join the existing search paths.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << qEnvironmentVariable("XDG_DATA_HOME") +
                                                                    QStringLiteral("/icons"));
    }
    // Withdraws the pointer, so that the shared launcher does not refer to a destroyed object.
    ~DockTest() override { DockLauncher::setShared(nullptr); }

    // Reports success without starting anything; the last two parameters are ignored.
    bool start(const QString& program, const QStringList& arguments, const QString&, QString*) override
    {
        ++m_calls;
        m_program = program;
        m_arguments = arguments;
        Q_EMIT changed();
        return true;
    }
    int callCount() const { return m_calls; }
    QString lastProgram() const { return m_program; }
    QStringList lastArguments() const { return m_arguments; }
    Q_INVOKABLE void reset()
    {
        m_calls = 0;
        m_program.clear();
        m_arguments.clear();
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    int m_calls = 0;
    QString m_program;
    QStringList m_arguments;
};

// Lays out the files and the environment before main(), so both are ready before the application
// object exists. The fixture is a local object, but its files stay on disk after it is gone.
void prepareDesktop()
{
    const DockFixture f(QDir::homePath() + QStringLiteral("/dock-fixture"));
    f.activate(QStringLiteral("KDE"));
    f.addIcon(QStringLiteral("fixture-files"), QColor(0x33, 0x66, 0xcc));
    f.addIcon(QStringLiteral("fixture-editor"), QColor(0xcc, 0x33, 0x33));
    f.addIcon(QStringLiteral("fixture-web"), QColor(0x33, 0xaa, 0x55));
    f.addEntry(QStringLiteral("files.desktop"), QStringLiteral("Arquivos"), QStringLiteral("/usr/bin/files %U"),
               QStringLiteral("fixture-files"));
    // The entries differ in their Exec lines: a field code at the end, an option before it, and
    // for web.desktop a quoted path with a space and an option after the code.
    f.addEntry(QStringLiteral("editor.desktop"), QStringLiteral("Editor"),
               QStringLiteral("/usr/bin/editor --new-window %F"), QStringLiteral("fixture-editor"));
    f.addEntry(QStringLiteral("web.desktop"), QStringLiteral("Navegador"),
               QStringLiteral("\"/opt/Web Browser/web\" %u --private"), QStringLiteral("fixture-web"));
    // Names an icon that is never generated, to give the Dock an entry without a picture.
    f.addEntry(QStringLiteral("plain.desktop"), QStringLiteral("Sem ícone"), QStringLiteral("/usr/bin/plain"),
               QStringLiteral("no-such-icon-anywhere"));
    f.setDefault(QStringLiteral("inode/directory"), QStringLiteral("files.desktop"));
    // Lists three launchers in the order editor, web, plain. The files entry is not among them; it
    // is only the default for folders, set above.
    f.writeConfig(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"),
                  "[Containments][1][Applets][2]\nplugin=org.kde.plasma.icontasks\n"
                  "[Containments][1][Applets][2][Configuration][General]\n"
                  "launchers=applications:editor.desktop,applications:web.desktop,applications:plain.desktop\n");
    qmlRegisterSingletonType<DockTest>("Vusk.TestSupport", 1, 0, "DockTest",
                                       [](QQmlEngine*, QJSEngine*) -> QObject* { return new DockTest; });
}
// Runs at program start, which puts both the fixture and the QML type in place before any test
// loads.
Q_CONSTRUCTOR_FUNCTION(prepareDesktop)

} // namespace

#include "DockViewFixture.moc"
