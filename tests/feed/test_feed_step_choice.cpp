// Which view draws a stage step, and the bounds of its frame.

#include "StepCardChoice.h"

#include <QTest>

using Choice = StepCardChoice::Choice;
// Makes Choice known to Qt's meta types so that it can be a test column. The macro has to stand at
// global scope, hence its place before the unnamed namespace.
Q_DECLARE_METATYPE(Choice)

namespace {

// Expected value for a framed view, with its own width and height bounds. The values follow the
// order of the fields in Choice: card, maxWidth, minHeight, maxHeight, framed.
Choice window(const char* card, int maxWidth, int minHeight, int maxHeight)
{
    return {QString::fromLatin1(card), maxWidth, minHeight, maxHeight, true};
}

// Expected value for a plain card: no frame, a width of 640 and both heights zero, whatever the
// card's name.
Choice card(const char* name)
{
    return {QString::fromLatin1(name), 640, 0, 0, false};
}

} // namespace

// Feeds combinations of skin, kind and artifact to StepCardChoice and compares the result with a
// full expected Choice. The order of precedence is a usable skin card, then the kind with its
// artifact, then the generic card.
class TestFeedStepChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data()
    {
        QTest::addColumn<bool>("hasSkin");
        QTest::addColumn<QString>("skinCard");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("artifact");
        QTest::addColumn<Choice>("expected");

        // A skin with its card decides alone, whatever kind and artifact say.
        QTest::newRow("browser over shell") << true << "browser" << "shell" << "" << window("browser", 640, 240, 360);
        // The artifact fits the finder kind, which would give a finder window by itself, yet the
        // skin's card wins.
        QTest::newRow("browser over listing")
            << true << "browser" << "finder" << "directory" << window("browser", 640, 240, 360);
        QTest::newRow("code editor") << true << "codeEditor" << "fileOp" << "" << window("codeEditor", 640, 240, 360);
        // The same upper bounds as the other two skin cards, but a lower minimum height: 200
        // instead of 240.
        QTest::newRow("generic app") << true << "genericApp" << "appOp" << "" << window("genericApp", 640, 200, 360);
        // Half a skin falls back to the kind.
        QTest::newRow("skin without card") << true << "" << "appOp" << "" << card("appOp");
        // The card name counts only when hasSkin is true, so "browser" is ignored and the shell
        // kind gives the terminal.
        QTest::newRow("card without skin") << false << "browser" << "shell" << "" << card("terminal");
        // An unknown card name does not lead to the generic card at once; the kind is still asked,
        // and webSearch has a card of its own.
        QTest::newRow("unknown skin card") << true << "teapot" << "webSearch" << "" << card("webSearch");

        QTest::newRow("shell") << false << "" << "shell" << "" << card("terminal");
        // Both shell kinds share the terminal card.
        QTest::newRow("powershell") << false << "" << "powershell" << "" << card("terminal");
        // Only listing, table and created-file kinds consult the artifact.
        QTest::newRow("shell with a listing") << false << "" << "shell" << "directory" << card("terminal");
        QTest::newRow("web search") << false << "" << "webSearch" << "" << card("webSearch");
        QTest::newRow("app operation") << false << "" << "appOp" << "" << card("appOp");
        QTest::newRow("file operation") << false << "" << "fileOp" << "" << card("generic");
        // A table does not help a kind that has no view for it: fileOp stays generic with or
        // without an artifact.
        QTest::newRow("file operation with a table") << false << "" << "fileOp" << "sheet" << card("generic");
        QTest::newRow("generic") << false << "" << "generic" << "" << card("generic");
        // A kind that is not known still gets a card, so a step is never left without a view.
        QTest::newRow("unknown kind") << false << "" << "hologram" << "" << card("generic");

        QTest::newRow("finder") << false << "" << "finder" << "directory" << window("finder", 640, 220, 360);
        // Each artifact view has its own bounds: the sheet is the widest at 680, and the created
        // file is the narrowest at 460, with no minimum height and at most 300.
        QTest::newRow("sheet") << false << "" << "sheet" << "sheet" << window("sheet", 680, 220, 360);
        QTest::newRow("file created") << false << "" << "fileCreated" << "fileCreated"
                                      << window("fileCreated", 460, 0, 300);
        // The matching artifact is missing or of another case.
        QTest::newRow("finder without artifact") << false << "" << "finder" << "" << card("generic");
        QTest::newRow("finder with a table") << false << "" << "finder" << "sheet" << card("generic");
        QTest::newRow("sheet with none") << false << "" << "sheet" << "none" << card("generic");
        // A listing suits the finder but not the sheet. The artifact has to match this very kind;
        // having some artifact is not enough.
        QTest::newRow("sheet with a listing") << false << "" << "sheet" << "directory" << card("generic");
        QTest::newRow("file created without artifact") << false << "" << "fileCreated" << "" << card("generic");
        QTest::newRow("file created with a table") << false << "" << "fileCreated" << "sheet" << card("generic");
    }

    void choose()
    {
        QFETCH(bool, hasSkin);
        QFETCH(QString, skinCard);
        QFETCH(QString, kind);
        QFETCH(QString, artifact);
        QFETCH(Choice, expected);
        const Choice got = StepCardChoice::choose(hasSkin, skinCard, kind, artifact);
        // Comparing field by field makes a failure name the value that differs, and Choice needs
        // no comparison operator for it.
        QCOMPARE(got.card, expected.card);
        QCOMPARE(got.maxWidth, expected.maxWidth);
        QCOMPARE(got.minHeight, expected.minHeight);
        QCOMPARE(got.maxHeight, expected.maxHeight);
        QCOMPARE(got.framed, expected.framed);
    }

    // Views read the same choice as a map.
    void mapForViews()
    {
        // of() takes the same four arguments as choose(). The keys are looked up by name, so
        // renaming one would give a view an empty value and no error; this test guards the names.
        const QVariantMap m = StepCardChoice::of(false, QString(), QStringLiteral("fileCreated"),
                                                 QStringLiteral("fileCreated"));
        QCOMPARE(m.value("card").toString(), QStringLiteral("fileCreated"));
        QCOMPARE(m.value("maxWidth").toInt(), 460);
        QCOMPARE(m.value("minHeight").toInt(), 0);
        QCOMPARE(m.value("maxHeight").toInt(), 300);
        QCOMPARE(m.value("framed").toBool(), true);
    }
};

// The choice is plain data, so the tests run without a display.
QTEST_GUILESS_MAIN(TestFeedStepChoice)
#include "test_feed_step_choice.moc"
