#include "SpeechDictation.h"

#include "DictationAudio.h"
#include "KeychainStore.h"
#include "ServiceEndpoints.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A transcript is a few kilobytes; an answer larger than this comes from no transcription service.
constexpr qint64 kMaxAnswerBytes = 1 << 20;

std::optional<SpeechServiceConfig>& configuredDefault()
{
    static std::optional<SpeechServiceConfig> config;
    return config;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto port = [](const QUrl& u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : u.scheme() == QLatin1String("http") ? 80 : -1);
    };
    return a.isValid() && b.isValid() && !a.host().isEmpty() && a.scheme() == b.scheme() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

} // namespace

SpeechServiceConfig SpeechServiceConfig::fromEnvironment()
{
    SpeechServiceConfig config;
    config.token = [] { return KeychainStore::shared().oauthToken(); };
    const QString url = qEnvironmentVariable("VUSK_STT_URL").trimmed();
    if (!url.isEmpty()) {
        config.baseUrl = QUrl(url);
        const QString model = qEnvironmentVariable("VUSK_STT_MODEL").trimmed();
        if (!model.isEmpty())
            config.model = model;
        // The account's token is for the account's own host: another service never sees it.
        if (!sameOrigin(config.baseUrl, ServiceEndpoints::apiBaseUrl()))
            config.token = {};
    } else {
        config.baseUrl = ServiceEndpoints::apiBaseUrl();
        config.tokenRequired = true;
    }
    return config;
}

bool SpeechServiceConfig::configured() const
{
    return baseUrl.isValid() && !baseUrl.host().isEmpty() &&
           (baseUrl.scheme() == QLatin1String("https") || baseUrl.scheme() == QLatin1String("http"));
}

QUrl SpeechServiceConfig::transcriptionsUrl() const
{
    QUrl url = baseUrl.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = url.path();
    if (path == QLatin1String("/"))
        path.clear();
    // A base that already names the API version ("https://host/v1") is taken as it is.
    path += path.endsWith(QLatin1String("/v1")) ? QStringLiteral("/audio/transcriptions")
                                                : QStringLiteral("/v1/audio/transcriptions");
    url.setPath(path);
    return url;
}

SpeechDictation::SpeechDictation(QObject* parent)
    : SpeechDictation(defaultConfig(),
                      [](const SpeechServiceConfig& config) -> std::unique_ptr<DictationAudioInput> {
                          return std::make_unique<MicrophoneInput>(config.inputDeviceId);
                      },
                      parent)
{
}

SpeechDictation::SpeechDictation(SpeechServiceConfig config, InputFactory inputs, QObject* parent)
    : Dictation(parent), m_config(std::move(config)), m_inputs(std::move(inputs))
{
    setAvailable(m_config.configured());
}

SpeechDictation::~SpeechDictation()
{
    teardown();
}

void SpeechDictation::setDefaultConfig(const SpeechServiceConfig& config)
{
    configuredDefault() = config;
}

SpeechServiceConfig SpeechDictation::defaultConfig()
{
    return configuredDefault().value_or(SpeechServiceConfig::fromEnvironment());
}

bool SpeechDictation::serviceConfigured()
{
    return defaultConfig().configured();
}

void SpeechDictation::toggle()
{
    if (isRecording()) {
        stop();
        return;
    }
    // One capture at most: a start still asking is not doubled.
    if (m_state != State::Idle)
        return;
    start();
}

void SpeechDictation::stop()
{
    ++m_attempt;
    teardown();
    m_state = State::Idle;
    setRecording(false);
}

void SpeechDictation::start()
{
    if (!m_config.configured()) {
        markUnavailable();
        return;
    }
    setTranscript(QString());
    m_state = State::Asking;
    const quint64 attempt = ++m_attempt;
    // Reading the token may wait on the secret store: the answer comes back through the event
    // loop, as an authorisation would.
    QTimer::singleShot(0, this, [this, attempt] { ask(attempt); });
}

void SpeechDictation::ask(quint64 attempt)
{
    if (attempt != m_attempt || m_state != State::Asking)
        return;

    m_token = m_config.token ? m_config.token() : std::nullopt;
    if (m_token && m_token->isEmpty())
        m_token.reset();
    const bool tokenMaySend = ServiceEndpoints::mayCarryToken(m_config.transcriptionsUrl());
    if (!tokenMaySend || attempt != m_attempt)
        m_token.reset();
    if (attempt != m_attempt)
        return;
    if (m_config.tokenRequired && !m_token) {
        m_state = State::Idle;
        markUnavailable();
        return;
    }

    std::unique_ptr<DictationAudioInput> input = m_inputs ? m_inputs(m_config) : nullptr;
    if (!input || !input->start() || !input->format().isValid() || input->format().sampleRate() <= 0) {
        if (input)
            input->stop();
        m_state = State::Idle;
        m_token.reset();
        markUnavailable();
        return;
    }

    m_input = input.release();
    m_input->setParent(this);
    m_sampleRate = m_input->format().sampleRate();
    m_pcm.clear();
    m_carry.clear();
    m_heardSpeech = false;
    m_quietFrames = 0;
    m_audioEnded = false;
    m_sentBytes = 0;
    m_appliedBytes = -1;
    connect(m_input, &DictationAudioInput::audio, this, &SpeechDictation::onAudio);
    connect(m_input, &DictationAudioInput::failed, this, &SpeechDictation::stop);
    m_state = State::Capturing;
    setRecording(true);
}

