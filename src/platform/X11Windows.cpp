#include "X11Windows.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QHash>
#include <QSocketNotifier>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <typename T> struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr uint32_t kWindowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

struct X11Windows::Private
{
    xcb_connection_t* connection = nullptr;
    // Events are taken as they come, so that a window that changes often (a clock in its title)
    // does not pile them up on the server while nobody asks.
    std::unique_ptr<QSocketNotifier> notifier;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0, clientListStacking = 0, activeWindow = 0, wmPid = 0, supportingCheck = 0,
               windowType = 0, typeNormal = 0, typeDialog = 0, wmState = 0, skipTaskbar = 0;
    bool clientIds = false; // X-Resource 1.2: the pid of a window's client

    // Known and still true: each is dropped when an event says it changed.
    QHash<xcb_atom_t, QList<quint32>> rootLists;
    std::optional<bool> windowManager;
    xcb_window_t wmCheckWindow = 0;
    QHash<xcb_window_t, Window> described;

    // From the last refresh.
    quint32 active = 0;
    xcb_window_t focus = XCB_NONE;

    ~Private() { disconnect(); }

    void disconnect()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
        rootLists.clear();
        windowManager.reset();
        wmCheckWindow = 0;
        described.clear();
        active = 0;
        focus = XCB_NONE;
    }

    void selectEvents(xcb_window_t window, uint32_t mask)
    {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    }

    // Errors of requests without a reply arrive as events too; they are dropped here.
    void takeEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (e->window == root) {
                    rootLists.remove(e->atom);
                    if (e->atom == supportingCheck)
                        windowManager.reset();
                } else if (e->atom == XCB_ATOM_WM_CLASS || e->atom == wmPid || e->atom == windowType ||
                           e->atom == wmState || e->atom == XCB_ATOM_WM_TRANSIENT_FOR) {
                    described.remove(e->window);
                }
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                described.remove(e->window);
                if (e->window == wmCheckWindow)
                    windowManager.reset();
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }

    bool ensure()
    {
        if (connection && !xcb_connection_has_error(connection))
            return true;
        disconnect();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (!connection || xcb_connection_has_error(connection)) {
            disconnect();
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            disconnect();
            return false;
        }
        root = it.data->root;
        if (QAbstractEventDispatcher::instance()) {
            notifier =
                std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
                takeEvents();
                if (xcb_connection_has_error(connection))
                    notifier->setEnabled(false); // the next question connects again
            });
        }
        // Before anything is read, so that no later change of the root goes unreported.
        selectEvents(root, XCB_EVENT_MASK_PROPERTY_CHANGE);
        const char* names[] = {"_NET_CLIENT_LIST",
                               "_NET_CLIENT_LIST_STACKING",
                               "_NET_ACTIVE_WINDOW",
                               "_NET_WM_PID",
                               "_NET_SUPPORTING_WM_CHECK",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_SKIP_TASKBAR"};
        xcb_atom_t* targets[] = {&clientList, &clientListStacking, &activeWindow, &wmPid,   &supportingCheck,
                                 &windowType, &typeNormal,         &typeDialog,   &wmState, &skipTaskbar};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
        for (size_t i = 0; i < std::size(names); ++i) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
            *targets[i] = reply ? reply->atom : XCB_ATOM_NONE;
        }
        clientIds = false;
        const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
        if (res && res->present) {
            Reply<xcb_res_query_version_reply_t> version(
                xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr));
            clientIds = version && (version->server_major > 1 ||
                                    (version->server_major == 1 && version->server_minor >= 2));
        }
        return true;
    }

    xcb_get_property_cookie_t ask(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t words)
    {
        return xcb_get_property(connection, 0, window, name, type, 0, words);
    }

    // The value of a property; nothing when the property is missing or of another type. `gone` is
    // set when the window itself does not exist.
    std::optional<QByteArray> take(xcb_get_property_cookie_t cookie, uint8_t* format = nullptr,
                                   bool* gone = nullptr)
    {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
        if (error && gone && error->error_code == XCB_WINDOW)
            *gone = true;
        std::free(error);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        if (format)
            *format = reply->format;
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    }

    QList<quint32> takeList(xcb_get_property_cookie_t cookie, bool* gone = nullptr)
    {
        QList<quint32> out;
        uint8_t format = 0;
        const std::optional<QByteArray> raw = take(cookie, &format, gone);
        if (!raw || format != 32)
            return out;
        const auto* values = reinterpret_cast<const uint32_t*>(raw->constData());
        for (qsizetype i = 0; i < raw->size() / 4; ++i)
            out << values[i];
        return out;
    }

    QList<quint32> rootList(xcb_atom_t name)
    {
        const auto found = rootLists.constFind(name);
        if (found != rootLists.constEnd())
            return *found;
        const QList<quint32> list =
            name ? takeList(ask(root, name, XCB_ATOM_WINDOW, 1 << 16)) : QList<quint32>();
        rootLists.insert(name, list);
        return list;
    }

    bool hasWindowManager()
    {
        if (windowManager)
            return *windowManager;
        const QList<quint32> check = rootList(supportingCheck);
        wmCheckWindow = check.isEmpty() ? 0 : check.first();
        bool present = false;
        if (wmCheckWindow) {
            // The window manager's check window goes away with it.
            selectEvents(wmCheckWindow, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            const QList<quint32> again = takeList(ask(wmCheckWindow, supportingCheck, XCB_ATOM_WINDOW, 1));
            present = !again.isEmpty() && again.first() == wmCheckWindow;
        }
        windowManager = present;
        return present;
    }

    // The windows as described, reading in one round trip only those not known already; windows
    // that no longer exist are left out.
    QList<Window> describe(const QList<quint32>& ids)
    {
        struct Pending
        {
            xcb_window_t id;
            xcb_get_property_cookie_t pid, cls, type, transient, state;
        };
        std::vector<Pending> pending;
        for (quint32 id : ids) {
            if (described.contains(id))
                continue;
            // Listen first: a change after this point is reported, so what is read stays true
            // until an event says otherwise.
            selectEvents(id, kWindowEvents);
            pending.push_back({id, ask(id, wmPid, XCB_ATOM_CARDINAL, 1),
                               ask(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024),
                               ask(id, windowType, XCB_ATOM_ATOM, 32),
                               ask(id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1),
                               ask(id, wmState, XCB_ATOM_ATOM, 64)});
        }
        std::vector<xcb_window_t> fresh;
        for (const Pending& p : pending) {
            bool gone = false;
            Window w;
            w.id = p.id;
            const QList<quint32> pid = takeList(p.pid, &gone);
            if (!pid.isEmpty() && pid.first() > 0 && pid.first() <= 0x7fffffff)
                w.pid = qint32(pid.first());
            if (const std::optional<QByteArray> cls = take(p.cls, nullptr, &gone)) {
                const QList<QByteArray> parts = cls->split('\0');
                w.instance = QString::fromLocal8Bit(parts.value(0));
                w.className = QString::fromLocal8Bit(parts.value(1));
            }
            const QList<quint32> types = takeList(p.type, &gone);
            const bool transient = !takeList(p.transient, &gone).isEmpty();
            const QList<quint32> state = takeList(p.state, &gone);
            if (!types.isEmpty())
                w.regular = types.first() == typeNormal || types.first() == typeDialog;
            else
                w.regular = !transient;
            if (state.contains(skipTaskbar))
                w.regular = false;
            if (gone)
                continue;
            described.insert(p.id, w);
            fresh.push_back(p.id);
        }
        if (clientIds && !fresh.empty())
            addClientPids(fresh);
        QList<Window> out;
        for (quint32 id : ids) {
            const auto found = described.constFind(id);
            if (found != described.constEnd())
                out << *found;
        }
        return out;
    }

    // What the server knows of the client that made each window: its pid, when it is local. Sent
    // together, so the windows cost one more round trip however many they are.
    void addClientPids(const std::vector<xcb_window_t>& windows)
    {
        std::vector<xcb_res_query_client_ids_cookie_t> cookies;
        for (xcb_window_t id : windows) {
            const xcb_res_client_id_spec_t spec{id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            cookies.push_back(xcb_res_query_client_ids(connection, 1, &spec));
        }
        for (size_t i = 0; i < windows.size(); ++i) {
            Reply<xcb_res_query_client_ids_reply_t> reply(
                xcb_res_query_client_ids_reply(connection, cookies[i], nullptr));
            if (!reply)
                continue;
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
                 xcb_res_client_id_value_next(&it)) {
                if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
                    xcb_res_client_id_value_value_length(it.data) < 1)
                    continue;
                const uint32_t pid = *xcb_res_client_id_value_value(it.data);
                const auto found = described.find(windows[i]);
                if (pid > 0 && pid <= 0x7fffffff && found != described.end()) {
                    found->clientPid = qint32(pid);
                    if (!found->pid)
                        found->pid = found->clientPid;
                }
                break;
            }
        }
    }

    // The child of the root that holds `window`.
    xcb_window_t topLevel(xcb_window_t window)
    {
        for (int depth = 0; depth < 64 && window && window != root; ++depth) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (!tree)
                return 0;
            if (tree->parent == root)
                return window;
            window = tree->parent;
        }
        return 0;
    }

    QList<Window> viewableTopLevels()
    {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_window_attributes(connection, children[i]));
        QList<quint32> viewable;
        for (int i = 0; i < count; ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection, cookies[size_t(i)], nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                !attributes->override_redirect)
                viewable << children[i];
        }
        QList<Window> out;
        for (const Window& w : describe(viewable)) {
            if (!w.className.isEmpty() || !w.instance.isEmpty())
                out << w;
        }
        return out;
    }
};

