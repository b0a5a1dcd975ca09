// The browser view's guard under Wine. Wine has no engine to draw or load a page's pictures
// (Debian's Wine has no Gecko), so these tests drive the urlmon layer the way the control's engine
// does, in this process, after the view has been made and shown its page: every load the engine
// could make for a page goes through the same calls. A loopback server of the test's own must
// see no request at all.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2.h first: windows.h would bring the old winsock.h.
#include <urlmon.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "platform/win32/ui_internal.h"

namespace {

const std::string kPageBytes = "<html><body><img src=\"image/b0.gif\"></body></html>";
const std::string kPictureBytes("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
const std::string kSecretBytes = "secret";

// Counts the connections made to it; answers each with a short HTTP page.
class LoopbackServer {
  public:
    LoopbackServer() {
        listener_ = ListenOnLoopback(&port_);
        acceptor_ = std::thread([this] {
            while (true) {
                SOCKET client = accept(listener_, nullptr, nullptr);
                if (client == INVALID_SOCKET) {
                    return;
                }
                connections_++;
                // Answers first, so that no client (ftp waits for a greeting) waits on it, then
                // reads what the client sends until it closes or goes quiet.
                const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
                send(client, answer, int(sizeof answer - 1), 0);
                shutdown(client, SD_SEND);
                DWORD quiet = 2000;
                setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&quiet),
                           sizeof quiet);
                char request[4096];
                while (recv(client, request, sizeof request, 0) > 0) {
                }
                closesocket(client);
            }
        });
    }
    ~LoopbackServer() {
        closesocket(listener_);
        acceptor_.join();
        WSACleanup();
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }

  private:
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread acceptor_;
};

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream(path.c_str(), std::ios::binary) << bytes;
}

std::string ReadStream(IStream* stream) {
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
        bytes.append(buffer, read);
    }
    return bytes;
}

// Three ways into urlmon, as the engine binds: a blocking stream, a download to a file, and a
// URL moniker bound to storage. Each gives the loaded bytes, or nothing when the load failed.
struct Loaded {
    bool ok = false;
    std::string bytes;
};

Loaded OpenBlockingStream(const std::wstring& address, const std::wstring&) {
    Loaded loaded;
    IStream* stream = nullptr;
    if (SUCCEEDED(URLOpenBlockingStreamW(nullptr, address.c_str(), &stream, 0, nullptr)) &&
        stream != nullptr) {
        loaded = {true, ReadStream(stream)};
    }
    if (stream != nullptr) {
        stream->Release();
    }
    return loaded;
}

Loaded DownloadToFile(const std::wstring& address, const std::wstring& scratch) {
    const std::wstring target = scratch + L"downloaded";
    DeleteFileW(target.c_str());
    Loaded loaded;
    if (SUCCEEDED(URLDownloadToFileW(nullptr, address.c_str(), target.c_str(), 0, nullptr))) {
        loaded = {true, ReadFileBytes(target)};
    } else if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        loaded = {true, "a failed download left a file"};
    }
    DeleteFileW(target.c_str());
    return loaded;
}

Loaded BindMonikerToStorage(const std::wstring& address, const std::wstring&) {
    Loaded loaded;
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    IStream* stream = nullptr;
    if (SUCCEEDED(CreateURLMonikerEx(nullptr, address.c_str(), &moniker, URL_MK_UNIFORM)) &&
        SUCCEEDED(CreateBindCtx(0, &context)) &&
        SUCCEEDED(moniker->BindToStorage(context, nullptr, IID_IStream,
                                         reinterpret_cast<void**>(&stream))) &&
        stream != nullptr) {
        loaded = {true, ReadStream(stream)};
    }
    for (IUnknown* each : {static_cast<IUnknown*>(stream), static_cast<IUnknown*>(context),
                           static_cast<IUnknown*>(moniker)}) {
        if (each != nullptr) {
            each->Release();
        }
    }
    return loaded;
}

// Runs one load on a thread of its own and waits for it at most 30 s. A load that is let through
// can hang (Wine's ftp client waits for ever on a server that is no ftp server), and a test
// must fail, not hang, when the guard lets one through.
Loaded LoadWithin(Loaded (*load)(const std::wstring&, const std::wstring&),
                  const std::wstring& address, const std::wstring& scratch) {
    struct Job {
        Loaded (*load)(const std::wstring&, const std::wstring&);
        std::wstring address;
        std::wstring scratch;
        Loaded loaded;
    };
    auto* job = new Job{load, address, scratch, {}};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            auto* job = static_cast<Job*>(data);
            CoInitialize(nullptr);
            job->loaded = job->load(job->address, job->scratch);
            CoUninitialize();
            return 0;
        },
        job, 0, nullptr);
    if (thread == nullptr) {
        delete job;
        return {true, "no thread for the load"};
    }
    if (WaitForSingleObject(thread, 30000) != WAIT_OBJECT_0) {
        CloseHandle(thread);  // the job stays with the hung thread
        return {true, "the load did not end"};
    }
    CloseHandle(thread);
    Loaded loaded = job->loaded;
    delete job;
    return loaded;
}

