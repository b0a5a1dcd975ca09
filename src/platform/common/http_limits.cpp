// The fetch's stall and total limits (http_limits.h), the same for every backend.
#include "platform/common/http_limits.h"

#include "platform/input_bounds.h"

std::atomic<long>& HttpStallLimit() {
    static std::atomic<long> seconds{HttpStallSeconds};
    return seconds;
}

std::atomic<long>& HttpTotalLimit() {
    static std::atomic<long> seconds{HttpTotalSeconds};
    return seconds;
}
