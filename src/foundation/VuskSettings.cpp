#include "VuskSettings.h"

#include "KeychainStore.h"
#include "Notifier.h"
#include "RegularFile.h"
#include "SecureRandom.h"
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

// Why a seal. The record can fall behind the files: the app turns a switch off while the secret
// store is locked or gone, and the record keeps saying on. No mark in a file can stand in for the
// record then, since another program may remove or rewrite any file; so that record is made
// worthless instead. The record carries the seal of the files it was written with, and the files
// take a new seal whenever the app writes values the record did not take. A record left behind
// then carries a seal the files no longer hold, and an "on" written into them does not match it;
// a file without a seal, or with another, vouches for nothing. Only a program that knows the old
// seal can bring it back: one that reads the record in the secret store, which could as well write
// it, or one that kept a copy of the file from while the switch was on. The first start that
// reaches the secret store brings a record that does not carry the files' seal to the values held,
// after which such a copy no longer counts either.
const QString kSealField = QStringLiteral("seal");

// Larger settings files are not read: no value of theirs counts while the app runs, nor at start.
constexpr qint64 kMaxFileBytes = 1 << 20;

QString freshSeal()
{
    return SecureRandom::hex(16);
}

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
    const Values file = fileValues(&m_fileSeal);
    // Until a record that carries the files' seal is found, the files the app writes get its own.
    m_seal = freshSeal();
    if (file == Values{false, false}) {
        // Nothing is on: the record only has to follow, which can wait for the event loop.
        QTimer::singleShot(0, this, &VuskSettings::syncRecord);
    } else {
        const Record record = readRecord();
        adopt(record);
        const bool sealed = m_seal == m_fileSeal;
        const Values vouched = sealed ? record.values : Values{false, false};
        QStringList refused;
        for (int i = 0; i < 2; ++i) {
            m_on[i] = file[i] && vouched[i];
            if (file[i] && !m_on[i])
                refused << keyOf(i);
        }
        for (int i = 0; i < 2; ++i) {
            if (m_on[i])
                announce(i);
        }
        if (!refused.isEmpty())
            writeBack();
        keepRecord();
        keepSeal();
        if (!refused.isEmpty()) {
            tell(refused, record.status == Record::Status::Unreadable ? Why::NoStore
                          : sealed                                     ? Why::Outside
                                                                       : Why::Unconfirmed);
        }
    }
    watch();
}

void VuskSettings::store(int which, bool value)
{
    m_on[which] = value;
    ++m_storing;
    // The record first: the file never says on where the record does not.
    keepRecord(value ? QStringList() : QStringList{keyOf(which)});
    if (value && !m_asking && m_record != m_on)
        VuskLog::logOnce(QStringLiteral("config"),
                         QStringLiteral("sem cofre de senhas: um interruptor ligado vale só até o app fechar"));
    m_store.setValue(keyOf(which), value);
    writeSeal();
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
VuskSettings::Values VuskSettings::fileValues(QString* seal)
{
    const QStringList keys{keyOf(0), keyOf(1), QLatin1String(kSealKey)};
    std::array<std::optional<QVariant>, 3> found;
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
        for (int k = 0; k < 3; ++k) {
            if (!found[k] && parsed.contains(keys[k]))
                found[k] = parsed.value(keys[k]);
        }
    }
    Values values;
    for (int i = 0; i < 2; ++i)
        values[i] = found[i].value_or(false).toBool();
    if (seal)
        *seal = found[2].value_or(QString()).toString();
    return values;
}

void VuskSettings::writeBack()
{
    // Both keys, so that the app's own file hides whatever a fallback says.
    for (int i = 0; i < 2; ++i)
        m_store.setValue(keyOf(i), m_on[i]);
    writeSeal();
}

void VuskSettings::writeSeal()
{
    m_store.setValue(QLatin1String(kSealKey), m_seal);
    m_store.sync();
    if (m_store.status() != QSettings::NoError)
        VuskLog::log(QStringLiteral("erro"), QStringLiteral("não foi possível gravar as configurações em ") +
                                                 fileName());
    m_fileSeal = m_seal;
    // The file was replaced: the new one is watched before anything else can write it.
    watch();
}

void VuskSettings::keepSeal()
{
    // A file without a seal vouches for nothing, and needs none.
    if (!m_fileSeal.isEmpty() && m_fileSeal != m_seal)
        writeSeal();
}

VuskSettings::Record VuskSettings::readRecord()
{
    ++m_storing;
    m_asking = true;
    KeychainStore& keychain = KeychainStore::shared();
    const std::optional<QString> text = keychain.switchRecord();
    const bool failed = !keychain.lastError().isEmpty();
    m_asking = false;
    doneStoring();
    Record record;
    if (failed) {
        record.status = Record::Status::Unreadable;
        return record;
    }
    if (!text)
        return record;
    record.status = Record::Status::Present;
    const QJsonObject object = QJsonDocument::fromJson(text->toUtf8()).object();
    for (int i = 0; i < 2; ++i)
        record.values[i] = object.value(keyOf(i)) == QJsonValue(true);
    record.seal = object.value(kSealField).toString();
    return record;
}

