#include "VuskSettings.h"

#include "KeychainStore.h"
#include "Notifier.h"
#include "RegularFile.h"
#include "VuskLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <chrono>

namespace {

struct Switch
{
    const char* key;
    const char* shown; // as the permissions sheet names it
};

constexpr Switch kSwitches[] = {
    {VuskSettings::kAutoApproveAllKey, "Liberar 100% — aprovar tudo automaticamente"},
    {VuskSettings::kTakeoverEnabledKey, "Modo Assumir a Máquina — ver e clicar a tela"},
};

QString keyOf(int which)
{
    return QLatin1String(kSwitches[which].key);
}

// Larger settings files are not read: no value of theirs counts while the app runs, nor at start.
constexpr qint64 kMaxFileBytes = 1 << 20;

qint64 steadyNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QStringList filesRead(const QString& settingsFile, const QStringList& fallbacks)
{
    const QFileInfo file(settingsFile);
    return QStringList{file.absoluteFilePath(), file.absolutePath() + u'.' + file.suffix()} + fallbacks;
}

} // namespace

VuskSettings& VuskSettings::shared()
{
    static VuskSettings* instance = new VuskSettings; // lives for the whole process
    // The first look at the secret store answers through the event loop: a reader that comes in
    // meanwhile finds both switches off.
    if (!instance->m_started) {
        instance->m_started = true;
        instance->start();
    }
    return *instance;
}

VuskSettings::VuskSettings()
    : m_store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vandrelis"),
              QStringLiteral("Vusk")),
      m_fallbacks(fallbacksFor(m_store.fileName())), m_read(filesRead(m_store.fileName(), m_fallbacks))
{
    m_look.setSingleShot(true);
    m_look.setInterval(0);
    connect(&m_look, &QTimer::timeout, this, &VuskSettings::filesChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_look, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_look, qOverload<>(&QTimer::start));
}

QStringList VuskSettings::fallbacksFor(const QString& settingsFile)
{
    // QSettings reads the user's files and then, for each name, that name under every generic
    // configuration folder but the user's own (the first); it takes the folders as the variable
    // spells them and makes each file's path absolute when the store is made.
    const QFileInfo file(settingsFile);
    const QString maker = file.dir().dirName();
    const QStringList names{maker + u'/' + file.fileName(), maker + u'.' + file.suffix()};
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!folders.isEmpty())
        folders.removeFirst();
    QStringList files;
    for (const QString& name : names) {
        for (const QString& folder : std::as_const(folders))
            files << QFileInfo(folder + u'/' + name).absoluteFilePath();
    }
    return files;
}

void VuskSettings::start()
{
    const Values file = fileValues();
    if (file == Values{false, false}) {
        // Nothing is on: the record only has to follow, which can wait for the event loop.
        QTimer::singleShot(0, this, &VuskSettings::syncRecord);
    } else {
        bool noStore = false;
        const std::optional<Values> record = readRecord(&noStore);
        QStringList refused;
        for (int i = 0; i < 2; ++i) {
            m_on[i] = file[i] && record && (*record)[i];
            if (file[i] && !m_on[i])
                refused << keyOf(i);
        }
        for (int i = 0; i < 2; ++i) {
            if (m_on[i])
                announce(i);
        }
        if (!refused.isEmpty())
            writeBack();
        if (m_record != m_on)
            saveRecord();
        if (!refused.isEmpty())
            tell(refused, noStore);
    }
    watch();
}

void VuskSettings::store(int which, bool value)
{
    m_on[which] = value;
    ++m_storing;
    // The record first: the file never says on where the record does not.
    if (m_record != m_on)
        saveRecord();
    if (value && m_noStore)
        VuskLog::logOnce(QStringLiteral("config"),
                         QStringLiteral("sem cofre de senhas: um interruptor ligado vale só até o app fechar"));
    m_store.setValue(keyOf(which), value);
    m_store.sync();
    if (m_store.status() != QSettings::NoError)
        VuskLog::log(QStringLiteral("erro"), QStringLiteral("não foi possível gravar as configurações em ") +
                                                 fileName());
    // The file was replaced: the new one is watched before anything else can write it.
    watch();
    doneStoring();
    announce(which);
}

