#include "X11ScreenGrabber.h"
#include "XcbConnect.h"

#include <QByteArray>
#include <QThread>
#include <QThreadPool>

#include <cstdlib>
#include <cstring>
#include <latch>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

template <typename T> struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

int maskShift(quint32 mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int maskBits(quint32 mask)
{
    int bits = 0;
    for (; mask; mask >>= 1)
        bits += int(mask & 1u);
    return bits;
}

quint32 channel8(quint32 pixel, quint32 mask)
{
    const int bits = maskBits(mask);
    if (bits == 0)
        return 0;
    const quint32 v = (pixel & mask) >> maskShift(mask);
    if (bits >= 8)
        return v >> (bits - 8);
    return (v * 255u) / ((1u << bits) - 1u);
}

QThreadPool& copyPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(3);
        return p;
    }();
    return *pool;
}

} // namespace

struct X11ScreenGrabber::Private
{
    QString displayName;
    bool shmAllowed = true;

    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    bool randr13 = false;
    bool shm = false;

    QImage frame; // the last image filled by a copy, filled again once nobody holds it
    xcb_shm_seg_t shmSeg = 0;
    void* shmAddr = nullptr;
    size_t shmSize = 0;

    ~Private() { disconnect(); }

    void releaseShm()
    {
        if (shmAddr) {
            if (conn && !xcb_connection_has_error(conn))
                xcb_shm_detach(conn, shmSeg);
            shmdt(shmAddr);
        }
        shmAddr = nullptr;
        shmSize = 0;
        shmSeg = 0;
    }

    void disconnect()
    {
        releaseShm();
        if (conn)
            xcb_disconnect(conn);
        conn = nullptr;
        screen = nullptr;
    }

