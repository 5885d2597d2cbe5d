/*
 * Checks, without starting a process, how the engine's output is handled and what the system
 * prompt contains. Byte chunks go through NDJSONAssembler, which keeps an unfinished line for the
 * next call, so chunks must be fed in order to the same instance. Parsed events are condensed by
 * CliRunner::summarize(), while DataBox holds a bounded tail of raw bytes. The larger tables sit
 * in the _data methods, whose rows the test of the same name fetches one at a time.
 */
#include "CliRunner.h"
#include "DataBox.h"
#include "NDJSONAssembler.h"
#include "SystemPrompt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestLineProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void assembler_data();
    void assembler();
    void assemblerKeepsTailForNextChunk();
    void assemblerHandsOutLongLinesUnparsed();
    void summarize_data();
    void summarize();
    void stderrTailIsBoundedAndLenient();
    void systemPromptOutline();
};

// An event whose type is missing or not a string adds an empty entry, so the result is as long as
// the list of events.
static QStringList typesOf(const QList<QJsonObject>& events)
{
    QStringList types;
    for (const QJsonObject& e : events)
        types << e.value(QLatin1String("type")).toString();
    return types;
}

void TestLineProtocol::assembler_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    // Holds one inner list for each chunk, with the types that this one feed() must return. An
    // empty inner list means the chunk completed no line.
    QTest::addColumn<QList<QStringList>>("perChunk");

    QTest::newRow("two objects around an empty line")
        << QList<QByteArray>{"{\"type\":\"a\"}\n\n{\"type\":\"b\"}\n"} << QList<QStringList>{{"a", "b"}};
    QTest::newRow("one line over three chunks")
        << QList<QByteArray>{"{\"ty", "pe\":\"a", "\"}\n"} << QList<QStringList>{{}, {}, {"a"}};
    // The carriage return needs no special care before parsing, because JSON counts it as white
    // space.
    QTest::newRow("CRLF line ending")
        << QList<QByteArray>{"{\"type\":\"a\"}\r\n"} << QList<QStringList>{{"a"}};
    // Seven lines go in and one event comes out. A line that is rejected must not stop the lines
    // after it.
    QTest::newRow("non-objects and broken JSON dropped")
        << QList<QByteArray>{"[1,2]\n\"s\"\n42\ntrue\nnull\n{broken\n{\"type\":\"ok\"}\n"}
        << QList<QStringList>{{"ok"}};
    // The second object is complete JSON, but it is held back until its line feed arrives.
    QTest::newRow("no final line feed")
        << QList<QByteArray>{"{\"type\":\"a\"}\n{\"type\":\"b\"}"} << QList<QStringList>{{"a"}};
    QTest::newRow("many lines in one chunk, split line after")
        << QList<QByteArray>{"{\"type\":\"a\"}\n{\"type\":\"b\"}\n{\"type\"", ":\"c\"}\n"}
        << QList<QStringList>{{"a", "b"}, {"c"}};
    QTest::newRow("only line feeds") << QList<QByteArray>{"\n\n\r\n"} << QList<QStringList>{{}};
    // The first chunk ends with C3 and the second starts with A7, which together make "ç".
    // Decoding chunk by chunk would spoil the character, so bytes must be joined into a line
    // first.
    QTest::newRow("UTF-8 split inside a character")
        << QList<QByteArray>{"{\"type\":\"a\xC3", "\xA7\xC3\xA3o\"}\n"} << QList<QStringList>{{}, {"ação"}};
}

void TestLineProtocol::assembler()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QStringList>, perChunk);
    // One assembler serves all chunks of a row, since the carried-over tail is what the split rows
    // test.
    NDJSONAssembler assembler;
    for (int i = 0; i < chunks.size(); ++i)
        QCOMPARE(typesOf(assembler.feed(chunks.at(i))), perChunk.at(i));
}

void TestLineProtocol::assemblerKeepsTailForNextChunk()
{
    NDJSONAssembler assembler;
    QCOMPARE(assembler.feed("{\"type\":\"a\"}\n{\"type\":").size(), 1);
    // The tail {"type": is eight bytes long; the finished line before it no longer counts.
    QCOMPARE(assembler.pendingBytes(), qsizetype(8));
    QCOMPARE(typesOf(assembler.feed("\"b\"}\n")), QStringList{"b"});
    QCOMPARE(assembler.pendingBytes(), qsizetype(0));
}

