// The idle clock.
#include "site_idle.h"

#include <algorithm>

SiteIdleClock::SiteIdleClock(Clock::duration limit, Clock::time_point start)
    : limit_(limit), last_(start) {}

void SiteIdleClock::Opened() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++open_;
}

void SiteIdleClock::Closed(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A Closed without its Opened leaves the count at zero rather than negative, which would keep
    // Expired false for good.
    open_ = std::max(0, open_ - 1);
    // last_ only moves forward, so a late close stamped earlier cannot make the site look idle
    // sooner.
    last_ = std::max(last_, now);
}

bool SiteIdleClock::Expired(Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ == 0 && now - last_ >= limit_;
}

SiteIdleClock::Busy::Busy(SiteIdleClock* clock) : clock_(clock) {
    if (clock_ != nullptr) {
        clock_->Opened();
    }
}

SiteIdleClock::Busy::~Busy() {
    if (clock_ != nullptr) {
        clock_->Closed(Clock::now());
    }
}
