// Winsock started once for a test process: cpp-httplib (the fake forecast service, the clients)
// does not start it itself.
#include "site_os.h"

namespace {

[[maybe_unused]] const bool socketsStarted = SocketsReady();

}  // namespace
