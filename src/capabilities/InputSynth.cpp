#include "InputSynth.h"

#include "CapabilityError.h"
#include "Coordinates.h"
#include "InputInjector.h"
#include "ScreenCapture.h"
#include "TextCut.h"
#include "ToolResult.h"
#include "X11InputInjector.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

const QString kAttached = QStringLiteral(" Screenshot anexado.");

// Keysyms of the named keys (the xkb numbering).
const QHash<QString, quint32>& keyMap()
{
    static const QHash<QString, quint32> map = [] {
        QHash<QString, quint32> m{
            {QStringLiteral("return"), 0xff0d},
            {QStringLiteral("enter"), 0xff0d},
            {QStringLiteral("\n"), 0xff0d},
            {QStringLiteral("tab"), 0xff09},
            {QStringLiteral("space"), 0x20},
            {QStringLiteral(" "), 0x20},
            {QStringLiteral("delete"), 0xff08}, // the backspace key
            {QStringLiteral("backspace"), 0xff08},
            {QStringLiteral("bksp"), 0xff08},
            {QStringLiteral("forwarddelete"), 0xffff},
            {QStringLiteral("del"), 0xffff},
            {QStringLiteral("escape"), 0xff1b},
            {QStringLiteral("esc"), 0xff1b},
            {QStringLiteral("left"), 0xff51},
            {QStringLiteral("up"), 0xff52},
            {QStringLiteral("right"), 0xff53},
            {QStringLiteral("down"), 0xff54},
            {QStringLiteral("home"), 0xff50},
            {QStringLiteral("end"), 0xff57},
            {QStringLiteral("pageup"), 0xff55},
            {QStringLiteral("pagedown"), 0xff56},
            {QStringLiteral("help"), 0xff6a},
            {QStringLiteral("capslock"), 0xffe5},
            {QStringLiteral("minus"), 0x2d},
            {QStringLiteral("equal"), 0x3d},
            {QStringLiteral("plus"), 0x3d}, // the key that carries = and +, without Shift
            {QStringLiteral("bracketleft"), 0x5b},
            {QStringLiteral("bracketright"), 0x5d},
            {QStringLiteral("backslash"), 0x5c},
            {QStringLiteral("semicolon"), 0x3b},
            {QStringLiteral("quote"), 0x27},
            {QStringLiteral("apostrophe"), 0x27},
            {QStringLiteral("comma"), 0x2c},
            {QStringLiteral("period"), 0x2e},
            {QStringLiteral("slash"), 0x2f},
            {QStringLiteral("grave"), 0x60},
            {QStringLiteral("backtick"), 0x60},
        };
        for (char c = 'a'; c <= 'z'; ++c)
            m.insert(QString(QLatin1Char(c)), quint32(c));
        for (char c = '0'; c <= '9'; ++c)
            m.insert(QString(QLatin1Char(c)), quint32(c));
        for (int f = 1; f <= 12; ++f)
            m.insert(QStringLiteral("f%1").arg(f), 0xffbe + quint32(f - 1));
        return m;
    }();
    return map;
}

const QHash<QChar, quint32>& charMap()
{
    static const QHash<QChar, quint32> map{
        {QLatin1Char('-'), 0x2d},  {QLatin1Char('='), 0x3d},  {QLatin1Char('['), 0x5b},
        {QLatin1Char(']'), 0x5d},  {QLatin1Char('\\'), 0x5c}, {QLatin1Char(';'), 0x3b},
        {QLatin1Char('\''), 0x27}, {QLatin1Char(','), 0x2c},  {QLatin1Char('.'), 0x2e},
        {QLatin1Char('/'), 0x2f},  {QLatin1Char('`'), 0x60},
    };
    return map;
}

std::optional<QList<double>> pairOf(const QJsonObject& params, const QString& key)
{
    auto nums = ScreenCapture::numberArray(params.value(key));
    if (!nums || nums->size() != 2)
        return std::nullopt;
    return nums;
}

