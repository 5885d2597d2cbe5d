/*
 * Creates the process-wide notifier on first use and never deletes it.
 */
#include "InProcessNotifications.h"

InProcessNotifications& InProcessNotifications::shared()
{
    static InProcessNotifications* instance = new InProcessNotifications;
    return *instance;
}
