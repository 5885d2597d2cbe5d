#pragma once

// The application's reverse-DNS identifier: the secret store's service name and the prefix of
// the names given to background queues and threads.
inline constexpr char kAppId[] = "com.vandrelis.vusk";
inline constexpr char kAppDisplayName[] = "Vandrelis Vusk";
