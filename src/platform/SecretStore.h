#pragma once

#include <QByteArray>
#include <QString>

// A store of small secrets addressed by service and account. Calls block the caller until the
// store answers; implementations keep the GUI responsive while they wait.
class SecretStore
{
public:
    enum class Status { Ok, NotFound, Error };

    struct Result
    {
        Status status = Status::Error;
        QByteArray data;
        QString error;  // set when status is Error: what the user reads, in Portuguese
        QString detail; // the store's own technical text, for the log
    };

    virtual ~SecretStore() = default;

    virtual Result read(const QString& service, const QString& account) = 0;
    // Replaces any earlier value in place.
    virtual Result write(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Removing an account that holds nothing is success.
    virtual Result remove(const QString& service, const QString& account) = 0;
};
