#include "MenuBarController.h"

#include "ChatViewModel.h"
#include "Dictation.h"
#include "InProcessNotifications.h"
#include "Permissions.h"
#include "UiSetup.h"

#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

QKeySequence quitKeys()
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Q));
}
// Where a hidden window's frame was, to show it there again.
constexpr char kFramePosition[] = "vuskFramePosition";
// Where the app first placed a window's frame, with the window's size.
constexpr char kPlacedFrame[] = "vuskPlacedFrame";

} // namespace

// The sparkles glyph of the symbol font, drawn at the sizes trays and window lists ask for.
QIcon MenuBarController::sparklesIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font(QStringLiteral("Material Icons"));
        font.setPixelSize(size);
        painter.setFont(font);
        painter.setPen(QColor(0xe8, 0x64, 0x1a));
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("auto_awesome"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

MenuBarController::MenuBarController(EngineSession* session, Dictation* dictation, QObject* parent)
    : QObject(parent), m_session(session), m_dictation(dictation),
      m_chat(std::make_unique<ChatViewModel>(session)), m_engine(std::make_unique<QQmlEngine>())
{
    UiSetup::prepareEngine(*m_engine);
    m_chat->setCockpitPresenter(this);
}

MenuBarController::~MenuBarController()
{
    m_chat->setCockpitPresenter(nullptr);
    // The windows' own events while they are taken down are not ours to look at.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    delete m_companion;
    delete m_onboarding;
    delete m_settings;
    delete m_tray;
}

void MenuBarController::install()
{
    m_tray = new QSystemTrayIcon(sparklesIcon());
    m_tray->setToolTip(QStringLiteral("Vandrelis Vusk"));

    m_menu = std::make_unique<QMenu>();
    // Named once the hot keys are registered.
    m_openAction = m_menu->addAction(QString(), this, &MenuBarController::toggleCompanionWindow);
    setCompanionShortcut(QString());
    // Kept as entries that do nothing yet.
    m_menu->addAction(QStringLiteral("Atividade…"));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Configurações…"), QKeySequence(QStringLiteral("Ctrl+,")), this,
                      &MenuBarController::openSettings);
    m_menu->addAction(QStringLiteral("Verificar atualizações…"));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Sair"), quitKeys(), this, &MenuBarController::quitRequested);
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            toggleCompanionWindow();
    });
    // Without a tray on the desktop the item stays unseen and the app goes on without it.
    m_tray->show();

    connect(&InProcessNotifications::shared(), &InProcessNotifications::posted, this,
            [this](const QString& name) {
                if (name == QLatin1String(InProcessNotifications::kApprovalPending))
                    showCompanion();
            });
    // Without a tray, Ctrl+Q in a window is the only way to quit.
    QCoreApplication::instance()->installEventFilter(this);
}

void MenuBarController::setCompanionShortcut(const QString& keys)
{
    if (!m_openAction)
        return;
    m_openAction->setText(keys.isEmpty() ? QStringLiteral("Abrir Vandrelis")
                                         : QStringLiteral("Abrir Vandrelis  (%1)").arg(keys));
}

bool MenuBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched || (watched != m_companion && watched != m_onboarding && watched != m_settings))
        return false;
    auto* window = static_cast<QQuickWindow*>(watched);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (QKeySequence(key->keyCombination()) == quitKeys()) {
            if (!key->isAutoRepeat())
                Q_EMIT quitRequested();
            return true;
        }
    } else if (event->type() == QEvent::Close) {
        // A close gives the platform window up; the next show makes a new one, which must go where
        // the user last saw this one.
        window->setProperty(kFramePosition, window->framePosition());
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
               event->type() == QEvent::WindowStateChange) {
        NormalGeometry& normal = m_normalGeometry[window];
        normal.setStates(window->windowStates());
        if (event->type() != QEvent::WindowStateChange) {
            // From the event, not the window: the window has the last geometry the platform has
            // read, which may be ahead of the events still on their way. Not the frame: Qt learns
            // of the frame's new margins after the window has moved.
            QRect geometry = normal.geometry().isValid() ? normal.geometry() : window->geometry();
            if (event->type() == QEvent::Move)
                geometry.moveTopLeft(static_cast<QMoveEvent*>(event)->pos());
            else
                geometry.setSize(static_cast<QResizeEvent*>(event)->size());
            normal.setGeometry(geometry);
        }
    }
    return false;
}