// A page folder (tmp.htm, city.dat, image\b0.gif) in a fresh scratch folder, and the view made
// and showing tmp.htm as the program makes and shows it. The view's host is a message-only
// window: without a display Wine makes no other, and the guard needs none.
class ViewGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        scratch_ =
            std::wstring(temp) + L"lanchuan-view-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        folder_ = scratch_ + L"Varnel\\";
        CreateDirectoryW(scratch_.c_str(), nullptr);
        CreateDirectoryW(folder_.c_str(), nullptr);
        CreateDirectoryW((folder_ + L"image").c_str(), nullptr);
        WriteFileBytes(folder_ + L"tmp.htm", kPageBytes);
        WriteFileBytes(folder_ + L"city.dat", kSecretBytes);
        WriteFileBytes(folder_ + L"image\\b0.gif", kPictureBytes);
        WriteFileBytes(scratch_ + L"outside.txt", kSecretBytes);

        control_.layout.name = "view";
        control_.layout.kind = ControlKind::BrowserView;
        control_.layout.width = 400;
        control_.layout.height = 300;
        control_.id = 1;
        control_.window = CreateBrowser(&control_, HWND_MESSAGE);
        ASSERT_NE(control_.window, nullptr);
        ASSERT_NE(control_.browser, nullptr);
        const std::wstring page = folder_ + L"tmp.htm";
        ShowLocalPageIn(&control_, std::string(page.begin(), page.end()));
    }
    void TearDown() override {
        CloseView();
        for (const wchar_t* file : {L"Varnel\\image\\b0.gif", L"Varnel\\tmp.htm",
                                    L"Varnel\\city.dat", L"outside.txt", L"downloaded"}) {
            DeleteFileW((scratch_ + file).c_str());
        }
        RemoveDirectoryW((folder_ + L"image").c_str());
        RemoveDirectoryW(folder_.c_str());
        RemoveDirectoryW(scratch_.c_str());
        OleUninitialize();
    }
    void CloseView() {
        DestroyBrowser(&control_);
        if (control_.window != nullptr) {
            DestroyWindow(control_.window);
            control_.window = nullptr;
        }
    }
    // "file:///C:/x/y" of a path "C:\x\y".
    static std::wstring FileAddress(std::wstring path) {
        for (wchar_t& c : path) {
            if (c == L'\\') {
                c = L'/';
            }
        }
        return L"file:///" + path;
    }

    std::wstring scratch_;
    std::wstring folder_;
    ControlRecord control_;
};

TEST_F(ViewGuardTest, EveryLoadButThePageAndItsPicturesIsRefusedBeforeARequest) {
    LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    const std::wstring port = std::to_wstring(server.Port());
    const std::wstring folder = FileAddress(folder_);
    struct Case {
        std::wstring address;
        const std::string* expected;  // the bytes it loads; null: refused
        // A way that resolves dot segments before loading (as the engine does with an address
        // relative to its page) loads the page itself, which is allowed.
        bool isThePageOnceResolved = false;
    };
    const Case cases[] = {
        {folder + L"tmp.htm", &kPageBytes},
        {folder + L"image/b0.gif", &kPictureBytes},
        {folder_ + L"image\\b0.gif", &kPictureBytes},
        {L"http://127.0.0.1:" + port + L"/x", nullptr},
        {L"https://127.0.0.1:" + port + L"/x", nullptr},
        {L"ftp://127.0.0.1:" + port + L"/x", nullptr},
        {L"http://127.0.0.1:" + port + L"/image/b0.gif", nullptr},
        {folder + L"city.dat", nullptr},
        {FileAddress(scratch_) + L"outside.txt", nullptr},
        {folder + L"image/../city.dat", nullptr},
        {folder + L"image/../tmp.htm", nullptr, true},
        {folder + L"image/%2E%2E%2Fcity.dat", nullptr},
        {folder + L"image/%2e%2e%5Ccity.dat", nullptr},
        {folder + L"image/b0.gif?x=1", nullptr},
        {L"file://127.0.0.1/share/image/b0.gif", nullptr},
        {L"data:image/gif;base64,R0lGODlhAQABAAAAACw=", nullptr},
        {L"about:<b>x</b>", nullptr},
        {L"mk:@MSITStore:" + folder_ + L"x.chm::/a.htm", nullptr},
    };
    struct Way {
        const char* name;
        Loaded (*load)(const std::wstring&, const std::wstring&);
        bool resolvesDots;  // Wine's urlmon: only a URL_MK_UNIFORM moniker does
    };
    const Way ways[] = {{"URLOpenBlockingStreamW", OpenBlockingStream, false},
                        {"URLDownloadToFileW", DownloadToFile, false},
                        {"CreateURLMonikerEx + BindToStorage", BindMonikerToStorage, true}};
    for (const Way& way : ways) {
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(way.name) + " " +
                         std::string(each.address.begin(), each.address.end()));
            const std::string* expected =
                each.isThePageOnceResolved && way.resolvesDots ? &kPageBytes : each.expected;
            Loaded loaded = LoadWithin(way.load, each.address, scratch_);
            EXPECT_EQ(loaded.ok, expected != nullptr);
            if (expected != nullptr) {
                EXPECT_EQ(loaded.bytes, *expected);
            }
        }
    }
    EXPECT_EQ(server.Connections(), 0);
    // The refusals are the guard's: it was asked for the server's address.
    const std::vector<std::wstring> asked = ViewGuardAsked();
    const std::wstring serverAddress = L"http://127.0.0.1:" + port + L"/x";
    EXPECT_NE(std::find(asked.begin(), asked.end(), serverAddress), asked.end());

    // With the view gone, its guard is gone too, and the same load reaches the server: the zero
    // above is the guard's doing, not an unreachable server.
    CloseView();
    EXPECT_TRUE(OpenBlockingStream(serverAddress, scratch_).ok);
    EXPECT_EQ(server.Connections(), 1);
}

