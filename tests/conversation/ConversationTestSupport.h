#pragma once

#include "ChatClock.h"
#include "ChatViewModel.h"
#include "EngineSession.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

// Time that only moves when the test says so.
class ManualClock : public ChatClock
{
public:
    QDateTime current = QDateTime(QDate(2026, 1, 5), QTime(10, 0));

    QDateTime now() override { return current; }
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override
    {
        m_due.push_back(
            {current.addMSecs(delay.count()), m_order++, QPointer<QObject>(context), std::move(action)});
    }
    // Moves time forward, running every action that falls due, earliest first.
    void advance(std::chrono::milliseconds step)
    {
        const QDateTime target = current.addMSecs(step.count());
        for (;;) {
            auto next = m_due.end();
            for (auto it = m_due.begin(); it != m_due.end(); ++it) {
                if (it->at <= target && (next == m_due.end() || it->at < next->at ||
                                         (it->at == next->at && it->order < next->order)))
                    next = it;
            }
            if (next == m_due.end())
                break;
            Pending p = std::move(*next);
            m_due.erase(next);
            current = p.at;
            if (p.context)
                p.action();
        }
        current = target;
    }

private:
    struct Pending
    {
        QDateTime at;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    std::vector<Pending> m_due;
    quint64 m_order = 0;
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
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        line.replace("@DIR@", dir.toUtf8());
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
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    explicit ModelTesters(ChatViewModel& m)
    {
        for (QAbstractItemModel* model : {m.messagesModel(), m.conversationModel(), m.consoleModel(),
                                          m.stageModel(), m.planModel(), m.approvalsModel()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
};
