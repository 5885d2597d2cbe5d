#include "X11Windows.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

template <typename T> struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

struct X11Windows::Private
{
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0, clientListStacking = 0, activeWindow = 0, wmPid = 0, supportingCheck = 0,
               windowType = 0, typeNormal = 0, typeDialog = 0, wmState = 0, skipTaskbar = 0, wmName = 0,
               utf8 = 0;

    ~Private() { disconnect(); }

    void disconnect()
    {
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
    }

    // Errors of requests without a reply arrive as events; nobody reads them here.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }

    bool ensure()
    {
        if (connection && !xcb_connection_has_error(connection)) {
            drain();
            return true;
        }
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
        const char* names[] = {"_NET_CLIENT_LIST",
                               "_NET_CLIENT_LIST_STACKING",
                               "_NET_ACTIVE_WINDOW",
                               "_NET_WM_PID",
                               "_NET_SUPPORTING_WM_CHECK",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_SKIP_TASKBAR",
                               "_NET_WM_NAME",
                               "UTF8_STRING"};
        xcb_atom_t* targets[] = {&clientList,      &clientListStacking, &activeWindow, &wmPid,
                                 &supportingCheck, &windowType,         &typeNormal,   &typeDialog,
                                 &wmState,         &skipTaskbar,        &wmName,       &utf8};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
        for (size_t i = 0; i < std::size(names); ++i) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
            *targets[i] = reply ? reply->atom : XCB_ATOM_NONE;
        }
        return true;
    }

    // The raw value of a property, or nothing when the window or the property is missing.
    std::optional<QByteArray> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                       uint8_t* format = nullptr)
    {
        if (!name)
            return std::nullopt;
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, 1 << 20), &error));
        std::free(error);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        if (format)
            *format = reply->format;
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    }

    QList<quint32> windowList(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        QList<quint32> out;
        uint8_t format = 0;
        const std::optional<QByteArray> raw = property(window, name, type, &format);
        if (!raw || format != 32)
            return out;
        const auto* values = reinterpret_cast<const uint32_t*>(raw->constData());
        for (qsizetype i = 0; i < raw->size() / 4; ++i)
            out << values[i];
        return out;
    }

    bool hasWindowManager()
    {
        const QList<quint32> check = windowList(root, supportingCheck, XCB_ATOM_WINDOW);
        if (check.isEmpty())
            return false;
        const QList<quint32> again = windowList(check.first(), supportingCheck, XCB_ATOM_WINDOW);
        return !again.isEmpty() && again.first() == check.first();
    }

    Window describe(xcb_window_t id)
    {
        Window w;
        w.id = id;
        const QList<quint32> pid = windowList(id, wmPid, XCB_ATOM_CARDINAL);
        if (!pid.isEmpty() && pid.first() > 0 && pid.first() <= 0x7fffffff)
            w.pid = qint32(pid.first());
        if (const std::optional<QByteArray> cls = property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
            const QList<QByteArray> parts = cls->split('\0');
            w.instance = QString::fromLocal8Bit(parts.value(0));
            w.className = QString::fromLocal8Bit(parts.value(1));
        }
        if (const std::optional<QByteArray> name = property(id, wmName, utf8))
            w.title = QString::fromUtf8(*name);
        else if (const std::optional<QByteArray> legacy = property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
            w.title = QString::fromLatin1(*legacy);
        const QList<quint32> types = windowList(id, windowType, XCB_ATOM_ATOM);
        if (!types.isEmpty())
            w.regular = types.first() == typeNormal || types.first() == typeDialog;
        else
            w.regular = windowList(id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).isEmpty();
        if (windowList(id, wmState, XCB_ATOM_ATOM).contains(skipTaskbar))
            w.regular = false;
        return w;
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
        QList<Window> out;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return out;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->override_redirect)
                continue;
            Window w = describe(children[i]);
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

bool X11Windows::hasWindowManager()
{
    return d->ensure() && d->hasWindowManager();
}

QList<X11Windows::Window> X11Windows::clientWindows()
{
    QList<Window> out;
    if (!d->ensure())
        return out;
    if (!d->hasWindowManager())
        return d->viewableTopLevels();
    for (quint32 id : d->windowList(d->root, d->clientList, XCB_ATOM_WINDOW))
        out << d->describe(id);
    return out;
}

QList<quint32> X11Windows::stackingOrder()
{
    if (!d->ensure() || !d->hasWindowManager())
        return {};
    return d->windowList(d->root, d->clientListStacking, XCB_ATOM_WINDOW);
}

std::optional<X11Windows::Window> X11Windows::activeWindow()
{
    if (!d->ensure())
        return std::nullopt;
    if (d->hasWindowManager()) {
        const QList<quint32> active = d->windowList(d->root, d->activeWindow, XCB_ATOM_WINDOW);
        if (active.isEmpty() || active.first() == 0)
            return std::nullopt;
        return d->describe(active.first());
    }
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(d->connection, xcb_get_input_focus(d->connection), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == d->root)
        return std::nullopt;
    const xcb_window_t top = d->topLevel(focus->focus);
    if (!top)
        return std::nullopt;
    return d->describe(top);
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
    d->drain();
}
