// The idle clock that ends a site nobody asks, so that the service manager's next request starts
// a fresh one.
#pragma once

#include <chrono>
#include <mutex>

// How long a socket-activated site waits for a request before it exits.
inline constexpr int DefaultIdleExitSeconds = 600;

// Counts the open connections and how long the site has had none.
class SiteIdleClock {
  public:
    using Clock = std::chrono::steady_clock;
    SiteIdleClock(Clock::duration limit, Clock::time_point start);

    void Opened();
    void Closed(Clock::time_point now);
    // No connection open, and none closed or started for the whole limit.
    bool Expired(Clock::time_point now) const;
    Clock::duration Limit() const { return limit_; }

    // Marks one connection for its lifetime; does nothing without a clock.
    class Busy {
      public:
        explicit Busy(SiteIdleClock* clock);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        SiteIdleClock* clock_;
    };

  private:
    const Clock::duration limit_;
    mutable std::mutex mutex_;
    int open_ = 0;
    Clock::time_point last_;
};