// The guard allows what the page shown now may load: another page, and the first page's
// pictures are refused.
TEST_F(ViewGuardTest, TheGuardFollowsThePageShown) {
    const std::wstring picture = FileAddress(folder_) + L"image/b0.gif";
    ASSERT_TRUE(OpenBlockingStream(picture, scratch_).ok);
    ShowLocalPageIn(&control_, std::string(scratch_.begin(), scratch_.end()) + "outside.txt");
    EXPECT_FALSE(OpenBlockingStream(picture, scratch_).ok);
    EXPECT_TRUE(OpenBlockingStream(FileAddress(scratch_) + L"outside.txt", scratch_).ok);
}

// Navigations the view did not start are cancelled in BeforeNavigate2, before any load. Wine's
// control navigates through windows of its own, so this needs a window that Wine can make: a
// display (label gui).
TEST(ViewNavigation, ANavigationTheViewDidNotStartIsRefused) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    HWND top = CreateWindowExA(0, "STATIC", "view", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    if (top == nullptr) {
        OleUninitialize();
        GTEST_SKIP() << "no window can be made: Wine has no display driver here";
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring page =
        std::wstring(temp) + L"lanchuan-nav-" + std::to_wstring(GetCurrentProcessId()) + L".htm";
    WriteFileBytes(page, kPageBytes);
    LoopbackServer server;
    ControlRecord control;
    control.layout.name = "view";
    control.layout.kind = ControlKind::BrowserView;
    control.layout.width = 400;
    control.layout.height = 300;
    control.window = CreateBrowser(&control, top);
    ASSERT_NE(control.window, nullptr);

    auto pumpPending = [] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    };
    // Waits for the control's events, which come through its windows' messages.
    auto pumpUntil = [](auto done) {
        const ULONGLONG deadline = GetTickCount64() + 20000;
        MSG message;
        while (!done() && GetTickCount64() < deadline) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
        }
        return done();
    };
    ShowLocalPageIn(&control, std::string(page.begin(), page.end()));
    ASSERT_TRUE(pumpUntil([&] { return BrowserLoadsOf(&control) >= 1; }));
    const std::string shown = BrowserAddressOf(&control);
    EXPECT_EQ(BrowserNavigationsRefusedOf(&control), 0);
    // The control's own load of its page went through the guard, which let it through.
    const std::vector<std::wstring> before = ViewGuardAsked();
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](const std::wstring& asked) {
        return asked.find(L"lanchuan-nav-") != std::wstring::npos;
    }));

    const std::wstring away = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/away";
    const std::wstring file = L"C:\\windows\\win.ini";
    ASSERT_TRUE(BrowserNavigateUnasked(&control, away));
    ASSERT_TRUE(BrowserNavigateUnasked(&control, file));
    EXPECT_TRUE(pumpUntil([&] { return BrowserNavigationsRefusedOf(&control) >= 2; }));
    // Once both are refused the view stays on its page, and neither reached the loading layer.
    pumpPending();
    EXPECT_EQ(BrowserAddressOf(&control), shown);
    EXPECT_EQ(server.Connections(), 0);
    for (const std::wstring& asked : ViewGuardAsked()) {
        EXPECT_EQ(asked.find(L"/away"), std::wstring::npos);
        EXPECT_EQ(asked.find(L"win.ini"), std::wstring::npos);
    }
    DestroyBrowser(&control);
    DestroyWindow(top);
    DeleteFileW(page.c_str());
    OleUninitialize();
}

}  // namespace
