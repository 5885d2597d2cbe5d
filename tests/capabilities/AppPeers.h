#pragma once

#include "EventWait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>
#include <vector>

// Real X client windows for the application tests, and .desktop entries in the test's own
// XDG_DATA_HOME.
class AppPeers
{
public:
    static QString peerPath() { return QStringLiteral(VUSK_TEST_BIN_DIR "/x11_app_peer"); }

    ~AppPeers() { stopAll(); }

    // Starts a window and waits until it is mapped; returns its pid. `program` is the peer, or a
    // copy of it under another name.
    qint64 start(const QStringList& args, const QString& program = peerPath())
    {
        auto process = std::make_unique<QProcess>();
        process->start(program, args);
        if (!process->waitForStarted(kEventWaitMs) || !process->waitForReadyRead(kEventWaitMs))
            return -1;
        if (!process->readLine().startsWith("ready"))
            return -1;
        const qint64 pid = process->processId();
        m_processes.push_back(std::move(process));
        return pid;
    }

    void stopAll()
    {
        for (auto& p : m_processes) {
            p->kill();
            p->waitForFinished(3000);
        }
        m_processes.clear();
    }

    static void writeEntry(const QString& relativePath, const QString& body)
    {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/applications");
        const QString path = dir + QLatin1Char('/') + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body.toUtf8());
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
