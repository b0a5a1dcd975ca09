// The HTTP server: starting and stopping a site, and routing each request to its page, the
// control calls or a fault mode. The connection loop, workers, log and fault streams have their
// own files.
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "site.h"
#include "site_server_state.h"

namespace {

// Every HTML answer goes through here with HtmlType as its content type.
void SetPage(httplib::Response& res, int status, std::string page) {
    res.status = status;
    res.set_content(std::move(page), HtmlType);
}

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

// A negative today means --today was not given, so ChinaToday is asked on each request.
long long Today(const SiteServer& site) {
    return site.options.today >= 0 ? site.options.today : ChinaToday();
}

// The city's page from the configured source; only the page-shaping modes shape it.
CityPage PageOf(SiteServer& site, const SiteCity& city, FaultMode fault) {
    return GatewayPage(*site.gateway, city, Today(site), fault);
}

// The fault is read once into a local, so one answer follows one mode even if the control call
// changes it meanwhile. The first four modes answer without the gateway. The streaming modes take
// the plain page (FaultMode::None) and hand it to their own writers. Every other mode is passed to
// the gateway to shape the page.
void ServeCity(SiteServer& site, const SiteCity& city, httplib::Response& res) {
    FaultMode fault = site.fault;
    switch (fault) {
        case FaultMode::NotFound:
            SetPage(res, 404, NotFoundPage());
            return;
        case FaultMode::ServerError:
            SetPage(res, 500, ServerErrorPage());
            return;
        case FaultMode::Empty:
            SetPage(res, 200, std::string());
            return;
        case FaultMode::Redirect: {
            const std::vector<SiteCity>& cities = SiteCities();
            // The entry after city.index, wrapping from the last back to the first.
            const SiteCity& next = cities[(city.index + 1) % cities.size()];
            SetPage(
                res, 302,
                "<html><body><a href=\"" + SitePagePath(next) + "\">Moved</a></body></html>\r\n");
            res.set_header("Location", SitePagePath(next));
            return;
        }
        case FaultMode::Huge:
            ServeHuge(site, res, PageOf(site, city, FaultMode::None).body);
            return;
        case FaultMode::Trickle:
            ServeTrickle(site, res, PageOf(site, city, FaultMode::None).body);
            return;
        case FaultMode::Stall:
            // Stall gets only the page's length, not its text.
            ServeStall(site, res, PageOf(site, city, FaultMode::None).body.size());
            return;
        case FaultMode::Reset:
            ServeReset(res, PageOf(site, city, FaultMode::None).body);
            return;
        default: {
            CityPage page = PageOf(site, city, fault);
            SetPage(res, page.status, std::move(page.body));
            return;
        }
    }
}

void ServeControl(SiteServer& site, const httplib::Request& req, httplib::Response& res) {
    // Anyone but a loopback client gets the ordinary 404 page, the same answer as for an unknown
    // path. Without a mode parameter the call only reports the current mode. With an unknown mode
    // it answers 400 listing the known names and leaves the mode as it was.
    if (!IsLoopback(req.remote_addr)) {
        SetPage(res, 404, NotFoundPage());
        return;
    }
    if (req.has_param("mode")) {
        FaultMode mode;
        if (!ParseFaultMode(req.get_param_value("mode"), mode)) {
            std::string names;
            for (FaultMode m : AllFaultModes()) {
                names += " " + std::string(FaultModeName(m));
            }
            res.status = 400;
            res.set_content("unknown fault mode; known:" + names + "\n", "text/plain");
            return;
        }
        site.fault = mode;
    }
    res.status = 200;
    res.set_content("fault " + std::string(FaultModeName(site.fault)) + "\n", "text/plain");
}

// "/image/b7.gif" gives 7; -1 for anything else, leading zeros included.
int IconNumber(std::string_view path) {
    // "/image/b0.gif" gives 0 and "/image/b31.gif" gives 31. "/image/b32.gif" and "/image/b07.gif"
    // give -1. "/image/b.gif" also gives -1, because the length check needs at least one character
    // between prefix and suffix.
    const std::string_view prefix = "/image/b";
    const std::string_view suffix = ".gif";
    if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
        path.substr(path.size() - suffix.size()) != suffix) {
        return -1;
    }
    std::string_view digits =
        path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // More than two digits, or two starting with 0, are refused before parsing, so each number has
    // one spelling and n stays below 100.
    if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) {
        return -1;
    }
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return n <= 31 ? n : -1;
}

