#pragma once

#include "AppSkin.h"
#include "Artifact.h"
#include "LongText.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>

struct ChatAgentActivity
{
    Q_GADGET
    Q_PROPERTY(Phase phase READ phaseValue)
    // The phase's name as views compare it: "idle", "thinking", "acting", "waiting", "done", "error".
    Q_PROPERTY(QString phaseName READ phaseName)
    Q_PROPERTY(QString errorMessage READ errorMessage)
    Q_PROPERTY(QVariant actionLabel READ actionLabelValue)
    Q_PROPERTY(QVariant step READ stepValue)
    Q_PROPERTY(QVariant of READ ofValue)
    Q_PROPERTY(QVariant startedAt READ startedAtValue)
    Q_PROPERTY(bool isBusy READ isBusy)

public:
    enum class Phase { idle, thinking, acting, waiting, done, error };
    Q_ENUM(Phase)

    Phase phase = Phase::idle;
    // The message of the error phase; empty in every other phase.
    QString errorText;
    std::optional<QString> actionLabel;
    std::optional<qint64> step;
    std::optional<qint64> of;
    std::optional<QDateTime> startedAt;

    static ChatAgentActivity error(const QString& message)
    {
        ChatAgentActivity a;
        a.phase = Phase::error;
        a.errorText = message;
        return a;
    }

    bool isBusy() const
    {
        return phase == Phase::thinking || phase == Phase::acting || phase == Phase::waiting;
    }
    bool operator==(const ChatAgentActivity&) const = default;

    Phase phaseValue() const { return phase; }
    QString phaseName() const
    {
        static const char* names[] = {"idle", "thinking", "acting", "waiting", "done", "error"};
        return QString::fromLatin1(names[int(phase)]);
    }
    QString errorMessage() const { return errorText; }
    QVariant actionLabelValue() const { return actionLabel ? QVariant(*actionLabel) : QVariant(); }
    QVariant stepValue() const { return step ? QVariant(*step) : QVariant(); }
    QVariant ofValue() const { return of ? QVariant(*of) : QVariant(); }
    QVariant startedAtValue() const { return startedAt ? QVariant(*startedAt) : QVariant(); }
};

struct ChatRunSummary
{
    Q_GADGET
    Q_PROPERTY(qint64 actions MEMBER actions)
    Q_PROPERTY(qint64 seconds MEMBER seconds)
    Q_PROPERTY(bool failed MEMBER failed)

public:
    qint64 actions = 0;
    qint64 seconds = 0;
    bool failed = false;
    bool operator==(const ChatRunSummary&) const = default;
};

struct ChatPendingApproval
{
    Q_GADGET
    Q_PROPERTY(QString requestId MEMBER requestId)
    Q_PROPERTY(QString toolUseId MEMBER toolUseId)
    Q_PROPERTY(QString toolName MEMBER toolName)
    Q_PROPERTY(QString summary MEMBER summary)
    // What the user approves, from the tool's input: the short tool name on the first line, then
    // every field of the call, those the tool acts on first. Whole up to 100,000 characters; beyond,
    // the beginning, the end and every line that made the call ask, with what was left out said
    // between them. Filler folds (blank or repeated lines, long runs of white space), invisible
    // characters show as marks. Plain text.
    Q_PROPERTY(QString detail READ detailText)
    // Why the call asks, one line each, shown before anything else: every matched keyword with its
    // line number and the text around it, or the rule's reason in words. Plain text, marks applied.
    Q_PROPERTY(QStringList reasons MEMBER reasons)
    // For each reason, how many more lines of its shape ask ("e mais 398 parecidas", also at the
    // reason's end), or empty: the banner keeps it whole when the reason is cut.
    Q_PROPERTY(QStringList reasonCounts MEMBER reasonCounts)
    // When the reasons could not name every shape of line that asks: "401 linhas pedem confirmação,
    // 401 diferentes" (the box then lists every such line first); else empty.
    Q_PROPERTY(QString count MEMBER count)
    // How many lines of the value ask ("11 linhas pedem confirmação"), or empty when none does.
    Q_PROPERTY(QString asking MEMBER asking)
    // How big the call's value is ("502 linhas · 1.021 caracteres"), for when the box cannot show it
    // all at once.
    Q_PROPERTY(QString size MEMBER size)
    // The request's own identity, new for every request (views key their transitions on it).
    Q_PROPERTY(QString approvalId READ approvalId)

public:
    QUuid id = QUuid::createUuid();
    QString requestId;
    QString toolUseId;
    QString toolName;
    QString summary;
    QString detail;
    QStringList reasons;
    QStringList reasonCounts;
    QString count;
    QString asking;
    QString size;