    bool connect(QString* error)
    {
        if (conn && !xcb_connection_has_error(conn))
            return true;
        disconnect();
        const QByteArray name = displayName.toLocal8Bit();
        if (name.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) {
            *error = QStringLiteral("nenhum display X11 (DISPLAY vazio)");
            return false;
        }
        const XcbConnection opened = XcbConnection::open(name);
        if (opened.failure == XcbConnection::Failure::cannotConnect) {
            *error = QStringLiteral("não foi possível abrir o display X11 %1")
                         .arg(name.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayName);
            return false;
        }
        if (opened.failure == XcbConnection::Failure::noSuchScreen) {
            *error = QStringLiteral("tela X11 %1 inexistente").arg(opened.screenNumber);
            return false;
        }
        conn = opened.connection;
        screen = opened.screen;

        randr13 = false;
        const xcb_query_extension_reply_t* randrExt = xcb_get_extension_data(conn, &xcb_randr_id);
        if (randrExt && randrExt->present) {
            XcbReply<xcb_randr_query_version_reply_t> v(
                xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 3), nullptr));
            randr13 = v && (v->major_version > 1 || v->minor_version >= 3);
        }
        shm = false;
        const xcb_query_extension_reply_t* shmExt = xcb_get_extension_data(conn, &xcb_shm_id);
        if (shmAllowed && shmExt && shmExt->present) {
            XcbReply<xcb_shm_query_version_reply_t> v(
                xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr));
            shm = bool(v);
        }
        return true;
    }

    // Events reach every client (keyboard mapping changes among them); nobody reads them here.
    void drainEvents()
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn))
            std::free(ev);
    }

    void mainDisplay(QRect* bounds, quint32* id)
    {
        // The size in the connection setup is that of the moment of connecting; the desktop may
        // have been resized since.
        QRect root(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(conn, xcb_get_geometry(conn, screen->root), nullptr));
        if (geometry)
            root.setSize(QSize(geometry->width, geometry->height));
        *bounds = root;
        *id = screen->root;
        if (!randr13)
            return;
        XcbReply<xcb_randr_get_output_primary_reply_t> primary(xcb_randr_get_output_primary_reply(
            conn, xcb_randr_get_output_primary(conn, screen->root), nullptr));
        if (!primary || primary->output == XCB_NONE)
            return;
        XcbReply<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
            conn, xcb_randr_get_output_info(conn, primary->output, XCB_CURRENT_TIME), nullptr));
        if (!output || output->crtc == XCB_NONE)
            return;
        XcbReply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
            conn, xcb_randr_get_crtc_info(conn, output->crtc, XCB_CURRENT_TIME), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0)
            return;
        const QRect r = QRect(crtc->x, crtc->y, crtc->width, crtc->height).intersected(root);
        if (r.isEmpty())
            return;
        *bounds = r;
        *id = primary->output;
    }

    int bitsPerPixel(quint8 depth) const
    {
        const xcb_setup_t* setup = xcb_get_setup(conn);
        xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
        for (; it.rem; xcb_format_next(&it)) {
            if (it.data->depth == depth)
                return it.data->bits_per_pixel;
        }
        return 0;
    }

    int scanlinePad(quint8 depth) const
    {
        const xcb_setup_t* setup = xcb_get_setup(conn);
        xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
        for (; it.rem; xcb_format_next(&it)) {
            if (it.data->depth == depth)
                return it.data->scanline_pad;
        }
        return 32;
    }

    const xcb_visualtype_t* visual(xcb_visualid_t id) const
    {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
                 xcb_visualtype_next(&v)) {
                if (v.data->visual_id == id)
                    return v.data;
            }
        }
        return nullptr;
    }

    bool ensureShm(size_t bytes)
    {
        if (shmAddr && shmSize >= bytes)
            return true;
        releaseShm();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* addr = shmat(id, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(conn);
        xcb_generic_error_t* err = xcb_request_check(conn, xcb_shm_attach_checked(conn, seg, id, 0));
        // Marked for removal once both sides are attached, so no segment outlives the process.
        shmctl(id, IPC_RMID, nullptr);
        if (err) {
            std::free(err);
            shmdt(addr);
            return false;
        }
        shmAddr = addr;
        shmSize = bytes;
        shmSeg = seg;
        return true;
    }

    // Turns Z-pixmap rows into an RGB32 image; `owner` (a malloc'd reply) is adopted by the
    // image on the fast path and freed otherwise.
    Result decode(uchar* data, size_t length, int w, int h, quint8 depth, xcb_visualid_t visualId,
                  void* owner)
    {
        Result r;
        const int bpp = bitsPerPixel(depth);
        const int pad = scanlinePad(depth);
        const xcb_visualtype_t* vis = visual(visualId ? visualId : screen->root_visual);
        const bool lsb = xcb_get_setup(conn)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        if (bpp == 0 || !vis || (bpp != 16 && bpp != 24 && bpp != 32) ||
            (vis->_class != XCB_VISUAL_CLASS_TRUE_COLOR && vis->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
            std::free(owner);
            r.failure = Result::Failure::BadImage;
            r.error = QStringLiteral("formato de pixels não suportado (profundidade %1, %2 bits)")
                          .arg(depth)
                          .arg(bpp);
            return r;
        }
        const size_t bpl = ((size_t(w) * bpp + pad - 1) / pad) * pad / 8;
        if (length < bpl * size_t(h)) {
            std::free(owner);
            r.failure = Result::Failure::BadImage;
            r.error = QStringLiteral("imagem truncada (%1 de %2 bytes)").arg(length).arg(bpl * size_t(h));
            return r;
        }
        const bool native = bpp == 32 && lsb && vis->red_mask == 0xff0000 && vis->green_mask == 0xff00 &&
                            vis->blue_mask == 0xff && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
        if (native && owner) {
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<quint32*>(data + bpl * y);
                for (int x = 0; x < w; ++x)
                    row[x] |= 0xff000000u;
            }
            r.image = QImage(data, w, h, qsizetype(bpl), QImage::Format_RGB32, std::free, owner);
            return r;
        }
        // The last frame's memory is reused once nobody holds that frame any more: 4 bytes a pixel
        // of fresh memory cost more in page faults than the copy into it.
        if (frame.size() != QSize(w, h) || !frame.isDetached())
            frame = QImage(w, h, QImage::Format_RGB32);
        QImage& img = frame;
        if (img.isNull()) {
            std::free(owner);
            r.failure = Result::Failure::BadImage;
            r.error = QStringLiteral("sem memória para %1x%2").arg(w).arg(h);
            return r;
        }
        const int bytesPerPixel = bpp / 8;
        uchar* out = img.bits();
        const qsizetype outBpl = img.bytesPerLine();
        const auto convertRows = [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar* src = data + bpl * y;
                auto* dst = reinterpret_cast<quint32*>(out + outBpl * y);
                if (native) {
                    const auto* s = reinterpret_cast<const quint32*>(src);
                    for (int x = 0; x < w; ++x)
                        dst[x] = s[x] | 0xff000000u;
                    continue;
                }
                for (int x = 0; x < w; ++x) {
                    const uchar* p = src + x * bytesPerPixel;
                    quint32 v = 0;
                    for (int b = 0; b < bytesPerPixel; ++b)
                        v |= quint32(p[b]) << (lsb ? 8 * b : 8 * (bytesPerPixel - 1 - b));
                    dst[x] = 0xff000000u | (channel8(v, vis->red_mask) << 16) |
                             (channel8(v, vis->green_mask) << 8) | channel8(v, vis->blue_mask);
                }
            }
        };
        // A large screen is copied by a few threads at once: one alone cannot use the memory bandwidth.
        const int parts =
            qsizetype(w) * h >= (1 << 19) ? std::clamp(QThread::idealThreadCount() - 1, 1, 4) : 1;
        if (parts > 1) {
            std::latch done(parts - 1);
            for (int k = 1; k < parts; ++k) {
                copyPool().start([&, k] {
                    convertRows(int(qint64(h) * k / parts), int(qint64(h) * (k + 1) / parts));
                    done.count_down();
                });
            }
            convertRows(0, h / parts);
            done.wait();
        } else {
            convertRows(0, h);
        }
        std::free(owner);
        r.image = img;
        return r;
    }

    Result readFailure(xcb_generic_error_t* err, const char* what)
    {
        Result r;
        if (xcb_connection_has_error(conn)) {
            r.failure = Result::Failure::NoDisplay;
            r.error = QStringLiteral("conexão com o display X11 perdida");
            std::free(err);
            disconnect();
            return r;
        }
        r.failure = Result::Failure::ReadFailed;
        r.status = err ? err->error_code : -1;
        r.error = QStringLiteral("%1 falhou (erro X %2)").arg(QLatin1String(what)).arg(r.status);
        std::free(err);
        return r;
    }

    Result grabShm(const QRect& rect)
    {
        const int bpp = bitsPerPixel(screen->root_depth);
        const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * size_t(qMax(bpp, 32) / 8);
        if (!ensureShm(bytes)) {
            shm = false;
            return grabGetImage(rect);
        }
        xcb_generic_error_t* err = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            conn,
            xcb_shm_get_image(conn, screen->root, qint16(rect.x()), qint16(rect.y()), quint16(rect.width()),
                              quint16(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg, 0),
            &err));
        if (!reply)
            return readFailure(err, "ShmGetImage");
        Result r = decode(static_cast<uchar*>(shmAddr), shmSize, rect.width(), rect.height(), reply->depth,
                          reply->visual, nullptr);
        r.method = QStringLiteral("shm");
        return r;
    }

    Result grabGetImage(const QRect& rect)
    {
        xcb_generic_error_t* err = nullptr;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            conn,
            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, qint16(rect.x()), qint16(rect.y()),
                          quint16(rect.width()), quint16(rect.height()), ~0u),
            &err);
        if (!reply)
            return readFailure(err, "GetImage");
        uchar* data = xcb_get_image_data(reply);
        const size_t length = size_t(xcb_get_image_data_length(reply));
        Result r = decode(data, length, rect.width(), rect.height(), reply->depth, reply->visual, reply);
        r.method = QStringLiteral("getimage");
        return r;
    }
};

X11ScreenGrabber::X11ScreenGrabber(QString displayName) : d(std::make_unique<Private>())
{
    d->displayName = std::move(displayName);
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

void X11ScreenGrabber::setSharedMemoryAllowed(bool allowed)
{
    d->shmAllowed = allowed;
    if (!allowed) {
        d->releaseShm();
        d->shm = false;
    }
}

ScreenGrabber::Result X11ScreenGrabber::grabMainDisplay()
{
    QString error;
    if (!d->connect(&error)) {
        Result r;
        r.failure = Result::Failure::NoDisplay;
        r.error = error;
        return r;
    }
    d->drainEvents();
    QRect bounds;
    quint32 id = 0;
    d->mainDisplay(&bounds, &id);
    Result r = d->shm ? d->grabShm(bounds) : d->grabGetImage(bounds);
    if (r.ok()) {
        r.bounds = bounds;
        r.displayId = id;
    }
    return r;
}
