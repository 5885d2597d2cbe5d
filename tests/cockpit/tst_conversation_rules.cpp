/*
 * Checks the pure functions behind the conversation column, each through a table of inputs and
 * expected results: which row closes the column, whether a message looks live, the labels, whether
 * the input can be sent and what dictation puts into it. The functions get all they need as
 * arguments, so the rows share no state and need no setup. Expected texts are compared whole,
 * punctuation and blanks included.
 */
#include "ConversationRules.h"

#include <QTest>

using namespace ConversationRules;

// The conversation column's derivations: what the views bind to.
class TestConversationRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Busy decides first: while busy, the row is "working" unless text is streaming, and a summary
    // is ignored. When idle, only the summary counts.
    void trailingRow_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("streamingText");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<int>("row");
        // Every state of the column, with a summary left over from a former turn where it matters.
        QTest::newRow("empty, idle, no summary") << false << false << false << int(TrailingRow::none);
        QTest::newRow("busy, nothing streaming") << true << false << false << int(TrailingRow::working);
        // A summary from an earlier turn must not show while a new one runs.
        QTest::newRow("busy, nothing streaming, old summary") << true << false << true << int(TrailingRow::working);
        QTest::newRow("busy, streamed text") << true << true << false << int(TrailingRow::none);
        QTest::newRow("busy, streamed text, old summary") << true << true << true << int(TrailingRow::none);
        QTest::newRow("idle with summary") << false << false << true << int(TrailingRow::summary);
        // The stream may still be named after the turn has ended; that must not hold back the
        // summary.
        QTest::newRow("idle with summary, stream still named") << false << true << true << int(TrailingRow::summary);
        QTest::newRow("idle, no summary, stream still named") << false << true << false << int(TrailingRow::none);
    }
    void trailingRow()
    {
        QFETCH(bool, busy);
        QFETCH(bool, streamingText);
        QFETCH(bool, summary);
        QFETCH(int, row);
        // Enum values travel as int, so the column needs no type of its own. The qualified name is
        // required, because this slot has the same name and would hide the function.
        QCOMPARE(int(ConversationRules::trailingRow(busy, streamingText, summary)), row);
    }

    void streamingLook_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("streamingId");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("streaming");
        QTest::newRow("streamed into, busy") << "a" << "a" << true << true;
        // A matching id is not enough: once the turn ends, the message takes its finished look.
        QTest::newRow("streamed into, turn ended") << "a" << "a" << false << false;
        QTest::newRow("another message") << "b" << "a" << true << false;
        QTest::newRow("no stream") << "a" << "" << true << false;
        // Two empty ids are equal, yet they name no message, so equality alone must not count as
        // streaming.
        QTest::newRow("no id, no stream") << "" << "" << true << false;
    }
    void streamingLook()
    {
        QFETCH(QString, id);
        QFETCH(QString, streamingId);
        QFETCH(bool, busy);
        QFETCH(bool, streaming);
        QCOMPARE(isStreaming(id, streamingId, busy), streaming);
    }

    void actingLabel_data()
    {
        // Optional, so that a missing label and an empty one can be told apart in the input; both
        // must give the plain text.
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << std::optional<QString>() << "Trabalhando…";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "Trabalhando…";
        // A label is joined to the plain word with a spaced dash, which replaces the ellipsis.
        QTest::newRow("label") << std::optional<QString>(QStringLiteral("Rodando ls -la"))
                               << "Trabalhando — Rodando ls -la";
        // Nothing is trimmed: blanks count as a label.
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("  ")) << "Trabalhando —   ";
    }
    void actingLabel()
    {
        QFETCH(std::optional<QString>, label);
        QFETCH(QString, text);
        QCOMPARE(ConversationRules::actingLabel(label), text);
    }

    void runSummary_data()
    {
        // The column type must match exactly, so every number in the rows is wrapped in qint64; a
        // bare literal would be an int and stop the test.
        QTest::addColumn<qint64>("actions");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text");
        // Exactly 1 takes the singular "ação"; the seconds are appended with no space before the
        // "s".
        QTest::newRow("one action") << qint64(1) << qint64(42) << false << "Concluída · 1 ação · 42s";
        QTest::newRow("failed") << qint64(3) << qint64(7) << true << "Falhou · 3 ações · 7s";
        // Zero takes the plural, like every count here other than 1.
        QTest::newRow("none") << qint64(0) << qint64(0) << false << "Concluída · 0 ações · 0s";
        QTest::newRow("two") << qint64(2) << qint64(5) << false << "Concluída · 2 ações · 5s";
        // The outcome and the plural are chosen independently: a failed run with one action still
        // reads "1 ação".
        QTest::newRow("failed with one") << qint64(1) << qint64(3) << true << "Falhou · 1 ação · 3s";
        // No minutes, no grouping.
        QTest::newRow("long") << qint64(754) << qint64(754) << false << "Concluída · 754 ações · 754s";
        QTest::newRow("longer") << qint64(1234) << qint64(1234) << false << "Concluída · 1234 ações · 1234s";
    }
    void runSummary()
    {
        QFETCH(qint64, actions);
        QFETCH(qint64, seconds);
        QFETCH(bool, failed);
        QFETCH(QString, text);
        QCOMPARE(runSummaryText(actions, seconds, failed), text);
    }

    void canSend_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        // Tabs, carriage returns and line feeds count as blank, not just spaces.
        QTest::newRow("spaces and line breaks") << " \n\t \r\n " << false;
        QTest::newRow("word") << "oi" << true;
        // Blanks around a word do not matter; one visible character is enough.
        QTest::newRow("word in blanks") << "\n  oi \n" << true;
    }
    void canSend()
    {
        QFETCH(QString, input);
        QFETCH(bool, enabled);
        QCOMPARE(ConversationRules::canSend(input), enabled);
    }

    void dictation_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("transcript");
        // No value means the composer is left as it is, which differs from setting it to an empty
        // text.
        QTest::addColumn<std::optional<QString>>("input");
        QTest::newRow("typed word, two dictated") << true << "Abra" << "o terminal" << std::optional<QString>("Abra o terminal");
        // With nothing typed before, no separating space is put in front of the transcript.
        QTest::newRow("empty composer") << true << "" << "o terminal" << std::optional<QString>("o terminal");
        // Before anything is heard there is nothing to insert, so the typed text stays untouched.
        QTest::newRow("empty transcript") << true << "Abra" << "" << std::optional<QString>();
        // A transcript that arrives once recording is over must not overwrite the input.
        QTest::newRow("after stop") << false << "Abra" << "o terminal" << std::optional<QString>();
        // The base is kept as it was, blanks included; only one space is put between.
        QTest::newRow("base with blank") << true << "Abra " << "já" << std::optional<QString>("Abra  já");
    }
    void dictation()
    {
        QFETCH(bool, recording);
        QFETCH(QString, base);
        QFETCH(QString, transcript);
        QFETCH(std::optional<QString>, input);
        // Compares the optionals themselves, so an empty text in place of no value fails.
        QCOMPARE(dictatedInput(recording, base, transcript), input);
    }
};

// Only a core application is created, so this test needs no display.
QTEST_GUILESS_MAIN(TestConversationRules)
#include "tst_conversation_rules.moc"