    ChatPendingApproval() = default;
    ChatPendingApproval(QString requestId, QString toolUseId, QString toolName, QString summary,
                        QString detail = QString())
        : requestId(std::move(requestId)), toolUseId(std::move(toolUseId)), toolName(std::move(toolName)),
          summary(std::move(summary)), detail(std::move(detail))
    {
    }
    QString approvalId() const { return id.toString(QUuid::WithoutBraces); }
    QString detailText() const { return detail; }
};

// The value types of the conversation; ChatViewModel inherits them so that they read as
// ChatViewModel::Message, ChatViewModel::StageStep and so on.
struct ChatTypes
{
    using AgentActivity = ChatAgentActivity;

    using RunSummary = ChatRunSummary;

    struct Message
    {
        enum class Role { user, assistant, system, tool };

        QUuid id = QUuid::createUuid();
        Role role = Role::user;
        QString text;
        std::optional<QString> toolName;
        std::optional<QString> imageBase64;
        // What the views lay out of the text: its beginning, and how much is left out.
        LongText::Head shown;

        Message(Role role, QString text, std::optional<QString> toolName = std::nullopt,
                std::optional<QString> imageBase64 = std::nullopt)
            : role(role), text(std::move(text)), toolName(std::move(toolName)),
              imageBase64(std::move(imageBase64)), shown(LongText::message(this->text))
        {
        }
        void append(const QString& more)
        {
            text += more;
            LongText::grow(shown, text, more);
        }
        bool operator==(const Message&) const = default;
    };

    using PendingApproval = ChatPendingApproval;

    struct ConsoleLine
    {
        enum class Kind { cmd, out, err };

        QUuid id = QUuid::createUuid();
        Kind kind;
        QString text;
        bool running = false;
        bool failed = false;
        std::optional<QDateTime> startedAt;

        ConsoleLine(Kind kind, QString text, bool running = false, bool failed = false,
                    std::optional<QDateTime> startedAt = std::nullopt)
            : kind(kind), text(std::move(text)), running(running), failed(failed),
              startedAt(std::move(startedAt))
        {
        }
    };

    struct SearchResult
    {
        QUuid id = QUuid::createUuid();
        QString title;
        QString url;
        QString snippet;

        SearchResult(QString title, QString url, QString snippet)
            : title(std::move(title)), url(std::move(url)), snippet(std::move(snippet))
        {
        }
    };

    struct PlanItem
    {
        enum class Status { pending, active, done };

        QString text;
        Status status = Status::pending;
        bool operator==(const PlanItem&) const = default;
    };

    struct StageStep
    {
        enum class Kind { shell, powershell, webSearch, appOp, fileOp, finder, sheet, fileCreated, generic };
        enum class Status { running, ok, error };

        QUuid id = QUuid::createUuid();
        Kind kind;
        QString title;
        std::optional<QString> command;
        std::optional<QString> app;
        QString output;
        Status status = Status::running;
        QDateTime startedAt;
        std::optional<Artifact> artifact;
        std::optional<QList<SearchResult>> searchResults;
        std::optional<AppSkin> skin;
        std::optional<AppSkins::SkinCard> skinCard;

        StageStep(Kind kind, QString title, QDateTime startedAt,
                  std::optional<QString> command = std::nullopt, std::optional<QString> app = std::nullopt)
            : kind(kind), title(std::move(title)), command(std::move(command)), app(std::move(app)),
              startedAt(std::move(startedAt))
        {
        }
    };
};

Q_DECLARE_METATYPE(ChatAgentActivity)
Q_DECLARE_METATYPE(ChatRunSummary)
Q_DECLARE_METATYPE(ChatPendingApproval)
