// The site's workers: a bounded pool of threads, and the share of them each client address gets.
// Private to the server's files.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "site_connection.h"
#include "site_os.h"

// A fixed set of workers and a bounded queue: a burst of connections waits in the kernel's
// backlog instead of in our memory.
class BoundedPool : public httplib::TaskQueue {
  public:
    explicit BoundedPool(int threads) {
        for (int i = 0; i < threads; ++i) {
            workers_.emplace_back([this] { Work(); });
        }
    }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> lock(mutex_);
        spaceFree_.wait(lock, [&] { return jobs_.size() < QueuedConnectionLimit || shutdown_; });
        jobs_.push_back(std::move(fn));
        jobReady_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shutdown_ = true;
        }
        jobReady_.notify_all();
        spaceFree_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                jobReady_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) {
                    return;
                }
                fn = std::move(jobs_.front());
                jobs_.pop_front();
                spaceFree_.notify_one();
            }
            fn();
        }
    }

    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable spaceFree_;
    bool shutdown_ = false;
};

// The connections of each client address. Past the limit a new connection closes the client's
// connection that has waited longest for its next request (at least IdleBeforeEviction, with
// nothing arrived); when none has, the new one waits, parked without a worker, until one of the
// client's own connections ends and its worker takes it on. So no one address holds more than
// its share of the workers, and a burst from one address is answered in turn instead of
// refused. Only past ParkedConnectionLimit (all clients together) is a new one closed unanswered.
class ClientTable {
  public:
    struct Slot {
        std::string client;
        socket_t fd = INVALID_SOCKET;
        bool idle = true;  // waiting for a request (a new connection has not sent one yet)
        unsigned long long idleSince = 0;
        std::chrono::steady_clock::time_point idleAt;
    };
    enum class Entry { Joined, Parked, Refused };

    explicit ClientTable(int perClient) : perClient_(std::max(1, perClient)) {}
    ~ClientTable() {
        // Parked connections outlive the workers only when the pool ended without them.
        for (auto& [client, fds] : parked_) {
            for (socket_t fd : fds) {
                CloseSocket(fd);
            }
        }
    }

    Entry Join(Slot& slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        std::vector<Slot*>& slots = clients_[slot.client];
        if (static_cast<int>(slots.size()) >= perClient_) {
            auto oldest = slots.end();
            for (auto it = slots.begin(); it != slots.end(); ++it) {
                // Closing a connection whose request is on its way would drop that request
                // unanswered: one just opened (its client may not have sent yet) or with bytes
                // waiting is not taken for idle; the new one waits its turn instead.
                if ((*it)->idle && now - (*it)->idleAt >= IdleBeforeEviction &&
                    !WaitSocket((*it)->fd, SocketWait::Readable, 0) &&
                    (oldest == slots.end() || (*it)->idleSince < (*oldest)->idleSince)) {
                    oldest = it;
                }
            }
            if (oldest == slots.end()) {
                if (parkedCount_ >= ParkedConnectionLimit) {
                    return Entry::Refused;
                }
                parked_[slot.client].push_back(slot.fd);
                ++parkedCount_;
                return Entry::Parked;
            }
            // Its worker sees the connection end and closes it; the descriptor is still its own
            // because owners leave the table (under this lock) before they close.
            ShutdownSocket((*oldest)->fd);
            slots.erase(oldest);
        }
        slot.idle = true;
        slot.idleSince = ++clock_;
        slot.idleAt = now;
        slots.push_back(&slot);
        return Entry::Joined;
    }

    // The slot's connection has ended (its owner closes it after this). When the client has a
    // parked connection and room for it, the slot takes it on: true, with slot.fd set to it.
    bool LeaveOrTakeParked(Slot& slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = clients_.find(slot.client);
        if (it != clients_.end()) {
            std::vector<Slot*>& slots = it->second;
            slots.erase(std::remove(slots.begin(), slots.end(), &slot), slots.end());
        }
        auto waiting = parked_.find(slot.client);
        if (waiting != parked_.end()) {
            std::vector<Slot*>& slots = clients_[slot.client];
            if (static_cast<int>(slots.size()) < perClient_) {
                slot.fd = waiting->second.front();
                waiting->second.pop_front();
                --parkedCount_;
                if (waiting->second.empty()) {
                    parked_.erase(waiting);
                }
                slot.idle = true;
                slot.idleSince = ++clock_;
                slot.idleAt = std::chrono::steady_clock::now();
                slots.push_back(&slot);
                return true;
            }
        }
        it = clients_.find(slot.client);
        if (it != clients_.end() && it->second.empty()) {
            clients_.erase(it);
        }
        return false;
    }

    void SetIdle(Slot& slot, bool idle) {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.idle = idle;
        if (idle) {
            slot.idleSince = ++clock_;
            slot.idleAt = std::chrono::steady_clock::now();
        }
    }

    // Connections of the client wait for one of its workers.
    bool HasParked(const Slot& slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        return parked_.count(slot.client) != 0;
    }

    // The slot has waited IdleBeforeEviction for a request while a connection of its client is
    // parked: it should give its worker to that one.
    bool ShouldYield(const Slot& slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        return slot.idle && std::chrono::steady_clock::now() - slot.idleAt >= IdleBeforeEviction &&
               parked_.count(slot.client) != 0;
    }

  private:
    const int perClient_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Slot*>> clients_;
    std::unordered_map<std::string, std::deque<socket_t>> parked_;
    std::size_t parkedCount_ = 0;
    unsigned long long clock_ = 0;
};
