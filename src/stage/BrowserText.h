#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The browser window's texts for QML. `url` is a string, or null/undefined when the skin has none;
// `status` is "running", "ok" or "error".
class BrowserText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit BrowserText(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString host(const QVariant& url, const QString& appName) const;
    Q_INVOKABLE QString address(const QVariant& url, const QString& appName) const;
    Q_INVOKABLE QString statusLine(const QString& status, const QVariant& url, const QString& appName) const;
};