X11Windows::X11Windows() : d(std::make_unique<Private>()) {}

X11Windows::~X11Windows() = default;

bool X11Windows::connected()
{
    return d->ensure();
}

bool X11Windows::refresh()
{
    if (!d->ensure())
        return false;
    const xcb_get_property_cookie_t active = d->ask(d->root, d->activeWindow, XCB_ATOM_WINDOW, 1);
    const xcb_get_input_focus_cookie_t focus = xcb_get_input_focus(d->connection);
    const QList<quint32> activeList = d->activeWindow ? d->takeList(active) : QList<quint32>();
    Reply<xcb_get_input_focus_reply_t> focusReply(xcb_get_input_focus_reply(d->connection, focus, nullptr));
    d->active = activeList.value(0, 0);
    d->focus = focusReply ? focusReply->focus : xcb_window_t(XCB_NONE);
    // Every event the server sent before these answers is here now.
    d->takeEvents();
    if (xcb_connection_has_error(d->connection)) {
        d->disconnect();
        return false;
    }
    // Forget windows that are no longer managed, so the cache stays as small as the desktop.
    if (d->hasWindowManager() && d->described.size() > 64) {
        const QList<quint32> managed = d->rootList(d->clientList);
        for (auto it = d->described.begin(); it != d->described.end();)
            it = managed.contains(it.key()) ? std::next(it) : d->described.erase(it);
    }
    return true;
}

