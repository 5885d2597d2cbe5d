#include "Permissions.h"
Permissions& Permissions::shared() { static Permissions p; return p; }