void VuskSettings::announce(int which)
{
    if (which == 0)
        Q_EMIT autoApproveAllChanged(m_on[0]);
    else
        Q_EMIT takeoverEnabledChanged(m_on[1]);
}

void VuskSettings::doneStoring()
{
    if (--m_storing == 0 && m_lookAgain) {
        m_lookAgain = false;
        m_look.start();
    }
}

// The files as they are now. QSettings takes a file it read before for unchanged while its size
// and time are, which two quick writes can share, and a file written while it reads it can leave it
// with half of one under the other's size and time: each file's bytes are read at once and parsed
// from a copy of the app's own. A file that cannot be read says nothing; the next one is asked.
VuskSettings::Values VuskSettings::fileValues()
{
    std::array<std::optional<QVariant>, 2> found;
    for (const QString& path : m_read) {
        const RegularFile::ReadResult read = RegularFile::read(path, kMaxFileBytes);
        if (!read.data) {
            if (!read.missing)
                RegularFile::logSkipped(path, read.error);
            continue;
        }
        QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/vusk-settings-XXXXXX.conf"));
        if (!copy.open() || copy.write(*read.data) != read.data->size() || !copy.flush()) {
            RegularFile::logSkipped(path, QStringLiteral("sem cópia temporária: ") + copy.errorString());
            continue;
        }
        const QSettings parsed(copy.fileName(), QSettings::IniFormat);
        for (int i = 0; i < 2; ++i) {
            if (!found[i] && parsed.contains(keyOf(i)))
                found[i] = parsed.value(keyOf(i));
        }
    }
    Values values;
    for (int i = 0; i < 2; ++i)
        values[i] = found[i].value_or(false).toBool();
    return values;
}

void VuskSettings::writeBack()
{
    // Both keys, so that the app's own file hides whatever a fallback says.
    for (int i = 0; i < 2; ++i)
        m_store.setValue(keyOf(i), m_on[i]);
    m_store.sync();
    if (m_store.status() != QSettings::NoError)
        VuskLog::log(QStringLiteral("erro"),
                     QStringLiteral("não foi possível regravar as configurações em ") + fileName());
    // The file was replaced: the new one is watched before anything else can write it.
    watch();
}

std::optional<VuskSettings::Values> VuskSettings::readRecord(bool* noStore)
{
    ++m_storing;
    KeychainStore& keychain = KeychainStore::shared();
    const std::optional<QString> text = keychain.switchRecord();
    *noStore = !keychain.lastError().isEmpty();
    doneStoring();
    if (*noStore) {
        m_noStore = true;
        m_record.reset();
        return std::nullopt;
    }
    // No record, or one that says nothing readable, holds both switches off.
    const QJsonObject record = QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object();
    Values values;
    for (int i = 0; i < 2; ++i)
        values[i] = record.value(keyOf(i)) == QJsonValue(true);
    m_record = values;
    return values;
}

void VuskSettings::saveRecord()
{
    ++m_storing;
    // Another write may come in while the store answers: the record ends with the latest values.
    Values written = m_on;
    while (!m_noStore) {
        written = m_on;
        QJsonObject record;
        for (int i = 0; i < 2; ++i)
            record.insert(keyOf(i), written[i]);
        if (!KeychainStore::shared().saveSwitchRecord(
                QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)))) {
            m_noStore = true;
            m_record.reset();
            break;
        }
        m_record = written;
        if (m_on == written)
            break;
    }
    doneStoring();
}

void VuskSettings::syncRecord()
{
    if (m_record || m_noStore)
        return;
    bool noStore = false;
    readRecord(&noStore);
    if (!noStore && m_record != m_on)
        saveRecord();
}

