#pragma once

#include <QString>

class QNetworkReply;

// A request that got no HTTP answer, told in the user's words: the common transport failures
// (unknown host, refused, no answer in time, TLS, closed connection, no network) in Brazilian
// Portuguese, naming the server. Qt's own English text is for the log: technical().
namespace NetworkFailure {

// A clause without a final stop, to follow a caller's "…: ". Other failures keep Qt's text after a
// short Portuguese lead. A reply the caller aborted itself is the caller's to describe.
QString describe(const QNetworkReply& reply);

// Qt's text with the address, for the log.
QString technical(const QNetworkReply& reply);

} // namespace NetworkFailure