void SpeechDictation::onAudio(const QByteArray& pcm)
{
    if (m_state != State::Capturing || m_audioEnded || !m_input)
        return;
    // An input may cut its buffers anywhere; a frame split across two is put back together, or
    // every sample after the cut would be read shifted.
    const QAudioFormat format = m_input->format();
    const qsizetype frameBytes = qsizetype(format.channelCount()) * format.bytesPerSample();
    if (frameBytes <= 0)
        return;
    m_carry += pcm;
    const qsizetype whole = m_carry.size() / frameBytes * frameBytes;
    const QByteArray mono = DictationPcm::toMono16(m_carry.left(whole), format);
    m_carry.remove(0, whole);
    if (mono.isEmpty())
        return;
    m_pcm += mono;

    // The level is judged over 20 ms windows, so that it does not depend on how the input cuts
    // its buffers.
    const qsizetype window = qMax<qsizetype>(1, m_sampleRate / 50) * 2;
    for (qsizetype at = 0; at < mono.size(); at += window) {
        const QByteArray part = mono.mid(at, window);
        if (DictationPcm::rms(part) >= m_config.speechLevel) {
            m_heardSpeech = true;
            m_quietFrames = 0;
        } else if (m_heardSpeech) {
            m_quietFrames += part.size() / 2;
        }
    }

    if ((m_heardSpeech && m_quietFrames * 1000 >= qint64(m_config.pauseMs) * m_sampleRate) ||
        m_pcm.size() / 2 * 1000 >= qint64(m_config.maxMs) * m_sampleRate) {
        // Silence alone is never sent: recognisers make up words for it.
        if (!m_heardSpeech)
            stop();
        else
            finishSpeech();
        return;
    }
    maybeSendPartial();
}

void SpeechDictation::finishSpeech()
{
    m_audioEnded = true;
    closeInput();
    // A partial still on its way would only be older than the final answer.
    abortReply();
    send(true);
}

void SpeechDictation::maybeSendPartial()
{
    if (m_state != State::Capturing || m_audioEnded || m_reply || !m_heardSpeech)
        return;
    const qsizetype interval = qsizetype(m_sampleRate) * 2 * m_config.partialIntervalMs / 1000;
    if (m_pcm.size() - m_sentBytes >= qMax<qsizetype>(interval, 2))
        send(false);
}

void SpeechDictation::send(bool final)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);

    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArrayLiteral("form-data; name=\"file\"; filename=\"ditado.wav\""));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("audio/wav"));
    file.setBody(DictationPcm::wav(m_pcm, m_sampleRate));
    multipart->append(file);
    const auto field = [multipart](const char* name, const QString& value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"") + name + '"');
        part.setBody(value.toUtf8());
        multipart->append(part);
    };
    field("model", m_config.model);
    field("language", m_config.language);

    QNetworkRequest request(m_config.transcriptionsUrl());
    if (m_token && ServiceEndpoints::mayCarryToken(request.url()))
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_token->toUtf8());
    // A redirect would carry the token to a place nobody chose.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = m_network->post(request, multipart);
    multipart->setParent(reply);
    m_reply = reply;
    m_replyCovers = m_pcm.size();
    m_replyFinal = final;
    m_sentBytes = m_pcm.size();
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReply(reply); });
    // Memory and time stay bounded whatever the service sends, and however slowly.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxAnswerBytes)
            dropAnswer(reply);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply->bytesAvailable() > kMaxAnswerBytes)
            dropAnswer(reply);
    });
    QTimer::singleShot(m_config.answerTimeoutMs, reply, [this, reply] { dropAnswer(reply); });
}

// An answer too large or too slow counts as a failed recognition: the dictation ends, the text
// so far stays.
void SpeechDictation::dropAnswer(QNetworkReply* reply)
{
    if (reply == m_reply)
        stop();
}

void SpeechDictation::onReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const bool final = m_replyFinal;
    const qsizetype covers = m_replyCovers;

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    if (status == 401 || status == 403 || status == 404 || error == QNetworkReply::ConnectionRefusedError ||
        error == QNetworkReply::HostNotFoundError) {
        markUnavailable();
        stop();
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    const QJsonValue text = doc.object().value(QLatin1String("text"));
    if (status != 200 || !text.isString()) {
        // A failed recognition ends the dictation; the text so far stays.
        stop();
        return;
    }
    if (covers > m_appliedBytes) {
        m_appliedBytes = covers;
        setTranscript(text.toString().trimmed());
    }
    if (final) {
        stop();
        return;
    }
    maybeSendPartial();
}

void SpeechDictation::markUnavailable()
{
    setAvailable(false);
    if (m_unavailable)
        return;
    m_unavailable = true;
    Q_EMIT unavailableChanged();
}

void SpeechDictation::closeInput()
{
    if (!m_input)
        return;
    disconnect(m_input, nullptr, this, nullptr);
    m_input->stop();
    // This may be running inside the input's own signal.
    m_input->deleteLater();
    m_input = nullptr;
}

void SpeechDictation::abortReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void SpeechDictation::teardown()
{
    closeInput();
    abortReply();
    m_token.reset();
    // The user's voice is kept no longer than its dictation.
    m_pcm.clear();
    m_pcm.squeeze();
    m_carry.clear();
    m_audioEnded = false;
}