// Paths are matched in a fixed order: the index, the control call, icons, then /weather/ pages. A
// path matching none of them, or naming a province or city that is not found, gets the 404 page.
void Route(SiteServer& site, const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (path == "/" || path == "/index.htm") {
        SetPage(res, 200, SiteIndexPage());
        return;
    }
    if (path == "/control/fault") {
        ServeControl(site, req, res);
        return;
    }
    // An icon number in range whose SiteIcon is empty falls through and ends as 404.
    if (int icon = IconNumber(path); icon >= 0 && !SiteIcon(icon).empty()) {
        res.status = 200;
        res.set_content(std::string(SiteIcon(icon)), "image/gif");
        return;
    }
    const std::string_view weather = "/weather/";
    const std::string_view htm = ".htm";
    std::string_view rest(path);
    // A weather path must be /weather/<slug>/<page>.htm with exactly one slash in the middle.
    // /weather/abc/index.htm is the province page for abc, and /weather/abc/def.htm is city def in
    // abc. /weather/abc.htm and /weather/a/b/c.htm reach the 404.
    if (rest.substr(0, weather.size()) == weather && rest.size() > weather.size() + htm.size() &&
        rest.substr(rest.size() - htm.size()) == htm) {
        rest = rest.substr(weather.size(), rest.size() - weather.size() - htm.size());
        std::size_t slash = rest.find('/');
        if (slash != std::string_view::npos &&
            rest.find('/', slash + 1) == std::string_view::npos) {
            std::string_view slug = rest.substr(0, slash);
            std::string_view page = rest.substr(slash + 1);
            if (page == "index") {
                if (const SiteProvince* province = FindSiteProvince(slug)) {
                    SetPage(res, 200, ProvincePage(*province));
                    return;
                }
            } else if (const SiteCity* city = FindSiteCity(slug, page)) {
                ServeCity(site, *city, res);
                return;
            }
        }
    }
    SetPage(res, 404, NotFoundPage());
}