bool X11Windows::hasWindowManager()
{
    return d->ensure() && d->hasWindowManager();
}

QList<X11Windows::Window> X11Windows::clientWindows()
{
    if (!d->ensure())
        return {};
    if (!d->hasWindowManager())
        return d->viewableTopLevels();
    return d->describe(d->rootList(d->clientList));
}

QList<quint32> X11Windows::stackingOrder()
{
    if (!d->ensure() || !d->hasWindowManager())
        return {};
    return d->rootList(d->clientListStacking);
}

std::optional<X11Windows::Window> X11Windows::activeWindow()
{
    if (!d->ensure())
        return std::nullopt;
    xcb_window_t window = 0;
    if (d->hasWindowManager()) {
        window = d->active;
    } else if (d->focus != XCB_NONE && d->focus != XCB_INPUT_FOCUS_POINTER_ROOT && d->focus != d->root) {
        window = d->topLevel(d->focus);
    }
    if (!window)
        return std::nullopt;
    const QList<Window> found = d->describe({window});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

void X11Windows::activate(quint32 window)
{
    if (!d->ensure())
        return;
    if (d->hasWindowManager()) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = d->activeWindow;
        event.data.data32[0] = 2; // source: a pager, i.e. the user's own request
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(d->connection, 0, d->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(d->connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(d->connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    // A round trip, so that a failure (the window went away) comes back now and is dropped.
    Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(d->connection, xcb_get_input_focus(d->connection), nullptr));
    d->takeEvents();
}
