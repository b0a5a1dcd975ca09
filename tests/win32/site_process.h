// weather-site.exe as a child process under Wine, for the site's Windows tests: started on a
// free port of loopback and ended with the test, whatever happens.
#pragma once

#include <string>
#include <vector>

struct SitePage {
    int status = 0;  // 0 when no answer came
    std::string body;
};

class SiteProcess {
  public:
    // Arguments after the program's name; stderr goes to errorLog.
    SiteProcess(const std::vector<std::string>& args, const std::string& errorLog);
    // Kills the program unless it has ended.
    ~SiteProcess();
    SiteProcess(const SiteProcess&) = delete;
    SiteProcess& operator=(const SiteProcess&) = delete;

    // The port of its ready line; 0 when it printed none.
    int Port() const { return port_; }
    SitePage Get(const std::string& path) const;

  private:
    void* process_ = nullptr;
    void* job_ = nullptr;
    int port_ = 0;
};

// A GET on 127.0.0.1:port, with a deadline of its own.
SitePage GetPage(int port, const std::string& path);
// A port nothing listens on (bound and closed again).
int FreePort();
// The whole file, or empty.
std::string FileText(const std::string& path);
