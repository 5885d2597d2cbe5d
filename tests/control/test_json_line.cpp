/*
 * Compares JSON written by hand with what Qt writes for the same values, byte for byte. It starts
 * with single strings, goes on to a whole line built with JsonLine and to the result frames of
 * ConnectionProtocol, and ends with the time text. Qt's own output is the expected value nearly
 * throughout, so the tests hold no second copy of the escaping and number rules.
 */
#include "ConnectionProtocol.h"
#include "JsonLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Qt writes only arrays and objects at the top level, so the string goes into an array and the
// brackets are cut off: ["a"] has 5 bytes, and the 3 from index 1 are the quoted string.
QByteArray qtString(const QString& s)
{
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray ours(const QString& s)
{
    QByteArray out;
    JsonLine::appendString(out, s);
    return out;
}

} // namespace

// The hand-written lines must be the bytes QJsonDocument writes for the same object.
class TestJsonLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Goes through all 65536 code units, lone surrogate halves included. The letters around the
    // unit keep a half from being paired and show that writing goes on correctly after it.
    void everyCodeUnitEscapesAsQtDoes()
    {
        for (int u = 0; u <= 0xffff; ++u) {
            const QString s = u"a"_s + QChar(char16_t(u)) + u"z"_s;
            if (ours(s) != qtString(s))
                QFAIL(qPrintable(u"U+%1: %2 vs %3"_s.arg(u, 4, 16, QChar(u'0'))
                                     .arg(QString::fromUtf8(ours(s)), QString::fromUtf8(qtString(s)))));
        }
    }

    void strings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("portuguese and emoji") << u"conexão ⚠️ → ✓ 😀"_s;
        QTest::newRow("surrogate pair at the end") << u"x"_s + QChar(0xd83d) + QChar(0xde00);
        // A high half with nothing after it: the writer must not look past the end for its
        // partner.
        QTest::newRow("lone high at the end") << u"x"_s + QChar(0xd83d);
        QTest::newRow("halves reversed") << QString(QChar(0xde00)) + QChar(0xd83d);
        // The first high half stands alone, while the second forms a pair with the low one.
        QTest::newRow("two highs then low") << QString(QChar(0xd83d)) + QChar(0xd83d) + QChar(0xde00);
        QTest::newRow("escapes") << u"\"quoted\" \\ back\b\f\n\r\t\x01 /slash"_s;
    }

    void strings()
    {
        QFETCH(QString, text);
        QCOMPARE(ours(text), qtString(text));
    }

    void wholeLineMatchesQJsonDocument()
    {
        // The milliseconds are there to be dropped: the line must say 14:05:09Z.
        const QDateTime ts = QDateTime::fromString(u"2026-03-01T14:05:09.987Z"_s, Qt::ISODateWithMs);
        // The fields are added in alphabetical order because QJsonObject writes its keys sorted,
        // whatever order they are given in below.
        const QByteArray line = JsonLine()
                                    .add("method"_L1, u"apps.list"_s)
                                    .add("ms"_L1, qint64(-9000000000000000))
                                    .add("ok"_L1, false)
                                    .add("session"_L1, u"s_\"é\n"_s)
                                    .addIsoTime("ts"_L1, ts)
                                    .line();
        const QJsonObject object{{"ts", ts.toUTC().toString(Qt::ISODate)},
                                 {"method", "apps.list"},
                                 {"ok", false},
                                 {"ms", qint64(-9000000000000000)},
                                 {"session", u"s_\"é\n"_s}};
        QCOMPARE(line, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
        QCOMPARE(JsonLine().line(), QByteArray("{}\n"));
    }

    void resultFrameMatchesTheEnvelope_data()
    {
        QTest::addColumn<QByteArray>("id"); // JSON text, parsed as a request's id is
        QTest::addColumn<QJsonObject>("result");
        const QJsonObject plain{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ok ✓"}}}}};
        // The numbers sit where integer and double forms part: 9007199254740992 is 2^53, the next
        // integer has no exact double, and 1e20 is beyond a 64-bit integer. The other ids cover
        // strings with escapes and the remaining JSON types.
        for (const char* id :
             {"1", "-5", "0", "-0.0", "1.0", "1.5", "1e15", "9007199254740992", "9007199254740993",
              "-9007199254740993", "1e17", "1e20", "12345678901234567890", "\"abc\"", "\"é\\n\\u0000\"",
              "null", "true", "{\"a\":[1,2]}", "[]"})
            QTest::addRow("id %s", id) << QByteArray(id) << plain;
        QTest::newRow("nested result") << QByteArray("7")
                                       << QJsonObject{{"meta", QJsonObject{{"w", 1280}, {"scale", 0.5}}},
                                                      {"isError", true},
                                                      {"list", QJsonArray{1, "x", QJsonValue::Null}}};
        QTest::newRow("empty result") << QByteArray("8") << QJsonObject();
        // Infinity has no JSON form, so this row checks that both ways of encoding answer alike
        // when the result can't be written.
        QTest::newRow("unencodable result") << QByteArray("9") << QJsonObject{{"n", qInf()}};
    }

    void resultFrameMatchesTheEnvelope()
    {
        QFETCH(QByteArray, id);
        QFETCH(QJsonObject, result);
        // Wrapped in an array so that a bare number or string can be parsed as a document.
        const QJsonValue parsed = QJsonDocument::fromJson("[" + id + "]").array().first();
        // The left side encodes the result directly, the right side builds the response object
        // first.
        QCOMPARE(ConnectionProtocol::encodeResult(parsed, result),
                 ConnectionProtocol::encodeResponse(ConnectionProtocol::resultResponse(parsed, result)));
    }

    // The text is kept per second: a new second, another zone or a time before 1970 must not
    // get a stale one.
    void isoTimeAsQtWritesIt()
    {
        // From .001, adding 998 ms stays within second 09 and adding 999 ms reaches 10.000. The
        // time at -1 ms belongs to 23:59:59 of the day before; rounding towards zero would give it
        // the text of second 0.
        const QDateTime base = QDateTime::fromString(u"2026-03-01T14:05:09.001Z"_s, Qt::ISODateWithMs);
        const QList<QDateTime> times{base,
                                     base.addMSecs(998),
                                     base.addMSecs(999),
                                     base.addSecs(3600).toTimeZone(QTimeZone(-3 * 3600)),
                                     QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC),
                                     QDateTime::fromMSecsSinceEpoch(-1000, Qt::UTC),
                                     QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                                     QDateTime()};
        // The order of the list matters, as each call may find the text kept by the one before.
        for (const QDateTime& t : times)
            QCOMPARE(JsonLine::isoTime(t), t.toUTC().toString(Qt::ISODate).toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestJsonLine)
#include "test_json_line.moc"
