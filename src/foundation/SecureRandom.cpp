/*
 * Turns system random bytes into hex, two digits each, so 16 bytes give 32 characters; a count of
 * zero or less gives an empty string.
 */
#include "SecureRandom.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace SecureRandom {

QString hex(int bytes)
{
    if (bytes <= 0)
        return QString();
    QByteArray buf(bytes, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        buf[i] = char(gen->generate() & 0xff);
    return QString::fromLatin1(buf.toHex());
}

} // namespace SecureRandom