void TestLineProtocol::assemblerHandsOutLongLinesUnparsed()
{
    // Lines of 16 bytes or more come back as their bytes, in their place among the others, whether
    // they start a chunk or not and however the chunks cut them.
    const QByteArray longA = "{\"type\":\"longA\"}";
    const QByteArray longB = "{\"type\":\"longB\",\"x\":1}";
    // Six lines are finished, yet five results are expected: {} counts as an event without a type,
    // while the broken {"t is dropped. The closing "tail" has no line feed and stays pending as
    // four bytes.
    const QByteArray stream =
        "{}\n" + longA + "\n" + longB + "\r\n{\"type\":\"c\"}\n{\"t\n" + longA + "\ntail";
    // Tries each cut that leaves both chunks non-empty, including those inside a long line and
    // between the carriage return and the line feed.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        NDJSONAssembler assembler;
        QStringList seen;
        for (const QByteArrayView chunk :
             {QByteArrayView(stream).first(cut), QByteArrayView(stream).sliced(cut)}) {
            for (const NDJSONAssembler::Line& line : assembler.take(chunk, 16)) {
                // An empty unparsed field marks a line that was parsed into event. The "raw:"
                // prefix keeps the two kinds apart in the list.
                if (line.unparsed.isEmpty())
                    seen << line.event.value(QLatin1String("type")).toString();
                else
                    seen << QStringLiteral("raw:") + QString::fromUtf8(line.unparsed);
            }
        }
        // Unparsed lines lose their line feed and nothing else, so the carriage return of the
        // second long line is still there.
        const QStringList expected{"", "raw:" + QString::fromUtf8(longA),
                                   "raw:" + QString::fromUtf8(longB) + "\r", "c",
                                   "raw:" + QString::fromUtf8(longA)};
        QCOMPARE(seen, expected);
        QCOMPARE(assembler.pendingBytes(), qsizetype(4));
    }
    // parse() takes one whole line, such as those handed out unparsed, and yields nothing for JSON
    // that is cut off or is not an object.
    QCOMPARE(NDJSONAssembler::parse(longB)->value(QLatin1String("x")).toInt(), 1);
    QVERIFY(!NDJSONAssembler::parse("{\"type\":"));
    QVERIFY(!NDJSONAssembler::parse("[1,2]"));
}

// Text that does not parse silently becomes an empty object, so a typing error in a row below
// shows up as the summary "?".
static QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

void TestLineProtocol::summarize_data()
{
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<QString>("summary");

    const QString text200 = QString(200, QLatin1Char('x'));
    const QJsonObject longText{
        {"type", "assistant"},
        {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text200}}}}}}};

    QTest::newRow("no type") << json("{}") << "?";
    QTest::newRow("numeric type") << json("{\"type\":3}") << "?";
    // The order inside the content does not matter: text comes first, then the tool names joined
    // by commas. Quotes and line feeds in the text are passed on unescaped.
    QTest::newRow("text and two tools")
        << json("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"name\":\"a\"},"
                "{\"type\":\"text\",\"text\":\"oi "
                "\\\"você\\\"\\nlinha\"},{\"type\":\"tool_use\",\"name\":\"b\"}]}}")
        << QString::fromUtf8("assistant · txt=\"oi \"você\"\nlinha\" · tool_use=a,b");
    QTest::newRow("tool only")
        << json("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\","
                "\"name\":\"mcp__qx-vusk__vusk_apps\"}]}}")
        << QString::fromUtf8("assistant · tool_use=mcp__qx-vusk__vusk_apps");
    QTest::newRow("empty content") << json("{\"type\":\"assistant\",\"message\":{\"content\":[]}}")
                                   << "assistant";
    // One element that is not an object discards the whole content, including the valid text "a"
    // in front of it.
    QTest::newRow("string element in content") << json("{\"type\":\"assistant\",\"message\":{\"content\":[{"
                                                       "\"type\":\"text\",\"text\":\"a\"},\"x\"]}}")
                                               << "assistant";
    QTest::newRow("message not an object")
        << json("{\"type\":\"assistant\",\"message\":\"x\"}") << "assistant";
    // A text element without text and a tool_use without a name add nothing, so no tool_use part
    // appears at all.
    QTest::newRow("two texts joined")
        << json("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"ab\"},"
                "{\"type\":\"text\",\"text\":\"cd\"},{\"type\":\"text\"},{\"type\":\"tool_use\"}]}}")
        << QString::fromUtf8("assistant · txt=\"abcd\"");
    // Of the 200 characters 140 remain, followed by the closing quote with no mark of the cut.
    QTest::newRow("text cut at 140") << longText
                                     << QString::fromUtf8("assistant · txt=\"") +
                                            QString(140, QLatin1Char('x')) + "\"";
    QTest::newRow("control_request")
        << json("{\"type\":\"control_request\",\"request\":{\"tool_name\":\"Bash\"}}")
        << "control_request tool=Bash";
    QTest::newRow("control_request without tool")
        << json("{\"type\":\"control_request\",\"request\":{}}") << "control_request tool=?";
    QTest::newRow("control_request without request")
        << json("{\"type\":\"control_request\"}") << "control_request tool=?";
    QTest::newRow("result with fields")
        << json("{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":true}")
        << "result success isError=true";
    // The two spaces are intended: a missing subtype leaves an empty string between its
    // separators. The bare system row ends in a space for the same reason.
    QTest::newRow("result bare") << json("{\"type\":\"result\"}") << "result  isError=false";
    // Only a JSON boolean counts, so the number 1 reads as false.
    QTest::newRow("result is_error not bool")
        << json("{\"type\":\"result\",\"is_error\":1}") << "result  isError=false";
    QTest::newRow("system init") << json("{\"type\":\"system\",\"subtype\":\"init\"}") << "system init";
    QTest::newRow("system bare") << json("{\"type\":\"system\"}") << "system ";
    QTest::newRow("other type") << json("{\"type\":\"control_response\"}") << "control_response";
    QTest::newRow("stream_event") << json("{\"type\":\"stream_event\",\"event\":{}}") << "stream_event";
}

