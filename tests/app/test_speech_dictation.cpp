// Speech dictation against a scripted transcription service on 127.0.0.1 and a microphone played
// from a recording: partial results, the final one after a pause, refusals and the start rules.
#include "RecordedInput.h"
#include "SpeechDictation.h"
#include "SttServer.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

const QString kToken = QStringLiteral("tok-123");

struct Rig
{
    SttServer server;
    RecordedInput::Counters counters;
    QPointer<RecordedInput> input;
    QByteArray pcm;
    QAudioFormat format;
    std::unique_ptr<SpeechDictation> dictation;

    explicit Rig(const std::function<void(SpeechServiceConfig&)>& adjust = {})
    {
        pcm = RecordedInput::loadWav(QStringLiteral(VUSK_TEST_SOURCE_DIR "/fixtures/ditado.wav"), &format);
        SpeechServiceConfig config;
        config.baseUrl = QUrl(server.baseUrl());
        config.token = [] { return std::optional<QString>(kToken); };
        if (adjust)
            adjust(config);
        dictation = std::make_unique<SpeechDictation>(config, [this](const SpeechServiceConfig&) {
            auto made = std::make_unique<RecordedInput>(pcm, format, &counters);
            input = made.get();
            return std::unique_ptr<DictationAudioInput>(std::move(made));
        });
    }

    bool startCapture()
    {
        dictation->toggle();
        return QTest::qWaitFor([this] { return dictation->isRecording(); });
    }
    // The number of samples of `seconds` of the recording.
    qsizetype frames(double seconds) const { return qsizetype(seconds * format.sampleRate()); }
};

// The events of a dictation in order: "T:<transcript>", "R:<0|1>", and "tick" for an event-loop
// turn posted each time the transcript changed.
struct EventLog : QObject
{
    QStringList events;
    explicit EventLog(SpeechDictation* d)
    {
        connect(d, &Dictation::transcriptChanged, this, [this, d] {
            events.append(QStringLiteral("T:") + d->transcript());
            QTimer::singleShot(0, this, [this] { events.append(QStringLiteral("tick")); });
        });
        connect(d, &Dictation::isRecordingChanged, this,
                [this, d] { events.append(QStringLiteral("R:%1").arg(d->isRecording() ? 1 : 0)); });
    }
};

} // namespace

Q_DECLARE_METATYPE(SttServer::Reply)

