#pragma once

#include "CaptureMetadata.h"
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class InputInjector;

// Synthetic mouse and keyboard input for the agent's screen actions. Coordinates are pixels of the
// last screenshot sent to the agent. One whole action runs at a time ("wait" excepted): a call
// that arrives during another action's pauses waits for it to end.
class InputSynth : public QObject
{
    Q_OBJECT

public:
    using Sleeper = std::function<QCoro::Task<>(std::chrono::nanoseconds)>;

    // Modifier bits; Shift, Control, Alt ("option") and Super ("cmd") are those of InputInjector.
    // Function ("fn") has no key on this desktop and presses nothing.
    static constexpr unsigned kShift = 1, kControl = 2, kAlt = 4, kSuper = 8, kFunction = 16;

    static constexpr std::chrono::nanoseconds kDownUpDelay{20'000'000};
    static constexpr std::chrono::nanoseconds kCharDelay{12'000'000};
    // Before a spare keycode is remapped to another character.
    static constexpr std::chrono::nanoseconds kRemapDelay{100'000'000};
    static constexpr std::chrono::nanoseconds kDragStepDelay{8'000'000};
    static constexpr int kMaxScrollSteps = 1000;

    struct Chord
    {
        quint32 keysym = 0;
        unsigned modifiers = 0;
    };

    InputSynth();
    explicit InputSynth(std::unique_ptr<InputInjector> injector);
    ~InputSynth() override;

    QCoro::Task<QJsonObject> perform(QString action, QJsonObject params, std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> cursorPosition(CaptureMetadata meta);

    // Lets go of every button and key this object holds down (panic, shut-down).
    void releaseAll();
    // The user took control: the action in progress ends at its next pause, the actions waiting
    // for their turn do nothing, and every held button and key is let go.
    void stopAll();

    // Replaces the pauses (tests).
    void setSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }

    static std::optional<unsigned> modifierFlag(const QString& name);
    static unsigned modifierFlags(const QJsonValue& value);
    static Chord parseChord(const QString& chord); // throws CapabilityError
    static std::optional<quint32> keyCode(const QString& name);
    static QString fmt(const QList<double>& numbers);
    static QString durationText(double seconds);

private:
    struct GateAwaiter
    {
        InputSynth* self;
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() noexcept {}
    };
    struct GateGuard
    {
        InputSynth* self;
        ~GateGuard() { self->releaseGate(); }
    };
    void releaseGate();

    QCoro::Task<QJsonObject> run(QString action, QJsonObject params, std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> mouseMove(QJsonObject params, std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> click(int button, QString action, int clicks, QJsonObject params,
                                   std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> drag(QJsonObject params, std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> mouseButton(bool down, QJsonObject params, std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> scroll(QJsonObject params, std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> key(QJsonObject params);
    QCoro::Task<QJsonObject> typeText(QJsonObject params);
    QCoro::Task<QJsonObject> holdKey(QJsonObject params);
    QCoro::Task<QJsonObject> waitAction(QJsonObject params);
    QCoro::Task<> pause(std::chrono::nanoseconds d);

    void ensureInjector();
    void pressModifiers(unsigned mods, bool down);
    static QPointF screenPoint(const QList<double>& pair, const CaptureMetadata& meta);
    static QPoint pixel(QPointF p);
    static QJsonObject caption(const QString& text);

    std::unique_ptr<InputInjector> m_injector;
    Sleeper m_sleep;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
    // Counts stops; an action that began before the latest one ends.
    quint64 m_stops = 0;
    quint64 m_actionStops = 0;
};
