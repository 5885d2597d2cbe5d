#include "Symbols.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcSymbols, "vusk.ui.symbols")

namespace {

enum class Kind { Glyph, FilledCircle, Badge, DigitCircle, Logo };

struct Entry
{
    const char* name;
    const char* glyph;
    Kind kind = Kind::Glyph;
    bool mirrored = false;
    const char* extra = nullptr; // the badge's ligature or the digit
};

const Entry kSymbols[] = {
    {"app.badge.checkmark", "verified"},
    {"apple.logo", "", Kind::Logo},
    {"arrow.clockwise", "refresh"},
    {"arrow.down.circle", "arrow_circle_down"},
    {"arrow.triangle.2.circlepath", "sync"},
    {"arrow.triangle.branch", "call_split"},
    {"arrow.up.circle.fill", "arrow_upward", Kind::FilledCircle},
    {"arrow.up.forward.app", "open_in_new"},
    {"battery.100", "battery_full"},
    {"bolt.fill", "bolt"},
    {"bolt.horizontal", "electric_bolt"},
    {"calendar", "calendar_today"},
    {"calendar.badge.clock", "event_repeat"},
    {"camera.viewfinder", "center_focus_strong"},
    {"checklist", "checklist"},
    {"checkmark", "check"},
    {"checkmark.circle.fill", "check_circle"},
    {"chevron.left", "chevron_left"},
    {"chevron.right", "chevron_right"},
    {"circle", "radio_button_unchecked"},
    {"clock", "schedule"},
    {"doc", "insert_drive_file"},
    {"doc.on.doc", "content_copy"},
    {"doc.text", "description"},
    {"dot.radiowaves.right", "rss_feed"},
    {"exclamationmark.octagon.fill", "report"},
    {"exclamationmark.shield.fill", "gpp_maybe"},
    {"exclamationmark.triangle", "warning_amber"},
    {"exclamationmark.triangle.fill", "warning"},
    {"eye.trianglebadge.exclamationmark", "visibility", Kind::Badge, false, "warning"},
    {"folder.fill", "folder"},
    {"gearshape", "settings"},
    {"globe", "language"},
    {"hand.raised.fill", "back_hand"},
    {"keyboard", "keyboard"},
    {"ladybug", "bug_report"},
    {"lock.fill", "lock"},
    {"lock.shield", "security"},
    {"lock.shield.fill", "security"},
    {"magnifyingglass", "search"},
    {"menubar.dock.rectangle", "web_asset"},
    {"mic", "mic_none"},
    {"mic.fill", "mic"},
    {"person.circle", "account_circle"},
    {"person.crop.circle", "account_circle"},
    {"plus", "add"},
    {"questionmark.circle", "help_outline"},
    {"rectangle.portrait.and.arrow.right", "logout"},
    {"sidebar.left", "view_sidebar", Kind::Glyph, true},
    {"sidebar.squares.left", "space_dashboard"},
    {"sparkles", "auto_awesome"},
    {"square.and.arrow.up", "ios_share"},
    {"square.grid.2x2", "grid_view"},
    {"stop.fill", "stop"},
    {"sun.max", "light_mode"},
    {"switch.2", "toggle_on"},
    {"tablecells", "table_chart"},
    {"tablecells.badge.ellipsis", "table_view"},
    {"terminal", "terminal"},
    {"terminal.fill", "terminal"},
    {"trash", "delete_outline"},
    {"tray.full.fill", "inbox"},
    {"wifi", "wifi"},
    {"wrench.and.screwdriver", "handyman"},
    {"xmark", "close"},
    {"xmark.octagon.fill", "dangerous"},
    {"1.circle", "", Kind::DigitCircle, false, "1"},
};

const Entry* find(const QString& name)
{
    for (const Entry& e : kSymbols)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

QString kindName(Kind k)
{
    switch (k) {
    case Kind::Glyph:
        return QStringLiteral("glyph");
    case Kind::FilledCircle:
        return QStringLiteral("filledCircle");
    case Kind::Badge:
        return QStringLiteral("badge");
    case Kind::DigitCircle:
        return QStringLiteral("digitCircle");
    case Kind::Logo:
        return QStringLiteral("logo");
    }
    return {};
}

} // namespace

QStringList Symbols::names()
{
    QStringList out;
    for (const Entry& e : kSymbols)
        out.append(QString::fromLatin1(e.name));
    return out;
}

QVariantMap Symbols::lookup(const QString& name)
{
    const Entry* e = find(name);
    if (!e) {
        // Views are redrawn often; one line per unknown name is enough to find it.
        static QSet<QString> logged;
        if (!name.isEmpty() && !logged.contains(name)) {
            logged.insert(name);
            qCWarning(lcSymbols, "no glyph for symbol \"%s\", drawing a placeholder", qPrintable(name));
        }
        return {{QStringLiteral("kind"), QStringLiteral("placeholder")},
                {QStringLiteral("glyph"), placeholderGlyph()},
                {QStringLiteral("mirrored"), false}};
    }
    QVariantMap m{{QStringLiteral("kind"), kindName(e->kind)},
                  {QStringLiteral("glyph"), QString::fromLatin1(e->glyph)},
                  {QStringLiteral("mirrored"), e->mirrored}};
    if (e->kind == Kind::Badge)
        m.insert(QStringLiteral("badge"), QString::fromLatin1(e->extra));
    if (e->kind == Kind::DigitCircle)
        m.insert(QStringLiteral("digit"), QString::fromLatin1(e->extra));
    return m;
}

QStringList Symbols::ligaturesOf(const QString& name)
{
    const Entry* e = find(name);
    if (!e)
        return {placeholderGlyph()};
    QStringList out;
    if (*e->glyph)
        out.append(QString::fromLatin1(e->glyph));
    if (e->kind == Kind::FilledCircle)
        out.append(QStringLiteral("circle"));
    if (e->kind == Kind::Badge)
        out.append(QString::fromLatin1(e->extra));
    return out;
}
