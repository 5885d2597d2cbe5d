#pragma once

#include <QObject>
#include <QStringList>

// Every network request a view test's QML engine makes: each manager the engine creates records
// the address and sends the request to a closed port, so nothing leaves the machine.
class NetworkGuard : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE int requests() const;
    Q_INVOKABLE QStringList urls() const;
    Q_INVOKABLE void reset();
};

// Registers the singleton Vusk.TestSupport 1.0 NetworkGuard; creating it installs the guard on
// the engine that asks for it.
void registerNetworkGuard();