class TestSpeechDictation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partialResultsReplaceAndPauseGivesFinal()
    {
        Rig rig;
        QVERIFY(!rig.pcm.isEmpty());
        rig.server.script = {{200, QStringLiteral("abrir")}, {200, QStringLiteral(" abrir o")},
                             {200, QStringLiteral("abrir o navegador")}};
        EventLog log(rig.dictation.get());
        QVERIFY(rig.startCapture());

        rig.input->feed(1500);
        QTRY_COMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));
        rig.input->feed(1500);
        QTRY_COMPARE(rig.dictation->transcript(), QStringLiteral("abrir o"));
        QVERIFY(rig.dictation->isRecording());
        rig.input->feedSilence(2000);
        QTRY_VERIFY(!rig.dictation->isRecording());
        QTRY_VERIFY(log.events.endsWith(QStringLiteral("tick")));

        // Each answer replaced the text; the final text came while recording, and recording ended
        // before the event loop turned again.
        const QStringList& events = log.events;
        QCOMPARE(events.mid(events.indexOf(QStringLiteral("T:abrir o navegador"))),
                 (QStringList{"T:abrir o navegador", "R:0", "tick"}));
        QCOMPARE(events.filter(QStringLiteral("T:")),
                 (QStringList{"T:abrir", "T:abrir o", "T:abrir o navegador"}));
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("abrir o navegador"));
        QCOMPARE(rig.counters.stops, 1);
        QVERIFY(!rig.dictation->unavailable());

        QCOMPARE(rig.server.requests.size(), 3);
        for (const SttServer::Request& r : rig.server.requests) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.target, QByteArray("/v1/audio/transcriptions"));
            QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer ") + kToken.toUtf8());
            QVERIFY(r.headers.value("content-type").startsWith("multipart/form-data"));
            QCOMPARE(r.fields.value("model"), QByteArray("whisper-1"));
            QCOMPARE(r.fields.value("language"), QByteArray("pt"));
            QCOMPARE(r.partTypes.value("file"), QByteArray("audio/wav"));
            QVERIFY(r.fileName.endsWith(".wav"));
            QCOMPARE(r.wavRate(), rig.format.sampleRate());
        }
        // The audio so far each time: the recording itself, growing, the final with all of it.
        const auto& reqs = rig.server.requests;
        QCOMPARE(reqs[0].wavData().size(), rig.frames(1.5) * 2);
        QVERIFY(reqs[0].wavData() == (rig.pcm + rig.pcm).left(rig.frames(1.5) * 2)); // the recording goes round
        QCOMPARE(reqs[1].wavData().size(), rig.frames(3.0) * 2);
        QVERIFY(reqs[2].wavData().startsWith(reqs[1].wavData()));
        QVERIFY(reqs[2].wavSeconds() > 3.0 && reqs[2].wavSeconds() <= 5.0);
    }

    void oneRequestInFlightAndStaleAnswersIgnored()
    {
        Rig rig;
        rig.server.hold = true;
        rig.server.script = {{200, QStringLiteral("um")}, {200, QStringLiteral("velho")},
                             {200, QStringLiteral("um dois três")}};
        QVERIFY(rig.startCapture());

        rig.input->feed(1500);
        QTRY_COMPARE(rig.server.requests.size(), 1);
        rig.input->feed(3000);
        QCoreApplication::processEvents();
        QCOMPARE(rig.server.requests.size(), 1);

        // The answer lets the next partial go, at once, with all the audio taken meanwhile.
        rig.server.answer(0);
        QTRY_COMPARE(rig.server.requests.size(), 2);
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("um"));
        QCOMPARE(rig.server.requests[1].wavData().size(), rig.frames(4.5) * 2);

        // The pause sends the final while the partial is still out; its late answer changes nothing.
        rig.input->feedSilence(2000);
        QTRY_COMPARE(rig.server.requests.size(), 3);
        rig.server.answer(2);
        QTRY_VERIFY(!rig.dictation->isRecording());
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("um dois três"));
        rig.server.answer(1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("um dois três"));
    }

    void serviceFailuresEndCapture_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QString>("transcript");
        QTest::newRow("401") << 401 << QByteArray() << false << true << "abrir";
        QTest::newRow("403") << 403 << QByteArray() << false << true << "abrir";
        QTest::newRow("404") << 404 << QByteArray() << false << true << "abrir";
        QTest::newRow("connection refused") << 0 << QByteArray() << true << true << "";
        QTest::newRow("server error") << 500 << QByteArray() << false << false << "abrir";
        QTest::newRow("answer without text") << 200 << QByteArray("{\"error\":\"x\"}") << false << false << "abrir";
        QTest::newRow("answer not json") << 200 << QByteArray("<html>") << false << false << "abrir";
    }
    void serviceFailuresEndCapture()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, closedPort);
        QFETCH(bool, unavailable);
        QFETCH(QString, transcript);

        quint16 deadPort = 0;
        if (closedPort) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            deadPort = probe.serverPort();
        }
        Rig rig([deadPort](SpeechServiceConfig& c) {
            if (deadPort)
                c.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(deadPort));
        });
        rig.server.script = {{200, QStringLiteral("abrir")}, {status, QString(), body}};
        QSignalSpy unavailableSpy(rig.dictation.get(), &SpeechDictation::unavailableChanged);
        QVERIFY(rig.startCapture());

        if (!closedPort) {
            rig.input->feed(1500);
            QTRY_COMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));
        }
        rig.input->feed(1500);
        QTRY_VERIFY(!rig.dictation->isRecording());
        QCOMPARE(rig.dictation->unavailable(), unavailable);
        QCOMPARE(rig.dictation->available(), !unavailable);
        QCOMPARE(unavailableSpy.size(), unavailable ? 1 : 0);
        QCOMPARE(rig.dictation->transcript(), transcript);
        QCOMPARE(rig.counters.stops, 1);
    }

    // A hostile or broken service: an answer that never ends, one that trickles in forever, one
    // that announces more than any transcript. Each ends the dictation with the text so far.
    void unboundedAnswersEndCapture_data()
    {
        QTest::addColumn<SttServer::Reply>("reply");
        QTest::newRow("huge text") << SttServer::Reply{200, QString(2 << 20, QChar(u'a'))};
        QTest::newRow("endless body") << SttServer::Reply{200, QString(), QByteArray(), 256 << 10};
        QTest::newRow("trickle") << SttServer::Reply{200, QString(), QByteArray(), 1};
    }
    void unboundedAnswersEndCapture()
    {
        QFETCH(SttServer::Reply, reply);
        Rig rig([](SpeechServiceConfig& c) { c.answerTimeoutMs = 500; });
        rig.server.script = {{200, QStringLiteral("abrir")}, reply};
        QVERIFY(rig.startCapture());
        rig.input->feed(1500);
        QTRY_COMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));
        rig.input->feed(1500);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dictation->isRecording(), 20000);
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));
        QCOMPARE(rig.server.requests.size(), 2);
        QVERIFY(!rig.dictation->unavailable());
        QCOMPARE(rig.counters.stops, 1);
    }

    void refusedStartNeverRecords_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("tokenRequired");
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("micRefuses");
        QTest::addColumn<int>("micStarts");
        QTest::newRow("no service") << "" << false << true << false << 0;
        QTest::newRow("not http") << "ftp://127.0.0.1" << false << true << false << 0;
        QTest::newRow("signed out") << "@" << true << false << false << 0;
        QTest::newRow("token in clear to a remote host") << "http://stt.example.com" << true << true << false << 0;
        QTest::newRow("no microphone") << "@" << false << true << true << 1;
    }
    void refusedStartNeverRecords()
    {
        QFETCH(QString, url);
        QFETCH(bool, tokenRequired);
        QFETCH(bool, hasToken);
        QFETCH(bool, micRefuses);
        QFETCH(int, micStarts);

        Rig rig([&](SpeechServiceConfig& c) {
            if (url != QLatin1String("@"))
                c.baseUrl = QUrl(url);
            c.tokenRequired = tokenRequired;
            if (!hasToken)
                c.token = [] { return std::optional<QString>(); };
        });
        // Whatever would be sent to a remote host comes to the scripted server as a proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", rig.server.port()));
        rig.counters.refuse = micRefuses;
        QSignalSpy recordingSpy(rig.dictation.get(), &Dictation::isRecordingChanged);

        rig.dictation->toggle();
        QTRY_VERIFY(rig.dictation->unavailable());
        QCoreApplication::processEvents();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QVERIFY(!rig.dictation->available());
        QCOMPARE(recordingSpy.size(), 0);
        QCOMPARE(rig.counters.starts, micStarts);
        QCOMPARE(rig.server.requests.size(), 0);
        QCOMPARE(rig.dictation->transcript(), QString());
    }

    void unavailableStaysThroughLaterDictations()
    {
        Rig rig;
        rig.server.script = {{200, QStringLiteral("abrir")}, {200, QStringLiteral("abrir o navegador")}};
        QVERIFY(rig.startCapture());
        rig.input->feed(1500);
        QTRY_COMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));
        rig.dictation->stop();

        // A refused start clears the text first, as every start does.
        rig.counters.refuse = true;
        rig.dictation->toggle();
        QTRY_VERIFY(rig.dictation->unavailable());
        QCOMPARE(rig.dictation->transcript(), QString());

        rig.counters.refuse = false;
        QVERIFY(rig.startCapture());
        rig.input->feed(1500);
        rig.input->feedSilence(2000);
        QTRY_VERIFY(!rig.dictation->isRecording());
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("abrir o navegador"));
        QVERIFY(rig.dictation->unavailable());
    }

    void noTokenInClearToRemoteHost()
    {
        Rig rig([](SpeechServiceConfig& c) { c.baseUrl = QUrl(QStringLiteral("http://stt.example.com:8080/")); });
        rig.server.script = {{200, QStringLiteral("abrir")}};
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", rig.server.port()));
        QVERIFY(rig.startCapture());
        rig.input->feed(1500);
        QTRY_COMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(rig.server.requests.size(), 1);
        QCOMPARE(rig.server.requests[0].target, QByteArray("http://stt.example.com:8080/v1/audio/transcriptions"));
        QVERIFY(!rig.server.requests[0].headers.contains("authorization"));
        QVERIFY(!rig.server.requests[0].headers.contains("proxy-authorization"));
    }

    void oneCaptureAtATime()
    {
        Rig rig;
        rig.dictation->toggle();
        rig.dictation->toggle();
        QTRY_VERIFY(rig.dictation->isRecording());
        QCoreApplication::processEvents();
        QCOMPARE(rig.counters.made, 1);
        QCOMPARE(rig.counters.starts, 1);

        // A stop while still asking drops that start.
        Rig other;
        QSignalSpy recordingSpy(other.dictation.get(), &Dictation::isRecordingChanged);
        other.dictation->toggle();
        other.dictation->stop();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(other.counters.made, 0);
        QCOMPARE(recordingSpy.size(), 0);
        QVERIFY(!other.dictation->unavailable());
    }

    void stopIsHarmlessAndIdempotent()
    {
        Rig rig;
        QSignalSpy recordingSpy(rig.dictation.get(), &Dictation::isRecordingChanged);
        QSignalSpy transcriptSpy(rig.dictation.get(), &Dictation::transcriptChanged);
        QSignalSpy unavailableSpy(rig.dictation.get(), &SpeechDictation::unavailableChanged);
        rig.dictation->stop();
        rig.dictation->stop();
        QCOMPARE(recordingSpy.size() + transcriptSpy.size() + unavailableSpy.size(), 0);

        QVERIFY(rig.startCapture());
        rig.dictation->stop();
        rig.dictation->stop();
        QCOMPARE(recordingSpy.size(), 2);
        QCOMPARE(rig.counters.stops, 1);
        QVERIFY(!rig.dictation->isRecording());
    }

    void toggleWhileCapturingKeepsText()
    {
        Rig rig;
        rig.server.script = {{200, QStringLiteral("abrir")}, {200, QStringLiteral("abrir o")}};
        QVERIFY(rig.startCapture());
        rig.input->feed(1500);
        QTRY_COMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));

        rig.server.hold = true;
        rig.input->feed(1500);
        QTRY_COMPARE(rig.server.requests.size(), 2);
        RecordedInput* input = rig.input;
        rig.dictation->toggle();
        QVERIFY(!rig.dictation->isRecording());
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));
        QCOMPARE(rig.counters.stops, 1);
        QVERIFY(!input->running());

        // The partial that was out is dropped.
        rig.server.answer(1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("abrir"));

        // The next dictation starts from an empty text.
        QVERIFY(rig.startCapture());
        QCOMPARE(rig.dictation->transcript(), QString());
    }

    // Buffers cut in the middle of a sample: the audio sent is the recording itself, not shifted
    // by the cut.
    void buffersCutMidSampleKeepTheSamples()
    {
        Rig rig;
        rig.server.script = {{200, QStringLiteral("abrir")}};
        rig.server.hold = true;
        QVERIFY(rig.startCapture());
        const QByteArray speech = rig.pcm.left(rig.frames(1.0) * 2);
        for (qsizetype at = 0; at < speech.size(); at += 333)
            Q_EMIT rig.input->audio(speech.mid(at, 333));
        rig.input->feedSilence(2000);
        QTRY_COMPARE(rig.server.requests.size(), 1);
        QVERIFY(rig.server.requests[0].wavData().startsWith(speech));
    }

    void longSpeechEndsAtTheLimit()
    {
        Rig rig([](SpeechServiceConfig& c) { c.maxMs = 4000; });
        rig.server.script = {{200, QStringLiteral("abrir o navegador")}};
        QVERIFY(rig.startCapture());
        rig.input->feed(6000);
        QTRY_VERIFY(!rig.dictation->isRecording());
        QCOMPARE(rig.dictation->transcript(), QStringLiteral("abrir o navegador"));
        // The final request carries the audio up to the limit; nothing after it was taken.
        QCOMPARE(rig.server.requests.last().wavData().size(), rig.frames(4.0) * 2);
        QCOMPARE(rig.counters.stops, 1);
    }

    void silenceAloneSendsNothing()
    {
        Rig rig([](SpeechServiceConfig& c) { c.maxMs = 8000; });
        rig.server.script = {{200, QStringLiteral("Legendas pela comunidade Amara.org")}};
        QVERIFY(rig.startCapture());
        rig.input->feedSilence(5000);
        QCoreApplication::processEvents();
        QVERIFY(rig.dictation->isRecording());
        QCOMPARE(rig.server.requests.size(), 0);

        // At the limit, a dictation that never heard speech ends without sending anything: a
        // recogniser given silence makes up text.
        rig.input->feedSilence(4000);
        QVERIFY(!rig.dictation->isRecording());
        QCoreApplication::processEvents();
        QCOMPARE(rig.server.requests.size(), 0);
        QCOMPARE(rig.dictation->transcript(), QString());
        QCOMPARE(rig.counters.stops, 1);
        QVERIFY(!rig.dictation->unavailable());
    }

    void pcmToMono16_data()
    {
        QTest::addColumn<QAudioFormat::SampleFormat>("sampleFormat");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<QList<int>>("samples");
        const auto i16 = [](std::initializer_list<qint16> v) {
            QByteArray b;
            for (qint16 s : v) {
                char le[2];
                qToLittleEndian(s, le);
                b.append(le, 2);
            }
            return b;
        };
        const auto f32 = [](std::initializer_list<float> v) {
            return QByteArray(reinterpret_cast<const char*>(std::data(v)), qsizetype(v.size() * 4));
        };
        QTest::newRow("mono 16-bit unchanged, odd byte dropped")
            << QAudioFormat::Int16 << 1 << (i16({-32768, 5, 32767}) + "x") << QList<int>{-32768, 5, 32767};
        QTest::newRow("stereo 16-bit averaged") << QAudioFormat::Int16 << 2 << i16({1000, 3000, -200, 200})
                                                << QList<int>{2000, 0};
        QTest::newRow("stereo float") << QAudioFormat::Float << 2 << f32({0.5f, 0.5f, 1.5f, 1.5f})
                                      << QList<int>{16384, 32767};
        QTest::newRow("unsigned 8-bit") << QAudioFormat::UInt8 << 1 << QByteArray("\x80\x00", 2)
                                        << QList<int>{0, -32767};
    }
    void pcmToMono16()
    {
        QFETCH(QAudioFormat::SampleFormat, sampleFormat);
        QFETCH(int, channels);
        QFETCH(QByteArray, pcm);
        QFETCH(QList<int>, samples);
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(channels);
        format.setSampleFormat(sampleFormat);
        const QByteArray mono = DictationPcm::toMono16(pcm, format);
        QList<int> got;
        for (qsizetype i = 0; i + 1 < mono.size(); i += 2)
            got.append(qFromLittleEndian<qint16>(mono.constData() + i));
        QCOMPARE(got, samples);
    }

    void serviceAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("url");
        QTest::newRow("host") << "https://api.example.com" << true << "https://api.example.com/v1/audio/transcriptions";
        QTest::newRow("trailing slash") << "http://127.0.0.1:9000/" << true << "http://127.0.0.1:9000/v1/audio/transcriptions";
        QTest::newRow("version given") << "https://h.example/openai/v1/" << true << "https://h.example/openai/v1/audio/transcriptions";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("no host") << "http://" << false << "";
        QTest::newRow("other scheme") << "file:///tmp/x" << false << "";
    }
    void serviceAddress()
    {
        QFETCH(QString, base);
        QFETCH(bool, configured);
        QFETCH(QString, url);
        SpeechServiceConfig config;
        config.baseUrl = QUrl(base);
        QCOMPARE(config.configured(), configured);
        if (configured)
            QCOMPARE(config.transcriptionsUrl().toString(), url);
    }

    void configFromEnvironment()
    {
        qputenv("VUSK_API_BASE_URL", "https://api.example.com");
        qunsetenv("VUSK_STT_URL");
        qunsetenv("VUSK_STT_MODEL");
        SpeechServiceConfig account = SpeechServiceConfig::fromEnvironment();
        QCOMPARE(account.baseUrl, QUrl("https://api.example.com"));
        QVERIFY(account.tokenRequired);
        QCOMPARE(account.model, QStringLiteral("whisper-1"));
        QVERIFY(SpeechDictation::serviceConfigured());

        qputenv("VUSK_STT_URL", "http://127.0.0.1:7777");
        qputenv("VUSK_STT_MODEL", "whisper-large-v3");
        SpeechServiceConfig own = SpeechServiceConfig::fromEnvironment();
        QCOMPARE(own.baseUrl, QUrl("http://127.0.0.1:7777"));
        QCOMPARE(own.model, QStringLiteral("whisper-large-v3"));
        QVERIFY(!own.tokenRequired);
        QVERIFY(account.token);
        // The account's token goes to the account's host only, never to a service of someone else.
        QVERIFY(!own.token);
        qputenv("VUSK_STT_URL", "https://stt.example.org/v1");
        QVERIFY(!SpeechServiceConfig::fromEnvironment().token);
        qputenv("VUSK_STT_URL", "https://api.example.com:8443/v1");
        QVERIFY(!SpeechServiceConfig::fromEnvironment().token);
        qputenv("VUSK_STT_URL", "https://API.example.com:443/stt/v1");
        QVERIFY(SpeechServiceConfig::fromEnvironment().token);
        qputenv("VUSK_STT_URL", "http://127.0.0.1:7777");

        // What the lead sets at start-up wins over the environment.
        SpeechServiceConfig none;
        SpeechDictation::setDefaultConfig(none);
        QVERIFY(!SpeechDictation::serviceConfigured());
        SpeechDictation fromQml;
        QVERIFY(!fromQml.available());
        qunsetenv("VUSK_STT_URL");
        qunsetenv("VUSK_STT_MODEL");
        qunsetenv("VUSK_API_BASE_URL");
    }

};

QTEST_GUILESS_MAIN(TestSpeechDictation)
#include "test_speech_dictation.moc"
