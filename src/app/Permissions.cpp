#include "Permissions.h"

#include "DictationAudio.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <future>
#include <system_error>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kScreenAnchor = QStringLiteral("Privacy_ScreenCapture");
const QString kAccessibilityAnchor = QStringLiteral("Privacy_Accessibility");
const QString kMicrophoneAnchor = QStringLiteral("Privacy_Microphone");
const QString kSpeechAnchor = QStringLiteral("Privacy_SpeechRecognition");
const QString kContactsAnchor = QStringLiteral("Privacy_Contacts");
const QString kCalendarsAnchor = QStringLiteral("Privacy_Calendars");
const QString kAutomationAnchor = QStringLiteral("Privacy_Automation");
const QString kFullDiskAnchor = QStringLiteral("Privacy_AllFiles");

// A connection of our own for each question: the checks must answer for the session as it is
// now, also when the application itself draws offscreen.
struct XConnection
{
    xcb_connection_t* c = nullptr;
    const xcb_screen_t* screen = nullptr;

    explicit XConnection(const QByteArray& display)
    {
        if (display.isEmpty())
            return;
        int screenNumber = 0;
        c = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            screen = it.data;
    }
    ~XConnection()
    {
        if (c)
            xcb_disconnect(c);
    }
    bool ok() const { return c && screen; }
};

// How long a check waits for the X server. A display that does not answer in time (a stopped
// server, a forwarded connection whose far end is gone) counts as missing: the checks run on the
// main thread every few seconds while a sheet shows, and must never hang it.
constexpr std::chrono::milliseconds kXWait{2000};

// Runs `question` against the display on a thread of its own and waits for it at most kXWait.
// While an earlier question still hangs, the next ones answer false at once, so a dead display
// holds one thread and one connection, not one per check.
bool askX(bool (*question)(XConnection&))
{
    static std::atomic<bool> busy{false};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return false;
    bool idle = false;
    if (!busy.compare_exchange_strong(idle, true))
        return false;
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answer->get_future();
    // The display is named here, on the caller's thread, where the environment may change.
    try {
        std::thread([answer, question, display] {
            bool ok = false;
            {
                XConnection x(display);
                ok = x.ok() && question(x);
            }
            // Free before answering: a caller that has the answer may ask again at once.
            busy = false;
            answer->set_value(ok);
        }).detach();
    } catch (const std::system_error&) {
        busy = false;
        return false;
    }
    return result.wait_for(kXWait) == std::future_status::ready && result.get();
}

bool groupMatches(gid_t gid)
{
    if (gid == getegid())
        return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    return false;
}

} // namespace

Permissions::Permissions() = default;

Permissions& Permissions::shared()
{
    static Permissions* instance = new Permissions; // lives for the whole process
    return *instance;
}

Permissions* Permissions::create(QQmlEngine*, QJSEngine*)
{
    Permissions* p = &shared();
    QJSEngine::setObjectOwnership(p, QJSEngine::CppOwnership);
    return p;
}

bool Permissions::xDisplayReadable()
{
    return askX([](XConnection& x) {
        xcb_get_image_cookie_t cookie =
            xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root, 0, 0, 1, 1, ~0u);
        xcb_generic_error_t* error = nullptr;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(x.c, cookie, &error);
        const bool ok = reply && !error;
        free(reply);
        free(error);
        return ok;
    });
}

bool Permissions::xTestPresent()
{
    return askX([](XConnection& x) {
        static const char kName[] = "XTEST";
        xcb_query_extension_cookie_t cookie =
            xcb_query_extension(x.c, static_cast<uint16_t>(std::strlen(kName)), kName);
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(x.c, cookie, nullptr);
        const bool present = reply && reply->present;
        free(reply);
        return present;
    });
}

bool Permissions::audioInputPresent()
{
    return MicrophoneInput::anyInput();
}

bool Permissions::folderReadable(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The folder's own declaration decides, also for a superuser whom the kernel would let in.
    mode_t readSearch;
    if (st.st_uid == geteuid())
        readSearch = S_IRUSR | S_IXUSR;
    else if (groupMatches(st.st_gid))
        readSearch = S_IRGRP | S_IXGRP;
    else
        readSearch = S_IROTH | S_IXOTH;
    if ((st.st_mode & readSearch) != readSearch)
        return false;
    DIR* dir = opendir(native.constData());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

QString Permissions::contactsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
}

QString Permissions::calendarsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/calendars");
}

bool Permissions::hasScreenRecording() const
{
    return m_probes.screen ? m_probes.screen() : xDisplayReadable();
}