std::optional<double> numberParam(const QJsonObject& params, const QString& key)
{
    const QJsonValue v = params.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::chrono::nanoseconds clampedSeconds(double d)
{
    const double s = std::max(0.0, std::min(d, 60.0));
    return std::chrono::nanoseconds(qint64(s * 1e9));
}

bool isTrimmable(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedPiece(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isTrimmable(s.at(b)))
        ++b;
    while (e > b && isTrimmable(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

} // namespace

InputSynth::InputSynth() : InputSynth(std::make_unique<X11InputInjector>()) {}

InputSynth::InputSynth(std::unique_ptr<InputInjector> injector)
    : m_injector(std::move(injector)), m_sleep([](std::chrono::nanoseconds d) -> QCoro::Task<> {
          co_await QCoro::sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(d));
      })
{
}

InputSynth::~InputSynth()
{
    m_injector->releaseAll();
}

void InputSynth::releaseAll()
{
    m_injector->releaseAll();
}

void InputSynth::stopAll()
{
    ++m_stops;
    releaseAll();
}

bool InputSynth::GateAwaiter::await_ready() noexcept
{
    if (self->m_busy)
        return false;
    self->m_busy = true;
    return true;
}

void InputSynth::GateAwaiter::await_suspend(std::coroutine_handle<> h)
{
    self->m_waiters.push_back(h);
}

void InputSynth::releaseGate()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // The gate passes straight to the next caller, resumed from the event loop rather than
    // from inside the action that just ended.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> InputSynth::pause(std::chrono::nanoseconds d)
{
    if (d.count() > 0)
        co_await m_sleep(d);
    // Held buttons and keys were let go by the stop; the rest of the action must not follow.
    if (m_busy && m_actionStops != m_stops)
        throw CapabilityError::failed(QString::fromUtf8("interrompido — o usuário assumiu o controle"));
}

std::optional<unsigned> InputSynth::modifierFlag(const QString& name)
{
    static const QHash<QString, unsigned> table{
        {QStringLiteral("cmd"), kSuper},         {QStringLiteral("command"), kSuper},
        {QStringLiteral("meta"), kSuper},        {QStringLiteral("super"), kSuper},
        {QStringLiteral("win"), kSuper},         {QStringLiteral("shift"), kShift},
        {QStringLiteral("ctrl"), kControl},      {QStringLiteral("control"), kControl},
        {QStringLiteral("alt"), kAlt},           {QStringLiteral("option"), kAlt},
        {QStringLiteral("opt"), kAlt},           {QStringLiteral("fn"), kFunction},
        {QStringLiteral("function"), kFunction},
    };
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

unsigned InputSynth::modifierFlags(const QJsonValue& value)
{
    if (!value.isString())
        return 0;
    unsigned flags = 0;
    QString piece;
    const QString text = value.toString();
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char(' ')) {
            if (!piece.isEmpty()) {
                if (auto f = modifierFlag(piece.toLower()))
                    flags |= *f;
            }
            piece.clear();
        } else {
            piece.append(text.at(i));
        }
    }
    return flags;
}

std::optional<quint32> InputSynth::keyCode(const QString& name)
{
    const QString lower = name.toLower();
    const auto it = keyMap().constFind(lower);
    if (it != keyMap().constEnd())
        return *it;
    if (name.size() == 1) {
        const auto c = charMap().constFind(name.at(0));
        if (c != charMap().constEnd())
            return *c;
    }
    return std::nullopt;
}

InputSynth::Chord InputSynth::parseChord(const QString& chord)
{
    Chord result;
    std::optional<QString> keyName;
    for (const QString& raw : chord.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QString piece = trimmedPiece(raw).toLower();
        if (auto f = modifierFlag(piece))
            result.modifiers |= *f;
        else
            keyName = piece;
    }
    const std::optional<quint32> code = keyName ? keyCode(*keyName) : std::nullopt;
    if (!code)
        throw CapabilityError::failed(QStringLiteral("tecla desconhecida em '") + chord + QLatin1Char('\''));
    result.keysym = *code;
    return result;
}

QString InputSynth::fmt(const QList<double>& numbers)
{
    QStringList parts;
    for (double v : numbers)
        parts.append(Coordinates::integerText(v));
    return parts.join(QLatin1Char(','));
}

QString InputSynth::durationText(double seconds)
{
    QString s = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')))
        s += QLatin1String(".0");
    return s;
}

QJsonObject InputSynth::caption(const QString& text)
{
    return QJsonObject{{QStringLiteral("caption"), text}};
}

QPointF InputSynth::screenPoint(const QList<double>& pair, const CaptureMetadata& meta)
{
    const QPointF p(pair.at(0), pair.at(1));
    if (!Coordinates::isInBounds(p, meta)) {
        throw CapabilityError::outOfBounds(
            QStringLiteral("coordenada (%1,%2) fora dos limites da imagem %3x%4")
                .arg(Coordinates::integerText(p.x()), Coordinates::integerText(p.y()))
                .arg(meta.sentSize.width())
                .arg(meta.sentSize.height()));
    }
    return Coordinates::modelToScreen(p, meta);
}

QPoint InputSynth::pixel(QPointF p)
{
    auto toInt = [](double v) { return int(std::lround(std::clamp(v, -1e9, 1e9))); };
    return QPoint(toInt(p.x()), toInt(p.y()));
}

void InputSynth::ensureInjector()
{
    QString why;
    if (!m_injector->available(&why))
        throw CapabilityError::permissionMissing(QStringLiteral("entrada sintética indisponível: ") + why);
}

void InputSynth::pressModifiers(unsigned mods, bool down)
{
    const unsigned keys = mods & (kShift | kControl | kAlt | kSuper);
    if (keys)
        m_injector->modifiers(keys, down);
}

QCoro::Task<QJsonObject> InputSynth::perform(QString action, QJsonObject params,
                                             std::optional<CaptureMetadata> meta)
{
    static const QStringList known{
        QStringLiteral("mouse_move"),
        QStringLiteral("left_click"),
        QStringLiteral("right_click"),
        QStringLiteral("middle_click"),
        QStringLiteral("double_click"),
        QStringLiteral("triple_click"),
        QStringLiteral("left_click_drag"),
        QStringLiteral("left_mouse_down"),
        QStringLiteral("left_mouse_up"),
        QStringLiteral("scroll"),
        QStringLiteral("key"),
        QStringLiteral("type"),
        QStringLiteral("hold_key"),
    };
    if (action == QLatin1String("wait")) {
        QJsonObject result = co_await waitAction(params);
        co_return result;
    }
    if (!known.contains(action))
        throw CapabilityError::notImplemented(QStringLiteral("InputSynth.") + action);

    const quint64 stops = m_stops;
    co_await GateAwaiter{this};
    GateGuard guard{this};
    if (stops != m_stops)
        throw CapabilityError::failed(
            QString::fromUtf8("%1: interrompido — o usuário assumiu o controle").arg(action));
    m_actionStops = stops;
    {
        QJsonObject result = co_await run(action, params, meta);
        co_return result;
    }
}

// Picks the action's coroutine; each takes its arguments by value.
QCoro::Task<QJsonObject> InputSynth::run(QString action, QJsonObject params,
                                         std::optional<CaptureMetadata> meta)
{
    if (action == QLatin1String("mouse_move"))
        return mouseMove(params, meta);
    if (action == QLatin1String("left_click"))
        return click(0, action, 1, params, meta);
    if (action == QLatin1String("right_click"))
        return click(2, action, 1, params, meta);
    if (action == QLatin1String("middle_click"))
        return click(1, action, 1, params, meta);
    if (action == QLatin1String("double_click"))
        return click(0, action, 2, params, meta);
    if (action == QLatin1String("triple_click"))
        return click(0, action, 3, params, meta);
    if (action == QLatin1String("left_click_drag"))
        return drag(params, meta);
    if (action == QLatin1String("left_mouse_down"))
        return mouseButton(true, params, meta);
    if (action == QLatin1String("left_mouse_up"))
        return mouseButton(false, params, meta);
    if (action == QLatin1String("scroll"))
        return scroll(params, meta);
    if (action == QLatin1String("key"))
        return key(params);
    if (action == QLatin1String("type"))
        return typeText(params);
    return holdKey(params);
}

namespace {

// The "coordinate" of a pointer action; mapping it needs the capture it was taken from.
QList<double> pointerCoordinate(const QJsonObject& params, const std::optional<CaptureMetadata>& meta)
{
    if (!meta)
        throw CapabilityError::failed(QStringLiteral("sem screenshot base para mapear coordenadas"));
    const auto pair = pairOf(params, QStringLiteral("coordinate"));
    if (!pair)
        throw CapabilityError::failed(QStringLiteral("coordinate ausente ou inválido"));
    return *pair;
}

} // namespace

QCoro::Task<QJsonObject> InputSynth::mouseMove(QJsonObject params, std::optional<CaptureMetadata> meta)
{
    const QList<double> pair = pointerCoordinate(params, meta);
    const QPoint target = pixel(screenPoint(pair, *meta));
    const unsigned mods = modifierFlags(params.value(QStringLiteral("text")));
    ensureInjector();
    pressModifiers(mods, true);
    m_injector->moveTo(target);
    pressModifiers(mods, false);
    co_return caption(QStringLiteral("mouse_move para (") + fmt(pair) + QStringLiteral(").") + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::click(int button, QString action, int clicks, QJsonObject params,
                                           std::optional<CaptureMetadata> meta)
{
    const QList<double> pair = pointerCoordinate(params, meta);
    const QPoint target = pixel(screenPoint(pair, *meta));
    const unsigned mods = modifierFlags(params.value(QStringLiteral("text")));
    ensureInjector();
    const auto b = button == 0   ? InputInjector::Button::Left
                   : button == 1 ? InputInjector::Button::Middle
                                 : InputInjector::Button::Right;
    m_injector->moveTo(target);
    pressModifiers(mods, true);
    // A double or triple click is that many press and release pairs, close enough in time and
    // place for the desktop to count them as one gesture.
    for (int i = 0; i < clicks; ++i) {
        if (i > 0)
            co_await pause(kDownUpDelay);
        m_injector->button(b, true);
        co_await pause(kDownUpDelay);
        m_injector->button(b, false);
    }
    pressModifiers(mods, false);
    co_return caption(action + QStringLiteral(" em (") + fmt(pair) + QStringLiteral(").") + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::drag(QJsonObject params, std::optional<CaptureMetadata> meta)
{
    if (!meta)
        throw CapabilityError::failed(QStringLiteral("sem screenshot base para mapear o arrasto"));
    const auto from = pairOf(params, QStringLiteral("start_coordinate"));
    if (!from)
        throw CapabilityError::failed(QStringLiteral("left_click_drag requer start_coordinate"));
    const auto to = pairOf(params, QStringLiteral("coordinate"));
    if (!to)
        throw CapabilityError::failed(QStringLiteral("left_click_drag requer coordinate (destino)"));
    const QPointF start = screenPoint(*from, *meta);
    const QPointF end = screenPoint(*to, *meta);
    const unsigned mods = modifierFlags(params.value(QStringLiteral("text")));
    ensureInjector();
    pressModifiers(mods, true);
    m_injector->moveTo(pixel(start));
    m_injector->button(InputInjector::Button::Left, true);
    co_await pause(kDownUpDelay);
    for (int i = 1; i <= 12; ++i) {
        const double t = double(i) / 12.0;
        m_injector->moveTo(pixel(start + (end - start) * t));
        co_await pause(kDragStepDelay);
    }
    m_injector->button(InputInjector::Button::Left, false);
    pressModifiers(mods, false);
    co_return caption(QStringLiteral("left_click_drag de (") + fmt(*from) + QStringLiteral(") até (") +
                      fmt(*to) + QStringLiteral(").") + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::mouseButton(bool down, QJsonObject params,
                                                 std::optional<CaptureMetadata> meta)
{
    std::optional<QPoint> target;
    const auto pair = pairOf(params, QStringLiteral("coordinate"));
    if (pair && meta)
        target = pixel(screenPoint(*pair, *meta));
    const unsigned mods = modifierFlags(params.value(QStringLiteral("text")));
    ensureInjector();
    if (target)
        m_injector->moveTo(*target);
    pressModifiers(mods, true);
    m_injector->button(InputInjector::Button::Left, down);
    pressModifiers(mods, false);
    co_return caption(QStringLiteral("left_mouse_") + (down ? QStringLiteral("down") : QStringLiteral("up")) +
                      QLatin1Char('.') + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::scroll(QJsonObject params, std::optional<CaptureMetadata> meta)
{
    std::optional<QPoint> target;
    const auto pair = pairOf(params, QStringLiteral("coordinate"));
    if (pair && meta)
        target = pixel(screenPoint(*pair, *meta));
    const QJsonValue dirValue = params.value(QStringLiteral("scroll_direction"));
    const QString direction = dirValue.isString() ? dirValue.toString() : QStringLiteral("down");
    const double amount = std::trunc(numberParam(params, QStringLiteral("scroll_amount")).value_or(3.0));
    const int n = int(std::clamp(amount, 1.0, double(kMaxScrollSteps)));
    int vertical = -n, horizontal = 0;
    if (direction == QLatin1String("up"))
        vertical = n;
    else if (direction == QLatin1String("left"))
        vertical = 0, horizontal = n;
    else if (direction == QLatin1String("right"))
        vertical = 0, horizontal = -n;
    const unsigned mods = modifierFlags(params.value(QStringLiteral("text")));
    ensureInjector();
    if (target)
        m_injector->moveTo(*target);
    pressModifiers(mods, true);
    m_injector->scroll(vertical, horizontal);
    pressModifiers(mods, false);
    co_return caption(QStringLiteral("scroll ") + direction + QStringLiteral(" x") +
                      Coordinates::integerText(amount) + QLatin1Char('.') + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::key(QJsonObject params)
{
    const QJsonValue text = params.value(QStringLiteral("text"));
    if (!text.isString() || text.toString().isEmpty())
        throw CapabilityError::failed(QStringLiteral("key requer text (ex.: 'Return', 'cmd+s')"));
    const QString chordText = text.toString();
    const Chord chord = parseChord(chordText);
    ensureInjector();
    pressModifiers(chord.modifiers, true);
    if (!m_injector->key(chord.keysym, true)) {
        pressModifiers(chord.modifiers, false);
        throw CapabilityError::failed(QStringLiteral("tecla desconhecida em '") + chordText +
                                      QLatin1Char('\''));
    }
    co_await pause(kDownUpDelay);
    m_injector->key(chord.keysym, false);
    pressModifiers(chord.modifiers, false);
    co_return caption(QStringLiteral("key '") + chordText + QStringLiteral("'.") + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::typeText(QJsonObject params)
{
    const QString secure = QStringLiteral("campo seguro (senha): digitação bloqueada — assuma o controle");
    const QJsonValue isSecure = params.value(QStringLiteral("isSecure"));
    if (isSecure.isBool() && isSecure.toBool())
        throw CapabilityError::failed(secure);
    const QJsonValue value = params.value(QStringLiteral("text"));
    if (!value.isString())
        throw CapabilityError::failed(QStringLiteral("type requer text"));
    const QString text = value.toString();
    if (!text.isEmpty()) {
        ensureInjector();
        // Password prompts and screen locks hold the keyboard grab: keys would go to them.
        if (m_injector->keyboardGrabbedElsewhere())
            throw CapabilityError::failed(secure);
    }

    const QList<uint> scalars = text.toUcs4();
    constexpr qsizetype kChunk = 20;
    int missing = 0;
    for (qsizetype start = 0; start < scalars.size(); start += kChunk) {
        if (start > 0)
            co_await pause(kCharDelay);
        for (qsizetype i = start; i < std::min(start + kChunk, scalars.size()); ++i) {
            auto outcome = m_injector->typeCharacter(char32_t(scalars.at(i)));
            if (outcome == InputInjector::TypeOutcome::MustSettle) {
                // Every spare keycode carries a character the target may not have read yet:
                // give it time before one of them is remapped.
                co_await pause(kRemapDelay);
                m_injector->settle();
                outcome = m_injector->typeCharacter(char32_t(scalars.at(i)));
            }
            if (outcome != InputInjector::TypeOutcome::Typed)
                ++missing;
        }
    }
    if (missing > 0)
        throw CapabilityError::failed(
            QStringLiteral("type: %1 caractere(s) sem tecla disponível").arg(missing));

    const QString shown =
        TextCut::graphemeCount(text) <= 40 ? text : TextCut::leftGraphemes(text, 40) + QChar(0x2026);
    co_return caption(QStringLiteral("type \"") + shown + QStringLiteral("\".") + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::holdKey(QJsonObject params)
{
    const QJsonValue text = params.value(QStringLiteral("text"));
    if (!text.isString() || text.toString().isEmpty())
        throw CapabilityError::failed(QStringLiteral("hold_key requer text"));
    const QString chordText = text.toString();
    const double d = numberParam(params, QStringLiteral("duration")).value_or(1.0);
    const Chord chord = parseChord(chordText);
    ensureInjector();
    pressModifiers(chord.modifiers, true);
    if (!m_injector->key(chord.keysym, true)) {
        pressModifiers(chord.modifiers, false);
        throw CapabilityError::failed(QStringLiteral("tecla desconhecida em '") + chordText +
                                      QLatin1Char('\''));
    }
    co_await pause(clampedSeconds(d));
    m_injector->key(chord.keysym, false);
    pressModifiers(chord.modifiers, false);
    co_return caption(QStringLiteral("hold_key '") + chordText + QStringLiteral("' por ") + durationText(d) +
                      QStringLiteral("s.") + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::waitAction(QJsonObject params)
{
    const double d = numberParam(params, QStringLiteral("duration")).value_or(1.0);
    co_await pause(clampedSeconds(d));
    co_return caption(QStringLiteral("wait ") + durationText(d) + QStringLiteral("s.") + kAttached);
}

QCoro::Task<QJsonObject> InputSynth::cursorPosition(CaptureMetadata meta)
{
    ensureInjector();
    const QPointF model = Coordinates::screenToModel(QPointF(m_injector->pointerPosition()), meta);
    co_return ToolResult::text(QStringLiteral("X=") + Coordinates::integerText(model.x()) +
                               QStringLiteral(",Y=") + Coordinates::integerText(model.y()));
}
