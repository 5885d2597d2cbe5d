/*
 * Checks the framing of JSON messages: a length of four bytes, lowest first, then a body of that
 * many bytes. Encoding is compared with known bytes and with values that must be refused. Decoding
 * pushes streams into a FrameParser, whole or in pieces, while a Recorder notes the messages and
 * errors that its handlers receive. The last tests look at lengths around the size limit and at
 * what stays buffered after an error.
 */
#include "FrameParser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Writes the lowest byte first: 0x01020304 becomes 04 03 02 01.
QByteArray le32(quint32 n)
{
    return QByteArray(1, char(n & 0xff)) + char((n >> 8) & 0xff) + char((n >> 16) & 0xff) + char(n >> 24);
}

// Builds a frame around any bytes, so a body can be malformed, which Framing::encode would not
// produce.
QByteArray rawFrame(const QByteArray& body)
{
    return le32(quint32(body.size())) + body;
}

// The handlers hold this object's address, so a Recorder has to stay where it was made and not be
// copied.
struct Recorder
{
    QList<QJsonValue> messages;
    QList<FramingError::Kind> errors;
    QList<quint32> tooLarge;
    QString order; // "m" for a message, "e" for an error, as they came
    // Declared last, so the lists its handlers write to exist before it and outlive it.
    FrameParser parser{Framing::kMaxFrameBytes,
                       [this](const FramingError& e) {
                           order += u'e';
                           errors.append(e.kind());
                           if (e.kind() == FramingError::Kind::FrameTooLarge)
                               tooLarge.append(e.declaredLength());
                       },
                       [this](const QJsonValue& v) {
                           order += u'm';
                           messages.append(v);
                       }};
};

} // namespace

class TestFrameParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodeEmptyObject()
    {
        // The size is given because the text holds zero bytes; without it the array would end
        // after the first byte.
        QCOMPARE(Framing::encode(QJsonObject()), QByteArray("\x02\x00\x00\x00{}", 6));
    }

    // JSON has no form for infinity or NaN, at any depth, and a frame's top level must be an
    // object or an array.
    void encodeRefusesValuesWithoutJsonForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("infinity") << QJsonValue(QJsonObject{{"n", qInf()}});
        QTest::newRow("nan nested") << QJsonValue(QJsonObject{{"a", QJsonArray{1, qQNaN()}}});
        QTest::newRow("top-level string") << QJsonValue(u"x"_s);
        QTest::newRow("top-level number") << QJsonValue(1);
    }

    void encodeRefusesValuesWithoutJsonForm()
    {
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(FramingError, Framing::encode(value));
    }

    // The parser's table: each stream, split at every byte, gives the same messages and errors.
    void decodeSplitAtEveryByte_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("leftover");

        const QByteArray a = Framing::encode(QJsonObject{{"a", 1}});
        // "é" takes two bytes in UTF-8, so one of the splits falls inside a character.
        const QByteArray b = Framing::encode(QJsonArray{1, u"é"_s});
        QTest::newRow("one frame") << a << u"m"_s << 0;
        QTest::newRow("two frames") << a + b << u"mm"_s << 0;
        // A bad body costs one error and no more: its length still tells where the next frame
        // starts, so the valid one after it arrives.
        QTest::newRow("empty body, then a frame") << le32(0) + a << u"em"_s << 0;
        QTest::newRow("malformed, then valid") << rawFrame("{\"a\":") + a << u"em"_s << 0;
        QTest::newRow("trailing garbage") << rawFrame("{} x") << u"e"_s << 0;
        QTest::newRow("bare string") << rawFrame("\"x\"") << u"e"_s << 0;
        QTest::newRow("bare number, then array") << rawFrame("12") + b << u"em"_s << 0;
        // The five bytes left are a whole length field and the first byte of the body, which is
        // neither a message nor an error yet.
        QTest::newRow("partial tail waits") << a + a.left(5) << u"m"_s << 5;
    }

    void decodeSplitAtEveryByte()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, order);
        QFETCH(int, leftover);

        Recorder whole;
        whole.parser.push(stream);
        QCOMPARE(whole.order, order);
        QCOMPARE(whole.parser.buffered(), qsizetype(leftover));

        // Cuts at 0 and at the full size are left out, since they would push the whole stream at
        // once again.
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            Recorder split;
            split.parser.push(stream.left(cut));
            split.parser.push(stream.mid(cut));
            QCOMPARE(split.messages, whole.messages);
            QCOMPARE(split.order, order);
            QCOMPARE(split.parser.buffered(), qsizetype(leftover));
        }

        Recorder bytewise;
        for (char c : stream)
            bytewise.parser.push(QByteArray(1, c));
        QCOMPARE(bytewise.messages, whole.messages);
    }

    void lengthAtTheLimitWaitsForItsBody()
    {
        Recorder r;
        r.parser.push(le32(Framing::kMaxFrameBytes) + "{");
        QVERIFY(r.errors.isEmpty());
        QVERIFY(r.messages.isEmpty());
        // The limit itself is allowed: 4 length bytes and 1 body byte wait for the rest.
        QCOMPARE(r.parser.buffered(), qsizetype(5));
    }

    void lengthAboveTheLimitDropsEverything()
    {
        Recorder r;
        const QByteArray after = Framing::encode(QJsonObject{{"a", 1}});
        // One above the limit. The valid frame pushed along with it is dropped too, as the bytes
        // after a refused length can't be told apart from its body.
        r.parser.push(le32(Framing::kMaxFrameBytes + 1) + after);
        QCOMPARE(r.tooLarge, QList<quint32>{Framing::kMaxFrameBytes + 1});
        QVERIFY(r.messages.isEmpty());
        QCOMPARE(r.parser.buffered(), qsizetype(0));
        // The next byte starts a new length field.
        r.parser.push(after);
        QCOMPARE(r.messages.size(), 1);
    }

    // A length of 4 GiB - 1 is refused before any allocation: with a limit this small the parser
    // must never try to hold the declared body.
    void hugeLengthIsRefusedWithoutAllocating()
    {
        Recorder r;
        // Three of the four length bytes decide nothing; the error comes with the fourth.
        r.parser.push(QByteArray("\xff\xff\xff", 3));
        QVERIFY(r.errors.isEmpty());
        r.parser.push(QByteArray("\xff", 1));
        QCOMPARE(r.tooLarge, QList<quint32>{0xffffffffu});
        QCOMPARE(r.parser.buffered(), qsizetype(0));
    }

    void errorsWithoutHandlerAreSilent()
    {
        int seen = 0;
        FrameParser p(16, nullptr, [&](const QJsonValue&) { ++seen; });
        // Two errors in a row, a malformed body and a length one above the limit of 16, both with
        // no handler to call.
        p.push(rawFrame("nope") + le32(17) + "x");
        QCOMPARE(seen, 0);
        QCOMPARE(p.buffered(), qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(TestFrameParser)
#include "test_frame_parser.moc"