void VuskSettings::adopt(const Record& record)
{
    if (record.status == Record::Status::Unreadable)
        m_noStore = true;
    if (record.status == Record::Status::Present && !m_fileSeal.isEmpty() && record.seal == m_fileSeal) {
        m_seal = m_fileSeal;
        m_record = record.values;
    } else if (record.status == Record::Status::Present && record.values != Values{false, false}) {
        // A record left behind: it is brought to the values held before anything else.
        m_record.reset();
    } else {
        m_record = Values{false, false};
    }
}

// Brings the record to the values held, under the files' seal. Where it cannot, what the record
// holds, or may hold after a write that failed, must not count at the next start: the files take
// a new seal, which the caller writes, and the user is told of the switches in `turnedOff` that
// the record may still hold on. The secret store answers one call at a time: a change made while
// it answers is recorded by the call under way, or by the caller that asked it.
void VuskSettings::keepRecord(const QStringList& turnedOff)
{
    for (int i = 0; i < 2; ++i) {
        if (turnedOff.contains(keyOf(i)) && (!m_record || (*m_record)[i]) && !m_pendingOff.contains(keyOf(i)))
            m_pendingOff << keyOf(i);
    }
    if (m_asking)
        return;
    ++m_storing;
    m_asking = true;
    bool failed = false;
    while (!m_noStore && m_record != m_on) {
        const Values written = m_on;
        QJsonObject record;
        for (int i = 0; i < 2; ++i)
            record.insert(keyOf(i), written[i]);
        record.insert(kSealField, m_seal);
        if (!KeychainStore::shared().saveSwitchRecord(
                QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)))) {
            m_noStore = true;
            failed = true;
            break;
        }
        m_record = written;
    }
    m_asking = false;
    if (m_record != m_on && (failed || m_record != Values{false, false})) {
        m_seal = freshSeal();
        m_record = Values{false, false};
        if (!m_pendingOff.isEmpty())
            tell(m_pendingOff, Why::NotRecorded);
    }
    m_pendingOff.clear();
    doneStoring();
}

void VuskSettings::syncRecord()
{
    // A change since start came first, and its write has brought the record along, or is doing so.
    if (m_record || m_noStore || m_asking)
        return;
    const Record record = readRecord();
    fileValues(&m_fileSeal);
    adopt(record);
    keepRecord();
    keepSeal();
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
        tell(untold, Why::Outside);
}

void VuskSettings::tell(const QStringList& keys, Why why)
{
    QStringList names;
    for (const Switch& s : kSwitches) {
        if (keys.contains(QLatin1String(s.key)))
            names << u'“' + QString::fromUtf8(s.shown) + u'”';
    }
    const bool one = names.size() == 1;
    QString body;
    switch (why) {
    case Why::NoStore:
        body = one ? QStringLiteral("%1 estava ligado, mas sem um cofre de senhas (Secret Service) o app "
                                    "não tem como confirmar que foi ele quem o ligou. Ele fica desligado "
                                    "até você ligá-lo de novo em Permissões e segurança.")
                   : QStringLiteral("%1 estavam ligados, mas sem um cofre de senhas (Secret Service) o "
                                    "app não tem como confirmar que foi ele quem os ligou. Eles ficam "
                                    "desligados até você ligá-los de novo em Permissões e segurança.");
        break;
    case Why::Unconfirmed:
        body = one ? QStringLiteral("%1 estava ligado, mas o app não tem como confirmar que foi ele quem o "
                                    "ligou: o cofre de senhas (Secret Service) não guarda esse registro. "
                                    "Ele fica desligado até você ligá-lo de novo em Permissões e segurança.")
                   : QStringLiteral("%1 estavam ligados, mas o app não tem como confirmar que foi ele quem "
                                    "os ligou: o cofre de senhas (Secret Service) não guarda esse registro. "
                                    "Eles ficam desligados até você ligá-los de novo em Permissões e "
                                    "segurança.");
        break;
    case Why::NotRecorded:
        body = one ? QStringLiteral("%1 está desligado no app, mas o cofre de senhas (Secret Service) não "
                                    "conseguiu registrar isso. Ele continua desligado até você ligá-lo de "
                                    "novo em Permissões e segurança.")
                   : QStringLiteral("%1 estão desligados no app, mas o cofre de senhas (Secret Service) não "
                                    "conseguiu registrar isso. Eles continuam desligados até você ligá-los "
                                    "de novo em Permissões e segurança.");
        break;
    case Why::Outside:
        body = one ? QStringLiteral("%1 foi ligado fora do app, por outro programa. Ele fica desligado "
                                    "até você ligá-lo em Permissões e segurança.")
                   : QStringLiteral("%1 foram ligados fora do app, por outro programa. Eles ficam "
                                    "desligados até você ligá-los em Permissões e segurança.");
        break;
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
    keepRecord(honoured);
    keepSeal();
    if (!refused.isEmpty())
        refuse(refused);
    Q_EMIT outsideChange(refused, honoured);
}
