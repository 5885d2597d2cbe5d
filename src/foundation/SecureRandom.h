#pragma once

#include <QString>

namespace SecureRandom {

// Lower-case hex of `bytes` bytes from the operating system's cryptographic generator.
QString hex(int bytes);

} // namespace SecureRandom