// The library leaves a GET's body in the stream; read it here (bounded) so the log can tell its
// length and the next request on the connection starts where it should.
long long ReadGetBody(const httplib::Request& req, bool& bad) {
    // Any of these sets bad: a Transfer-Encoding, a Content-Length that is not plain digits or is
    // over BodyByteLimit, or a body that ends early. The return is the length for the log: -1 when
    // none can be told, the declared length when too big, and the bytes got when short.
    bad = false;
    if (req.has_header("Transfer-Encoding")) {
        bad = true;
        return -1;
    }
    if (!req.has_header("Content-Length")) {
        return 0;
    }
    const std::string value = req.get_header_value("Content-Length");
    // At most nine digits, so stoul cannot overflow: the largest accepted value is 999999999.
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        bad = true;
        return -1;
    }
    std::size_t length = std::stoul(value);
    // Without the connection the body cannot be skipped, so the request counts as bad too.
    if (length > BodyByteLimit || currentConnection == nullptr) {
        bad = true;
        return static_cast<long long>(length);
    }
    char buffer[4096];
    for (std::size_t got = 0; got < length;) {
        // The body is read in pieces of up to 4096 bytes and dropped. A read of zero or less means
        // the peer closed or the read failed before the full length arrived.
        ssize_t n = currentConnection->read(buffer, std::min(sizeof(buffer), length - got));
        if (n <= 0) {
            bad = true;
            return static_cast<long long>(got);
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(length);
}

void Handle(SiteServer& site, const httplib::Request& req, httplib::Response& res) {
    // Each of Handle's three return paths logs once. For methods other than GET and HEAD, the
    // length logged is the body the library already read into req.body.
    long long bodyLength = static_cast<long long>(req.body.size());
    // Two lengths, or a length beside chunking, let two parsers see two different requests.
    if (req.get_header_value_count("Content-Length") > 1 ||
        (req.has_header("Content-Length") && req.has_header("Transfer-Encoding"))) {
        if (currentConnection != nullptr) {
            // Marking the connection closed ends the keep-alive loop after this answer, since the
            // bytes after a disputed body cannot be taken as the next request.
            currentConnection->close = true;
        }
        res.set_header("Connection", "close");
        SetPage(res, 400, BadRequestPage());
        LogRequest(site, req, res.status, bodyLength);
        return;
    }
    if (req.method == "GET" || req.method == "HEAD") {
        bool bad = false;
        bodyLength = ReadGetBody(req, bad);
        if (bad) {
            if (currentConnection != nullptr) {
                currentConnection->close = true;
            }
            res.set_header("Connection", "close");
            SetPage(res, 400, BadRequestPage());
            LogRequest(site, req, res.status, bodyLength);
            return;
        }
    }
    // The target's length is checked before the method, so an over-long target gets 400 even on a
    // method that would get 405.
    if (req.target.size() > TargetByteLimit) {
        SetPage(res, 400, BadRequestPage());
    } else if (req.method != "GET" && req.method != "HEAD") {
        SetPage(res, 405, BadRequestPage());
        // Allow names the only two methods that reach Route.
        res.set_header("Allow", "GET, HEAD");
    } else {
        Route(site, req, res);
    }
    LogRequest(site, req, res.status, bodyLength);
}

void Configure(SiteServer& site) {
    // Installs the pool, timeouts, handlers and logger on site.http, before the server listens.
    // The handlers capture the SiteServer's address, so the site must outlive the server's
    // threads. SiteServerStop ensures this by joining before delete.
    PageServer& http = *site.http;
    // Fewer than two threads are raised to two, the same minimum --threads enforces.
    int threads = std::max(2, site.options.threads);
    http.new_task_queue = [threads] { return new BoundedPool(threads); };
    http.set_socket_options([](socket_t sock) { SetListenOptions(sock); });
    http.set_payload_max_length(BodyByteLimit);
    http.set_keep_alive_max_count(10000);
    http.set_keep_alive_timeout(5);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    SiteServer* s = &site;
    auto handler = [s](const httplib::Request& req, httplib::Response& res) {
        Handle(*s, req, res);
    };
    // Every method is handed to Handle, so one other than GET or HEAD gets Handle's 405 with
    // Allow.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Patch(".*", handler);
    http.Delete(".*", handler);
    http.Options(".*", handler);
    // Errors the library answers itself (malformed requests, over-long lines) get our page,
    // as 400, and close the connection.
    httplib::Server::HandlerWithResponse errorPage = [](const httplib::Request&,
                                                        httplib::Response& res) {
        // A response the library already gave a body is left as it is.
        if (!res.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // A 404 keeps its status and its connection. Any other library error becomes 400 and
        // closes the connection, since the stream's position after it is unknown.
        if (res.status != 404) {
            res.status = 400;
            if (currentConnection != nullptr) {
                currentConnection->close = true;
            }
        }
        res.set_content(res.status == 404 ? NotFoundPage() : BadRequestPage(), HtmlType);
        return httplib::Server::HandlerResponse::Handled;
    };
    http.set_error_handler(errorPage);
    http.set_logger([s](const httplib::Request& req, const httplib::Response& res) {
        // Writes a line only when no connection is current or the current one has not marked the
        // request logged.
        if (currentConnection == nullptr || !currentConnection->logged) {
            LogRequest(*s, req, res.status, static_cast<long long>(req.body.size()));
        }
    });
}
}  // namespace

void SiteServerStop::operator()(SiteServer* site) const {
    if (site == nullptr) {
        return;
    }
    // The order matters. stopping is set first so connection loops and keep-alive waits end, and
    // the gateway is stopped before the accept loop. The thread is joined before the handed socket
    // is closed and before the log and the object the handlers point into go away.
    site->stopping = true;
    if (site->gateway) {
        StopGateway(*site->gateway);
    }
    if (site->options.listenFd >= 0) {
        // A handed socket is only let go of, never shut down, so the service manager can still use
        // it for the next start.
        site->http->Release();
    } else {
        site->http->stop();
    }
    if (site->thread.joinable()) {
        site->thread.join();
    }
    if (site->options.listenFd >= 0) {
        CloseSocket(site->options.listenFd);
    }
    if (site->log != nullptr) {
        std::fclose(site->log);
    }
    delete site;
}

SiteHandle StartSite(const SiteOptions& options, std::string& error) {
    // Each step can fail, and the first failure returns nullptr with error set. The steps are, in
    // order: sockets, the log, the gateway, then the listening socket. A log that cannot be opened
    // is reported with its path and the system's reason.
    if (!SocketsReady()) {
        error = "the system's sockets did not start";
        return nullptr;
    }
    SiteHandle site(new SiteServer);
    site->options = options;
    site->fault = options.fault;
    site->http = std::make_unique<PageServer>(site->stopping, options.connectionsPerClient,
                                              options.requestDeadlineMs, options.idle);
    if (!options.logPath.empty()) {
        site->log = std::fopen(options.logPath.c_str(), "a");
        if (site->log == nullptr) {
            error = "cannot open the log " + options.logPath + ": " + std::strerror(errno);
            return nullptr;
        }
    }
    GatewayOptions gateway = options.gateway;
    // A gateway without its own date takes the site's --today.
    if (gateway.today < 0) {
        gateway.today = options.today;
    }
    site->gateway = OpenGateway(gateway, error);
    if (!site->gateway) {
        return nullptr;
    }
    Configure(*site);
    // There are three ways to a port. A handed socket gives the port it is bound to, and --port 0
    // lets the system choose and returns the choice. Any other port is bound as asked. Each
    // failure leaves port at 0 or below, caught just after.
    if (options.listenFd >= 0) {
        site->http->Adopt(options.listenFd);
        // The accept loop looks at the socket between waits, so that Release can end it.
        site->http->set_idle_interval(0, 100000);
        site->port = SocketPort(options.listenFd);
    } else if (options.port == 0) {
        site->port = site->http->bind_to_any_port(options.bind);
    } else if (site->http->bind_to_port(options.bind, options.port)) {
        site->port = options.port;
    } else {
        site->port = -1;
    }
    if (site->port <= 0) {
        // The message shows the requested port, so a failed --port 0 reads as bind:0.
        error = "cannot listen on " + options.bind + ":" + std::to_string(options.port);
        return nullptr;
    }
    site->http->WidenBacklog();
    PageServer* http = site->http.get();
    site->thread = std::thread([http] { http->listen_after_bind(); });
    // Stopping before the accept loop runs would be lost; wait until it does.
    for (int i = 0; i < 5000 && !http->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return site;
}

int SitePort(const SiteServer& server) {
    return server.port;
}

void SetSiteFault(SiteServer& server, FaultMode mode) {
    server.fault = mode;
}
