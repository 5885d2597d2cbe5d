// The state pill's look of each phase of the agent.

#include "PhaseLook.h"

#include <QTest>

using Leading = PhaseLook::Leading;

// Checks PhaseLook::of in two tables: the label, colours and leading mark of each phase, then the
// step text, which depends on the phase and on two optional numbers.
class TestPhaseLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void phases_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fg");
        QTest::addColumn<QString>("bg");
        // The enum travels as an int, so rows cast it here and phases() casts the result before
        // comparing.
        QTest::addColumn<int>("leading");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("symbolSize");

        // No background is an empty name, and a look without a symbol has size 0. The row for an
        // unknown phase expects exactly these values.
        QTest::newRow("idle") << "idle" << "Ociosa" << "muted" << "" << int(Leading::greyDot) << "" << 0;
        QTest::newRow("thinking") << "thinking" << "Pensando" << "orangeInk" << "orangeBg" << int(Leading::liveDot)
                                  << "" << 0;
        QTest::newRow("acting") << "acting" << "Agindo" << "orangeInk" << "orangeBg" << int(Leading::liveDot) << ""
                                << 0;
        QTest::newRow("waiting") << "waiting" << "Aguardando você" << "blue" << "blueBg" << int(Leading::symbol)
                                 << "exclamationmark.shield.fill" << 11;
        QTest::newRow("done") << "done" << "Concluída" << "ok" << "okBg" << int(Leading::symbol)
                              << "checkmark.circle.fill" << 12;
        // The label is the message itself, with outer spaces, tags and asterisks untouched, so
        // trimming or formatting it would fail here.
        QTest::newRow("error, message verbatim")
            << "error" << "  <b>falhou</b> \\n *x*  " << "red" << "redBg" << int(Leading::symbol)
            << "exclamationmark.triangle.fill" << 11;
        QTest::newRow("unknown name looks idle") << "sleeping" << "Ociosa" << "muted" << "" << int(Leading::greyDot)
                                                 << "" << 0;
    }

    void phases()
    {
        QFETCH(QString, phase);
        QFETCH(QString, label);
        QFETCH(QString, fg);
        QFETCH(QString, bg);
        QFETCH(int, leading);
        QFETCH(QString, symbol);
        QFETCH(int, symbolSize);
        // The message is read only in the error phase.
        const QString message = phase == QLatin1String("error") ? label : QStringLiteral("ignorada");
        // Passes 2 and 5 in every phase, so an empty step text outside "acting" is due to the
        // phase and not to missing numbers.
        const PhaseLook look = PhaseLook::of(phase, message, 2, 5);
        QCOMPARE(look.label, label);
        QCOMPARE(look.fg, fg);
        QCOMPARE(look.bg, bg);
        QCOMPARE(int(look.leading), leading);
        QCOMPARE(look.symbol, symbol);
        QCOMPARE(look.symbolSize, symbolSize);
        QCOMPARE(look.stepText.isEmpty(), phase != QLatin1String("acting"));
    }

    // Both numbers must be present: "acting" with only one of them gives an empty text, not a
    // partial one.
    void stepTextOnlyWhenActingWithBothNumbers_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("step"); // -1: absent
        QTest::addColumn<int>("of");
        QTest::addColumn<QString>("text");
        QTest::newRow("acting 2 of 5") << "acting" << 2 << 5 << "· passo 2 de 5";
        QTest::newRow("acting 12 of 130") << "acting" << 12 << 130 << "· passo 12 de 130";
        QTest::newRow("no step") << "acting" << -1 << 5 << "";
        QTest::newRow("no count") << "acting" << 2 << -1 << "";
        QTest::newRow("thinking with numbers") << "thinking" << 2 << 5 << "";
        QTest::newRow("waiting with numbers") << "waiting" << 2 << 5 << "";
    }

    void stepTextOnlyWhenActingWithBothNumbers()
    {
        QFETCH(QString, phase);
        QFETCH(int, step);
        QFETCH(int, of);
        QFETCH(QString, text);
        // Turns the table's negative numbers into an absent value; 0 would still be passed as a
        // real number.
        auto opt = [](int n) { return n < 0 ? std::nullopt : std::optional<qint64>(n); };
        QCOMPARE(PhaseLook::of(phase, QString(), opt(step), opt(of)).stepText, text);
    }
};

// Runs without an application object, so the code under test must not come to need one.
QTEST_APPLESS_MAIN(TestPhaseLook)
#include "tst_phase_look.moc"