QQuickWindow* MenuBarController::makeWindow(const QString& type, const QVariantMap& properties)
{
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Vusk/Shell/%1.qml").arg(type)));
    // A component that did not load is not asked to build: Qt would read its missing object.
    QObject* object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        std::fprintf(stderr, "[Vusk] janela %s não pôde ser criada: %s\n", qPrintable(type),
                     qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    // The engine's asynchronous builds (a list's cards beyond its edges) are run by a window in the
    // time between its frames. With no controller they would run at once, inside the layout pass
    // that asks for them, and a list that keeps asking would hold the window there. The render loop
    // behind every window's controller is the same; the first window's serves, and taken down
    // (only at the end) it leaves the engine as it found it.
    if (!m_engine->incubationController())
        m_engine->setIncubationController(window->incubationController());
    return window;
}

QQuickWindow* MenuBarController::makeCompanionWindow()
{
    QQuickWindow* window =
        makeWindow(QStringLiteral("CompanionWindow"),
                   {{QStringLiteral("vm"), QVariant::fromValue<QObject*>(m_chat.get())},
                    {QStringLiteral("dictation"), QVariant::fromValue<QObject*>(m_dictation.data())}});
    if (!window)
        return nullptr;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect frame = companionFrame(screen->availableGeometry());
        // The frame, title bar included, is placed; the window manager adds its frame around the size.
        window->resize(frame.size());
        window->setFramePosition(frame.topLeft());
        window->setProperty(kPlacedFrame, frame);
    } else {
        window->resize(1140, 760);
    }
    return window;
}

QRect MenuBarController::companionFrame(const QRect& visible)
{
    const int width = std::min(1140, visible.width() - 48);
    const int height = std::min(760, visible.height() - 48);
    return {visible.x() + (visible.width() - width) / 2, visible.y() + (visible.height() - height) / 2, width,
            height};
}

void MenuBarController::hideKeepingPlace(QQuickWindow* window)
{
    window->setProperty(kFramePosition, window->framePosition());
    window->hide();
}

void MenuBarController::bringToFront(QQuickWindow* window)
{
    // Shown again, a window is placed by its frame: Qt would hand its client position to the window
    // manager, which puts the frame there and so moves the window by its title bar at each show.
    if (!window->isVisible()) {
        if (window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            // The frame kept is the one the window manager gave the state. The window is mapped
            // again in that state, and the window manager takes the geometry it is mapped with as
            // the one to give back when the user restores it. A hidden window has its normal one
            // from the window manager; a closed one lost it with its platform window.
            if (!window->handle()) {
                const auto kept = m_normalGeometry.constFind(window);
                const QRect normal = kept != m_normalGeometry.cend() ? kept->normal() : QRect();
                const QRect placed = window->property(kPlacedFrame).toRect();
                if (normal.isValid()) {
                    window->setGeometry(normal);
                } else if (placed.isValid()) {
                    // Not seen in no state (the platform passes on only the last of the geometries
                    // waiting for the app): still where the app placed it.
                    window->resize(placed.size());
                    window->setFramePosition(placed.topLeft());
                }
            }
        } else if (const QVariant place = window->property(kFramePosition); place.isValid()) {
            window->setFramePosition(place.toPoint());
        }
    }
    if (const Qt::WindowStates states = window->windowStates(); states & Qt::WindowMinimized) {
        // Qt's own way out of the iconified state takes a maximized or full-screen window out of that
        // state and back in on the way, and the window manager lays it out at its normal frame in
        // between. Mapped again, an iconified window is given back in the state it had; Qt learns
        // of it from the window manager.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if ((states & (Qt::WindowMaximized | Qt::WindowFullScreen)) && x11 && x11->connection() &&
            window->handle()) {
            xcb_map_window(x11->connection(), xcb_window_t(window->winId()));
            xcb_flush(x11->connection());
        } else {
            window->setWindowStates(states & ~Qt::WindowMinimized);
        }
    }
    // Not show(): on a desktop it is showNormal(), which takes a maximized or full-screen window
    // back to its normal size, visible or not. A hidden window is mapped again in the state it had.
    window->setVisible(true);
    window->raise();
    window->requestActivate();
}

void MenuBarController::showCompanion()
{
    // No token yet, or the engine cannot start: the cockpit opens all the same, and sign-in or the
    // first prompt starts the engine.
    QString ignored;
    m_session->startEngine(&ignored);
    if (!m_companion)
        m_companion = makeCompanionWindow();
    if (m_companion)
        bringToFront(m_companion);
}

void MenuBarController::toggleCompanionWindow()
{
    if (m_companion && m_companion->isVisible() && !(m_companion->windowStates() & Qt::WindowMinimized)) {
        hideKeepingPlace(m_companion);
        return;
    }
    showCompanion();
}

void MenuBarController::showOnboardingIfNeeded()
{
    if (Permissions::shared().vuskReady())
        return;
    if (!m_onboarding)
        m_onboarding = makeWindow(QStringLiteral("OnboardingWindow"), {});
    if (m_onboarding)
        bringToFront(m_onboarding);
}

void MenuBarController::openSettings()
{
    if (!m_settings)
        m_settings = makeWindow(QStringLiteral("SettingsWindow"), {});
    if (m_settings)
        bringToFront(m_settings);
}