void TestLineProtocol::summarize()
{
    QFETCH(QJsonObject, event);
    QFETCH(QString, summary);
    QCOMPARE(CliRunner::summarize(event), summary);
}

void TestLineProtocol::stderrTailIsBoundedAndLenient()
{
    DataBox box(16);
    box.append("ok\xff\n");
    // The byte FF is not valid UTF-8 and reads back as the replacement character U+FFFD, while the
    // text around it survives.
    QCOMPARE(box.snapshotString(), QString::fromUtf8("ok\xEF\xBF\xBD\n"));
    box.append("later text");
    QVERIFY(box.snapshotString().endsWith(QLatin1String("later text")));
    // The cut never leaves half a character at the front.
    box.append("ççççççççx");
    QCOMPARE(box.snapshotString(), QString::fromUtf8("çççççççx"));
}

void TestLineProtocol::systemPromptOutline()
{
    const QString text = SystemPrompt::text();
    QCOMPARE(CliRunner::systemPrompt(), text);
    // Blank lines are the only separators, so a blank line added inside a section would count as a
    // new paragraph and fail the size check below.
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
    QVERIFY(paragraphs.first().startsWith(QStringLiteral("Você é Vandrelis")));
    QVERIFY(paragraphs.first().contains(QStringLiteral("pt-BR")));
    QVERIFY(paragraphs.last().startsWith(QStringLiteral("Ações irreversíveis")));
    const QStringList headings{"QUEM VOCÊ É",
                               "MOSTRAR/ABRIR fotos e arquivos",
                               "HONESTIDADE ABSOLUTA",
                               "VERIFICAR ANTES DE DECLARAR SUCESSO",
                               "NÃO REPITA IRREVERSÍVEL ÀS CEGAS",
                               "REGRA DE OURO",
                               "ESCOLHA DO APP",
                               "IMPORTANTE",
                               "CONCLUIR O QUE FALTA",
                               "WEB",
                               "VER E CLICAR A TELA",
                               "PLANO ANTES DE AGIR",
                               "AGENDA",
                               "CONTATOS",
                               "CALENDÁRIO"};
    // The two extra paragraphs are the introduction and the closing one, so 15 headings make 17
    // paragraphs.
    QCOMPARE(paragraphs.size(), headings.size() + 2);
    // The offset of one skips the introduction: heading 0 must open paragraph 1, and so on, which
    // fixes the order of the sections too.
    for (int i = 0; i < headings.size(); ++i)
        QVERIFY2(paragraphs.at(i + 1).startsWith(headings.at(i)), qPrintable(headings.at(i)));
    // The bridge's tools are named without the prefix the engine adds.
    QVERIFY(!text.contains(QStringLiteral("mcp__")));
    // The backquotes belong to the search, so a name that appears without them does not count.
    for (const char* tool : {"`vusk_apps`", "`vusk_applescript`", "`vusk_operate`", "`vusk_schedule`",
                             "`vusk_contacts`", "`vusk_calendar`", "`computer`", "`TodoWrite`"})
        QVERIFY2(text.contains(QLatin1String(tool)), tool);
}

QTEST_GUILESS_MAIN(TestLineProtocol)
#include "tst_line_protocol.moc"