void VuskSettings::refuse(const QStringList& refused)
{
    // A burst of writes is told once: a refusal less than kQuietMs after the one before belongs
    // to the same burst, and only a switch that burst has not named yet is told of.
    const qint64 now = m_clock ? m_clock() : steadyNow();
    if (!m_lastRefusal || now - *m_lastRefusal >= kQuietMs)
        m_told = Values{false, false};
    m_lastRefusal = now;
    QStringList untold;
    for (int i = 0; i < 2; ++i) {
        if (refused.contains(keyOf(i)) && !m_told[i]) {
            m_told[i] = true;
            untold << keyOf(i);
        }
    }
    if (!untold.isEmpty())
        tell(untold, false);
}

void VuskSettings::tell(const QStringList& refused, bool noStore)
{
    QStringList names;
    for (const Switch& s : kSwitches) {
        if (refused.contains(QLatin1String(s.key)))
            names << u'“' + QString::fromUtf8(s.shown) + u'”';
    }
    const bool one = names.size() == 1;
    QString body;
    if (noStore) {
        body = one ? QStringLiteral("%1 estava ligado, mas sem um cofre de senhas (Secret Service) o app "
                                    "não tem como confirmar que foi ele quem o ligou. Ele fica desligado "
                                    "até você ligá-lo de novo em Permissões e segurança.")
                   : QStringLiteral("%1 estavam ligados, mas sem um cofre de senhas (Secret Service) o "
                                    "app não tem como confirmar que foi ele quem os ligou. Eles ficam "
                                    "desligados até você ligá-los de novo em Permissões e segurança.");
    } else {
        body = one ? QStringLiteral("%1 foi ligado fora do app, por outro programa. Ele fica desligado "
                                    "até você ligá-lo em Permissões e segurança.")
                   : QStringLiteral("%1 foram ligados fora do app, por outro programa. Eles ficam "
                                    "desligados até você ligá-los em Permissões e segurança.");
    }
    body = body.arg(names.join(QStringLiteral(" e ")));
    VuskLog::log(QStringLiteral("config"), body);
    Notifier::shared().notify(QStringLiteral("Permissões e segurança"), body);
}

void VuskSettings::watch()
{
    // Each file, and its folder or, while that is missing, the nearest folder above it that is
    // there: a file written by rename, or a folder made later, shows in the folder. A file replaced
    // by rename leaves its watch on the one that is gone, and the watcher may go on listing it, so
    // each file is watched anew; a folder's watch that ended with it is made again.
    QStringList files, folders;
    for (const QString& file : m_read) {
        const QFileInfo info(file);
        if (info.exists())
            files << info.absoluteFilePath();
        QString folder = info.absolutePath();
        while (!QFileInfo(folder).isDir()) {
            const QString up = QFileInfo(folder).absolutePath();
            if (up == folder)
                break;
            folder = up;
        }
        if (!folders.contains(folder) && !m_watcher.directories().contains(folder))
            folders << folder;
    }
    const QStringList old = m_watcher.files();
    if (!old.isEmpty())
        m_watcher.removePaths(old);
    if (!files.isEmpty())
        m_watcher.addPaths(files);
    if (!folders.isEmpty())
        m_watcher.addPaths(folders);
}

void VuskSettings::filesChanged()
{
    if (m_storing > 0) {
        m_lookAgain = true;
        return;
    }
    // Watch again before reading: a write after the read then shows as a new change.
    watch();
    const Values file = fileValues();
    QStringList refused, honoured;
    for (int i = 0; i < 2; ++i) {
        if (file[i] && !m_on[i]) {
            refused << keyOf(i);
        } else if (!file[i] && m_on[i]) {
            m_on[i] = false;
            honoured << keyOf(i);
        }
    }
    if (refused.isEmpty() && honoured.isEmpty())
        return;
    if (!refused.isEmpty())
        writeBack();
    for (int i = 0; i < 2; ++i) {
        if (honoured.contains(keyOf(i))) {
            announce(i);
            VuskLog::log(QStringLiteral("config"), u'“' + QString::fromUtf8(kSwitches[i].shown) +
                                                       QStringLiteral("” foi desligado fora do app"));
        }
    }
    if (!honoured.isEmpty())
        saveRecord();
    if (!refused.isEmpty())
        refuse(refused);
    Q_EMIT outsideChange(refused, honoured);
}
