#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

// Aborts `reply` once its announced or received body passes `maxBytes`, and sets `*tooLarge`.
// `tooLarge` must outlive the reply's signals (disconnect them before it goes).
inline void limitReplySize(QNetworkReply* reply, qint64 maxBytes, bool* tooLarge)
{
    const auto check = [reply, maxBytes, tooLarge] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!*tooLarge && (announced > maxBytes || reply->bytesAvailable() > maxBytes)) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}
