// The connection each worker serves.
#include "site_connection.h"

thread_local Connection* currentConnection = nullptr;
