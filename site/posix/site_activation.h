// Socket activation (systemd, systemd-socket-activate): the listening socket a service manager
// hands the site, and waiting for a stop signal or the idle clock. POSIX only; the rest of site/
// reaches it through site_os.h.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

#include "site_idle.h"
#include "site_os.h"

// Where sd_listen_fds(3) puts the first socket it passes.
inline constexpr int ActivationFirstFd = 3;

// InheritedListenSocket (site_os.h) takes the socket only once: LISTEN_PID, LISTEN_FDS and
// LISTEN_FDNAMES are cleared so that no child takes it too, and the socket is closed on exec.
// This is the same over given values: the two variables as the environment holds them (nullptr
// when unset), this process's id and the first passed descriptor.
int InheritedListenSocketFrom(const char* listenPid, const char* listenFds, pid_t self, int firstFd,
                              std::string& error);

// Waits for one of `signals`, which the caller has blocked in every thread, and returns its
// number; returns 0 instead once idle has expired. Without a clock it waits for a signal only.
int WaitForStopOrIdle(const sigset_t& signals, const SiteIdleClock* idle);
