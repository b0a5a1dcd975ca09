// The site's client of the forecast service on Windows: one GET over WinHTTP.
//
// TLS is WinHTTP's own: the certificate is checked against the system's store and the host
// name, and no check is ever switched off. Proxy: http_proxy / https_proxy with no_proxy, as
// curl reads them on Linux (Windows' variable names ignore case), when they are set; otherwise the
// system's setting (Windows 8.1 and later: the same automatic or manual proxy the user's
// browser uses; before that the WinHTTP setting of "netsh winhttp set proxy").
// The request runs on a thread of its own, every wait of it bounded by WinHTTP's time-outs. The
// caller waits for it in short slices and leaves it when the whole time is up or the site stops,
// closing its request handle: Windows then ends the wait in progress; Wine does not (its
// synchronous calls ignore the close), and the thread ends at its next time-out instead.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "site.h"

namespace {

// A forecast of five days with its hours is some 10 KiB; anything near this is not one.
constexpr std::size_t ReplyByteLimit = 4 << 20;
constexpr int ConnectLimitMs = 5000;
constexpr int WaitSliceMs = 50;

std::wstring Widened(const std::string& text) {
    // The site's addresses are ASCII (queries are percent-encoded); UTF-8 for anything else.
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    }
    return wide;
}

std::string Environment(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (value == nullptr || value[0] == '\0') {
        value = std::getenv(upper);
    }
    return value != nullptr ? value : "";
}

// curl's "host:port" or "http://host:port/" as WinHTTP's "http=host:port" style proxy name.
std::wstring ProxyName(std::string proxy) {
    std::size_t scheme = proxy.find("://");
    if (scheme != std::string::npos) {
        proxy = proxy.substr(scheme + 3);
    }
    while (!proxy.empty() && proxy.back() == '/') {
        proxy.pop_back();
    }
    return Widened(proxy);
}

// no_proxy's "a.example,.b.example,127.0.0.1" as WinHTTP's "a.example;*.b.example;127.0.0.1".
std::wstring BypassList(const std::string& noProxy) {
    std::string list;
    std::size_t start = 0;
    while (start <= noProxy.size()) {
        std::size_t end = noProxy.find(',', start);
        if (end == std::string::npos) {
            end = noProxy.size();
        }
        std::string entry = noProxy.substr(start, end - start);
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (!entry.empty()) {
            if (entry[0] == '.') {
                entry = "*" + entry;
            }
            list += (list.empty() ? "" : ";") + entry;
        }
        start = end + 1;
    }
    return Widened(list);
}

HINTERNET OpenSession(bool secure) {
    static const wchar_t agent[] = L"lanchuan-weather-site/1";
    std::string proxy = secure ? Environment("https_proxy", "HTTPS_PROXY")
                               : Environment("http_proxy", "HTTP_PROXY");
    if (!proxy.empty()) {
        std::wstring name = ProxyName(proxy);
        std::wstring bypass = BypassList(Environment("no_proxy", "NO_PROXY"));
        return WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                           bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0);
    }
    HINTERNET session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) {
        session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    }
    return session;
}

struct Handles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    ~Handles() {
        for (HINTERNET h : {connection, session}) {
            if (h != nullptr) {
                WinHttpCloseHandle(h);
            }
        }
    }
};

// One call, shared by the caller and the thread that makes it.
struct Call {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool left = false;  // the caller has gone and closed the request
    HINTERNET request = nullptr;
    UpstreamReply reply;
};

std::string Failure(const char* step) {
    DWORD code = GetLastError();
    // Wine reports the socket's WSAETIMEDOUT where Windows reports its own time-out.
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) {
        return "timed out";
    }
    return std::string(step) + " failed (WinHTTP error " + std::to_string(code) + ")";
}

