// weather-site.exe as a child process: CreateProcess with its output on a pipe, inside a job
// that kills it when the test process ends, however it ends.
#include "site_process.h"

// Winsock before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <httplib.h>

#include <fstream>
#include <iterator>

namespace {

// weather-site.exe lies at SITE_BINARY_RELATIVE from this test's folder.
std::wstring SiteBinary() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path = path.substr(0, path.find_last_of(L"\\/") + 1);
    for (const char* c = SITE_BINARY_RELATIVE; *c != '\0'; ++c) {
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    }
    return path;
}

// Each byte becomes the wchar_t of the same value, so a byte 0xE9 turns into U+00E9.
std::wstring Widened(const std::string& text) {
    std::wstring wide;
    for (char c : text) {
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return wide;
}

std::wstring Quoted(const std::wstring& arg) {
    return L"\"" + arg + L"\"";
}

}  // namespace

SiteProcess::SiteProcess(const std::vector<std::string>& args, const std::string& errorLog) {
    // Inheritable, and CreateProcessW passes TRUE for inheriting, so the pipe's write end and the
    // error log reach the child as its standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return;
    }
    // Only the read end is made private, so the child never holds it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE errors = CreateFileW(Widened(errorLog).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring command = Quoted(SiteBinary());
    for (const std::string& a : args) {
        command += L" " + Quoted(Widened(a));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    // Standard error goes to the pipe instead when the log file could not be opened.
    startup.hStdError = errors != INVALID_HANDLE_VALUE ? errors : writeEnd;
    PROCESS_INFORMATION info{};
    // In a job that dies with this process, so that not even a crashed test leaves it running.
    job_ = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_ != nullptr) {
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    }
    // Suspended until it is in the job.
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                  nullptr, nullptr, &startup, &info);
    // The parent's copy of the write end must be closed, or ReadFile below would never see the
    // pipe end when the child exits without a ready line.
    CloseHandle(writeEnd);
    if (errors != INVALID_HANDLE_VALUE) {
        CloseHandle(errors);
    }
    if (!started) {
        CloseHandle(readEnd);
        return;
    }
    if (job_ != nullptr) {
        AssignProcessToJobObject(job_, info.hProcess);
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    // The ready line: "weather-site: listening on http://127.0.0.1:PORT".
    std::string line;
    char c;
    DWORD read = 0;
    // Reads a byte at a time until the newline, 256 bytes, the end of the pipe or a failed read.
    while (line.size() < 256 && ReadFile(readEnd, &c, 1, &read, nullptr) && read == 1 &&
           c != '\n') {
        line += c;
    }
    CloseHandle(readEnd);
    // port_ stays 0 when the line does not match.
    std::sscanf(line.c_str(), "weather-site: listening on http://127.0.0.1:%d", &port_);
}

SiteProcess::~SiteProcess() {
    if (process_ != nullptr) {
        // Killed with exit code 1 and given up to 5 s to end; closing the job afterwards kills
        // anything still in it.
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
        CloseHandle(process_);
    }
    if (job_ != nullptr) {
        CloseHandle(job_);
    }
}

SitePage SiteProcess::Get(const std::string& path) const {
    return GetPage(port_, path);
}

SitePage GetPage(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    // Both time-outs are in seconds; a failed request gives status 0 and an empty body.
    client.set_connection_timeout(5);
    client.set_read_timeout(15);
    httplib::Result result = client.Get(path.c_str());
    if (!result) {
        return {};
    }
    return {result->status, result->body};
}

int FreePort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    int port = 0;
    // Binding to port 0 gets a free port from Winsock; the socket is closed again, and 0 comes
    // back when binding failed.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    closesocket(s);
    return port;
}

std::string FileText(const std::string& path) {
    // Binary, so line endings stay as written; a file that cannot be opened gives an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