bool Permissions::hasAccessibility() const
{
    return m_probes.accessibility ? m_probes.accessibility() : xTestPresent();
}

bool Permissions::hasMicrophone() const
{
    return m_probes.microphone ? m_probes.microphone() : audioInputPresent();
}

bool Permissions::hasSpeech() const
{
    if (m_probes.speech)
        return m_probes.speech();
    return m_speechConfigured && m_speechConfigured();
}

bool Permissions::hasContacts() const
{
    return m_probes.contacts ? m_probes.contacts() : folderReadable(contactsFolder());
}

bool Permissions::hasCalendar() const
{
    return m_probes.calendar ? m_probes.calendar() : folderReadable(calendarsFolder());
}

// There is no consent prompt to show: a request answers what the session offers now.
bool Permissions::requestScreenRecording()
{
    return hasScreenRecording();
}

bool Permissions::requestAccessibility(bool prompt)
{
    Q_UNUSED(prompt)
    return hasAccessibility();
}

void Permissions::requestMicrophone() {}
void Permissions::requestSpeech() {}
void Permissions::requestContacts() {}
void Permissions::requestCalendar() {}

void Permissions::openScreenRecordingSettings() { openPrivacy(kScreenAnchor); }
void Permissions::openAccessibilitySettings() { openPrivacy(kAccessibilityAnchor); }
void Permissions::openMicrophoneSettings() { openPrivacy(kMicrophoneAnchor); }
void Permissions::openSpeechSettings() { openPrivacy(kSpeechAnchor); }
void Permissions::openContactsSettings() { openPrivacy(kContactsAnchor); }
void Permissions::openCalendarSettings() { openPrivacy(kCalendarsAnchor); }
void Permissions::openAutomationSettings() { openPrivacy(kAutomationAnchor); }
void Permissions::openFullDiskSettings() { openPrivacy(kFullDiskAnchor); }

bool Permissions::vuskReady() const
{
    return hasScreenRecording() && hasAccessibility();
}

void Permissions::requestAtStartup()
{
    requestScreenRecording();
    if (!hasAccessibility())
        requestAccessibility(true);
}

void Permissions::requestAll()
{
    requestScreenRecording();
    requestAccessibility(true);
    requestMicrophone();
    requestSpeech();
    requestContacts();
    requestCalendar();
    openAutomationSettings();
    openFullDiskSettings();
}

QStringList Permissions::missingCritical() const
{
    QStringList missing;
    if (!hasScreenRecording())
        missing.append(QStringLiteral("Gravação de Tela"));
    if (!hasAccessibility())
        missing.append(QStringLiteral("Acessibilidade"));
    return missing;
}

void Permissions::setSpeechConfigured(Check configured)
{
    m_speechConfigured = std::move(configured);
}

void Permissions::setProbes(Probes probes)
{
    m_probes = std::move(probes);
}

void Permissions::setOpener(Opener opener)
{
    m_opener = std::move(opener);
}

Permissions::SettingsTarget Permissions::settingsTarget(const QString& anchor,
                                                         const std::function<QString(const QString&)>& onPath)
{
    // GNOME's pages for the facilities that have one; the folders for the two that are folders.
    static const struct
    {
        const char* anchor;
        const char* gnomePanel;
    } kPanels[] = {
        {"Privacy_Accessibility", "universal-access"},
        {"Privacy_Microphone", "sound"},
    };
    SettingsTarget target;
    for (const auto& p : kPanels) {
        if (anchor != QLatin1String(p.anchor))
            continue;
        const QString program = onPath ? onPath(QStringLiteral("gnome-control-center")) : QString();
        if (!program.isEmpty()) {
            target.program = program;
            target.arguments = {QString::fromLatin1(p.gnomePanel)};
        }
        return target;
    }
    QString folder;
    if (anchor == kContactsAnchor)
        folder = contactsFolder();
    else if (anchor == kCalendarsAnchor)
        folder = calendarsFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        target.folder = QUrl::fromLocalFile(folder);
    return target;
}

void Permissions::openDesktopSettings(const QString& anchor)
{
    const SettingsTarget target = settingsTarget(anchor, [](const QString& name) {
        return QStandardPaths::findExecutable(name);
    });
    if (!target.program.isEmpty())
        QProcess::startDetached(target.program, target.arguments);
    else if (target.folder.isValid())
        QDesktopServices::openUrl(target.folder);
}

void Permissions::openPrivacy(const QString& anchor)
{
    if (m_opener)
        m_opener(anchor);
    else
        openDesktopSettings(anchor);
}