// The request on the call's thread.
UpstreamReply Perform(const std::string& url, int timeout, Call& call) {
    UpstreamReply reply;
    std::wstring address = Widened(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (address.empty() || !WinHttpCrackUrl(address.c_str(), 0, 0, &parts) ||
        parts.dwHostNameLength == 0 ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        reply.error = "not an http or https address: " + url;
        return reply;
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                          std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) {
        target = L"/";
    }

    Handles h;
    h.session = OpenSession(secure);
    if (h.session == nullptr) {
        reply.error = Failure("WinHttpOpen");
        return reply;
    }
    h.connection = WinHttpConnect(h.session, host.c_str(), parts.nPort, 0);
    if (h.connection == nullptr) {
        reply.error = Failure("WinHttpConnect");
        return reply;
    }
    HINTERNET request =
        WinHttpOpenRequest(h.connection, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (request == nullptr) {
        reply.error = Failure("WinHttpOpenRequest");
        return reply;
    }
    {
        std::lock_guard<std::mutex> lock(call.mutex);
        if (call.left) {
            WinHttpCloseHandle(request);
            reply.error = "abandoned";
            return reply;
        }
        call.request = request;
    }
    // As the Linux client: no redirects, connect within 5 s, and no wait longer than the whole
    // time. No connection is kept open either: one call per city and half hour has no use for
    // one, and a kept one would hold the service's connection after the answer. Decompression
    // (Windows 8.1 and later) is asked for but not needed: without it the answer comes plain.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled));
    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
    WinHttpSetOption(request, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof(decompression));
    WinHttpSetTimeouts(request, timeout, std::min(timeout, ConnectLimitMs), timeout, timeout);
    // The wait for the status line has a limit of its own (90 s unless set).
    DWORD responseWait = static_cast<DWORD>(timeout);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseWait,
                     sizeof(responseWait));

    bool ok = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                                 0, 0, 0) &&
              WinHttpReceiveResponse(request, nullptr);
    std::string error = ok ? "" : Failure("the request");
    DWORD status = 0;
    if (ok) {
        DWORD size = sizeof(status);
        ok = WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                 WINHTTP_NO_HEADER_INDEX);
        error = ok ? "" : Failure("reading the status");
    }
    std::string body;
    while (ok) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            ok = false;
            error = Failure("reading the answer");
            break;
        }
        if (available == 0) {
            break;
        }
        if (body.size() + available > ReplyByteLimit) {
            ok = false;
            error = "reply too large";
            break;
        }
        std::size_t at = body.size();
        body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(request, body.data() + at, available, &read)) {
            ok = false;
            error = Failure("reading the answer");
            break;
        }
        body.resize(at + read);
    }
    {
        std::lock_guard<std::mutex> lock(call.mutex);
        if (!call.left) {
            WinHttpCloseHandle(request);
        }
        call.request = nullptr;
    }
    reply.status = static_cast<int>(status);
    if (!ok) {
        reply.error = error;
        return reply;
    }
    reply.body = std::move(body);
    reply.ok = status == 200;
    if (!reply.ok) {
        reply.error = "HTTP status " + std::to_string(status);
    }
    return reply;
}

}  // namespace

UpstreamReply UpstreamGet(const std::string& url, int timeoutMs,
                          const std::function<bool()>& cancelled) {
    const int timeout = std::max(1, timeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    auto call = std::make_shared<Call>();
    std::thread([call, url, timeout] {
        UpstreamReply reply = Perform(url, timeout, *call);
        std::lock_guard<std::mutex> lock(call->mutex);
        call->reply = std::move(reply);
        call->done = true;
        call->finished.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(call->mutex);
    for (;;) {
        if (call->finished.wait_for(lock, std::chrono::milliseconds(WaitSliceMs),
                                    [&] { return call->done; })) {
            return std::move(call->reply);
        }
        bool late = std::chrono::steady_clock::now() >= deadline;
        if (late || (cancelled && cancelled())) {
            // Left to end on its own; closing the request ends its wait where the system can.
            call->left = true;
            if (call->request != nullptr) {
                WinHttpCloseHandle(call->request);
            }
            UpstreamReply reply;
            reply.error = late ? "timed out" : "cancelled";
            return reply;
        }
    }
}
