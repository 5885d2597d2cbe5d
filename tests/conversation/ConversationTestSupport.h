/*
 * Lets a test drive a ChatViewModel without a real engine and read back what it did. readFixture
 * turns recorded lines into events, feed hands them to the model in order, and the recording
 * classes keep the calls they receive in public fields for the test to compare. The model is built
 * on a pointer to the engine, so declare the engine first, then the model, then ModelTesters;
 * destruction then runs the other way round.
 */
#pragma once

#include "ChatClock.h"
#include "ChatViewModel.h"
#include "ManualChatClock.h"
#include "EngineSession.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

// Time that only moves when the test says so.
class ManualClock : public ManualChatClock
{
public:
    ManualClock() : ManualChatClock(QDateTime(QDate(2026, 1, 5), QTime(10, 0))) {}
};

// The engine session seen from the model: records what is written to it.
class RecordingEngine : public EngineSession
{
public:
    StartResult startResult = StartResult::started;
    QString startError;
    int starts = 0;
    QStringList userMessages;
    QStringList responses; // "requestId/toolUseId/allow|deny"
    QStringList panics;
    std::function<void(const QJsonObject&)> onEvent;
    std::function<void(bool)> onEnded;

    void setEventHandler(std::function<void(const QJsonObject&)> h) override { onEvent = std::move(h); }
    void setEndedHandler(std::function<void(bool)> h) override { onEnded = std::move(h); }
    StartResult startEngine(QString* error) override
    {
        ++starts;
        // Written even when startResult is started, so the caller's string ends up empty unless
        // the test has set startError.
        if (error)
            *error = startError;
        return startResult;
    }
    void sendUserMessage(const QString& text) override { userMessages << text; }
    void sendControlResponse(const QString& r, const QString& t, bool approve) override
    {
        responses << r + u'/' + t + u'/' + (approve ? QStringLiteral("allow") : QStringLiteral("deny"));
    }
    void panicStop(const QString& reason) override { panics << reason; }
};

class RecordingBorder : public ScreenBorder
{
public:
    QList<bool> calls;
    void setActive(bool active) override { calls << active; }
};

class RecordingPresenter : public CockpitPresenter
{
public:
    int activations = 0;
    void activateApplication() override { ++activations; }
};

// Engine events recorded one JSON object per line; "@DIR@" stands for a folder of the test.
inline QList<QJsonObject> readFixture(const QString& name, const QString& dir = QString())
{
    QFile file(QStringLiteral(VUSK_TEST_SOURCE_DIR "/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    QList<QJsonObject> events;
    // Each line is a copy, so the placeholder can be replaced in place; the piece after a final
    // newline is empty and is skipped.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        line.replace("@DIR@", dir.toUtf8());
        // A line that does not parse to an object still adds an event, an empty one, so the list
        // keeps one event per non-blank line.
        events << QJsonDocument::fromJson(line).object();
    }
    return events;
}

inline void feed(ChatViewModel& model, const QList<QJsonObject>& events)
{
    for (const QJsonObject& e : events)
        model.handleEvent(e);
}

// Every list model of the view model under QAbstractItemModelTester for the test's length.
struct ModelTesters
{
    // Held by pointer because a QObject can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    explicit ModelTesters(ChatViewModel& m)
    {
        for (QAbstractItemModel* model : {m.messagesModel(), m.conversationModel(), m.consoleModel(),
                                          m.stageModel(), m.planModel(), m.approvalsModel()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
};
