// The real capture path: a private PulseAudio whose "mic" source hears what is played into the
// null sink "spk"; a spoken recording played there reaches the scripted transcription service
// through the default-built dictation, and the pause after it ends the dictation.
#include "DictationAudio.h"
#include "SpeechDictation.h"
#include "SttServer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

int g_failures = 0;

void check(bool ok, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok)
        ++g_failures;
}

bool pactlAnswers(const QStringList& args, const QByteArray& needle)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), args);
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return false;
    return pactl.readAllStandardOutput().contains(needle);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QProcess pulse;
    pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                 QStringLiteral("--log-level=error"),
                 QStringLiteral("--load=module-null-sink sink_name=spk"),
                 QStringLiteral("--load=module-remap-source master=spk.monitor source_name=mic"),
                 QStringLiteral("--load=module-native-protocol-unix")});
    if (!pulse.waitForStarted(10000)) {
        std::fprintf(stderr, "FAIL: pulseaudio did not start\n");
        return 1;
    }
    // The server is there once it answers; the bound only matters when something is broken.
    const bool ready = QTest::qWaitFor(
        [] { return pactlAnswers({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, "mic"); },
        30000);
    check(ready, "the private PulseAudio offers the source mic");

    int rc = 1;
    if (ready) {
        const bool found = QTest::qWaitFor(
            [] {
                const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
                return std::any_of(inputs.begin(), inputs.end(),
                                   [](const QAudioDevice& d) { return d.id() == "mic"; });
            },
            10000);
        check(found, "Qt lists the input mic");

        SttServer server;
        server.script = {{200, QStringLiteral("abrir o navegador")}};
        SpeechServiceConfig config;
        config.baseUrl = QUrl(server.baseUrl());
        config.token = [] { return std::optional<QString>(QStringLiteral("tok-pulse")); };
        config.inputDeviceId = "mic";
        SpeechDictation::setDefaultConfig(config);
        SpeechDictation dictation;

        dictation.toggle();
        check(QTest::qWaitFor([&] { return dictation.isRecording(); }, 10000), "recording starts on mic");

        QProcess play;
        play.setProcessChannelMode(QProcess::ForwardedChannels);
        play.start(QStringLiteral("paplay"),
                   {QStringLiteral("--device=spk"), QStringLiteral(VUSK_TEST_SOURCE_DIR "/fixtures/ditado.wav")});
        check(play.waitForFinished(30000) && play.exitCode() == 0, "paplay played the recording");

        // The pause after the words ends the dictation with the service's final text.
        check(QTest::qWaitFor([&] { return !dictation.isRecording(); }, 30000), "the pause ends the dictation");
        check(dictation.transcript() == QLatin1String("abrir o navegador"), "the final text is the transcript");
        check(!dictation.unavailable(), "the dictation stays available");
        check(!server.requests.isEmpty(), "the service got the audio");
        if (!server.requests.isEmpty()) {
            const SttServer::Request& last = server.requests.last();
            const QByteArray pcm = last.wavData();
            check(last.headers.value("authorization") == "Bearer tok-pulse", "the token went to the loopback service");
            check(last.wavRate() > 0 && last.wavSeconds() >= 1.4, "the final request carries the whole utterance");
            check(DictationPcm::rms(pcm) > 0.01, "the captured audio holds the speech, not silence");
            std::fprintf(stderr, "requests %lld, final %.2f s at %d Hz, rms %.3f\n",
                         qlonglong(server.requests.size()), last.wavSeconds(), last.wavRate(), DictationPcm::rms(pcm));
        }
        rc = g_failures == 0 ? 0 : 1;
    }

    pulse.terminate();
    pulse.waitForFinished(5000);
    std::fflush(stderr);
    std::fflush(stdout);
    // libpulse may abort in its exit handlers once a capture has run.
    _exit(rc);
}
