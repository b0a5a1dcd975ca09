// The browser view's guard: a temporary namespace handler of this process, registered with
// urlmon's session in front of every scheme's own handler, that refuses every load the view rule
// (platform/view_rule.h) does not allow and hands the allowed ones to the scheme's own handler.
//
// Why markup cannot get past it: the web browser control's engine loads everything it fetches
// (the page, pictures, style sheets, frames, objects' data, fonts) through urlmon, and urlmon
// asks the handler registered for the address's scheme to start each load. A temporary handler
// registered through IInternetSession::RegisterNameSpace is asked before the system's handler for
// that scheme (urlmon keeps the newest registration first), in this process, for every binding.
// A page can only name addresses; it cannot register, remove or reorder handlers, so each load it
// causes comes here with the address that will be loaded, before any request is made. Schemes
// with a handler in the registry are all covered (the list is read when the guard is installed),
// and the usual ones are registered whether listed or not; a scheme that has no handler at all
// cannot be loaded by urlmon.
// A host security manager (QueryService for SID_SInternetSecurityManager) was not used: the
// engine asks it whether an action is allowed in a zone, not about each load, so it could not
// name the image folder; the ambient download control covers the actions (scripts, ActiveX).
#include <urlmon.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/view_rule.h"
#include "platform/win32/ui_internal.h"

namespace {

// Registered even when the registry does not list them (data: and about: are the engine's own
// on some systems).
constexpr const wchar_t* usualSchemes[] = {
    L"http",       L"https",    L"ftp",     L"file",    L"data",    L"about",      L"res",
    L"mk",         L"its",      L"ms-its",  L"mhtml",   L"local",   L"cdl",        L"gopher",
    L"javascript", L"vbscript", L"wyciwyg", L"ms-help", L"ms-appx", L"ms-appdata",
};

struct GuardState {
    std::vector<std::pair<const void*, std::string>> pages;  // each live view's page, UTF-8
    std::vector<std::wstring> schemes;                       // registered while a view lives
    std::vector<std::wstring> asked;  // the latest addresses asked for, for tests
};

constexpr std::size_t askedKept = 256;

SRWLOCK guardLock = SRWLOCK_INIT;

GuardState& State() {
    static auto* state = new GuardState;  // outlives any late load at exit
    return *state;
}

std::string Utf8(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string out(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), length, nullptr,
                            nullptr);
    }
    return out;
}

bool MayLoad(const wchar_t* address) {
    const std::string wanted = Utf8(address);
    AcquireSRWLockExclusive(&guardLock);
    GuardState& state = State();
    if (state.asked.size() == askedKept) {
        state.asked.erase(state.asked.begin());
    }
    state.asked.emplace_back(address);
    bool allowed = false;
    for (const auto& [view, page] : state.pages) {
        allowed = allowed || ViewMayLoad(page, wanted, FileNames::Windows);
    }
    ReleaseSRWLockExclusive(&guardLock);
    return allowed;
}

// The handler the address's scheme has without the guard, from HKCR\PROTOCOLS\Handler.
IInternetProtocol* SchemeOwnHandler(const std::wstring& address) {
    const std::size_t colon = address.find(L':');
    if (colon == std::wstring::npos || colon == 0) {
        return nullptr;
    }
    const std::wstring scheme = address.substr(0, colon);
    CLSID handler = CLSID_NULL;
    wchar_t text[64] = {};
    DWORD size = sizeof text - sizeof text[0];
    if (RegGetValueW(HKEY_CLASSES_ROOT, (L"PROTOCOLS\\Handler\\" + scheme).c_str(), L"CLSID",
                     RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS ||
        FAILED(CLSIDFromString(text, &handler))) {
        if (_wcsicmp(scheme.c_str(), L"file") != 0) {
            return nullptr;
        }
        handler = CLSID_FileProtocol;
    }
    IInternetProtocol* own = nullptr;
    if (FAILED(CoCreateInstance(handler, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetProtocol,
                                reinterpret_cast<void**>(&own)))) {
        return nullptr;
    }
    return own;
}

// One load. urlmon may aggregate it (the outer object is its binding), so IUnknown goes to the
// outer object and the object's own IUnknown is a separate, non-delegating one.
class GuardedLoad final : public IInternetProtocol {
  public:
    explicit GuardedLoad(IUnknown* outer) : outer_(outer != nullptr ? outer : &self_) {
        self_.load = this;
    }
    IUnknown* Self() { return &self_; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        return outer_->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    STDMETHODIMP Start(LPCWSTR address, IInternetProtocolSink* sink, IInternetBindInfo* info,
                       DWORD flags, HANDLE_PTR reserved) override {
        if (address == nullptr || sink == nullptr || info == nullptr || own_ != nullptr) {
            return E_INVALIDARG;
        }
        if (!MayLoad(address) || (own_ = SchemeOwnHandler(address)) == nullptr) {
            // Never INET_E_USE_DEFAULT_PROTOCOLHANDLER: that would hand the load on.
            return E_ACCESSDENIED;
        }
        return own_->Start(address, sink, info, flags, reserved);
    }
    STDMETHODIMP Continue(PROTOCOLDATA* data) override {
        return own_ != nullptr ? own_->Continue(data) : E_UNEXPECTED;
    }
    STDMETHODIMP Abort(HRESULT reason, DWORD options) override {
        return own_ != nullptr ? own_->Abort(reason, options) : S_OK;
    }
    STDMETHODIMP Terminate(DWORD options) override {
        return own_ != nullptr ? own_->Terminate(options) : S_OK;
    }
    STDMETHODIMP Suspend() override { return own_ != nullptr ? own_->Suspend() : E_NOTIMPL; }
    STDMETHODIMP Resume() override { return own_ != nullptr ? own_->Resume() : E_NOTIMPL; }
    STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
        if (own_ != nullptr) {
            return own_->Read(buffer, size, read);
        }
        if (read != nullptr) {
            *read = 0;
        }
        return S_FALSE;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return own_ != nullptr ? own_->Seek(move, origin, position) : E_NOTIMPL;
    }
    STDMETHODIMP LockRequest(DWORD options) override {
        return own_ != nullptr ? own_->LockRequest(options) : S_OK;
    }
    STDMETHODIMP UnlockRequest() override { return own_ != nullptr ? own_->UnlockRequest() : S_OK; }

  private:
    struct NonDelegating final : public IUnknown {
        GuardedLoad* load = nullptr;
        LONG references = 1;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            if (iid == IID_IUnknown) {
                *out = static_cast<IUnknown*>(this);
            } else if (iid == IID_IInternetProtocolRoot || iid == IID_IInternetProtocol) {
                *out = static_cast<IInternetProtocol*>(load);
            } else {
                *out = nullptr;
                return E_NOINTERFACE;
            }
            static_cast<IUnknown*>(*out)->AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&references)); }
        STDMETHODIMP_(ULONG) Release() override {
            LONG left = InterlockedDecrement(&references);
            if (left == 0) {
                delete load;
            }
            return ULONG(left);
        }
    };

    ~GuardedLoad() {
        if (own_ != nullptr) {
            own_->Release();
        }
    }

    NonDelegating self_;
    IUnknown* outer_;
    IInternetProtocol* own_ = nullptr;
};

// One factory for the whole process; it is never freed.
struct GuardFactory final : public IClassFactory {
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        // No IInternetProtocolInfo: addresses are parsed and combined as the scheme's own
        // handler does it.
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer != nullptr && iid != IID_IUnknown) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* load = new GuardedLoad(outer);
        HRESULT result = load->Self()->QueryInterface(iid, out);
        load->Self()->Release();
        return result;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

GuardFactory guardFactory;

std::vector<std::wstring> SchemesToGuard() {
    std::vector<std::wstring> schemes(std::begin(usualSchemes), std::end(usualSchemes));
    HKEY handlers = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler", 0, KEY_READ, &handlers) ==
        ERROR_SUCCESS) {
        wchar_t name[256];
        DWORD length = 256;
        for (DWORD index = 0; RegEnumKeyExW(handlers, index, name, &length, nullptr, nullptr,
                                            nullptr, nullptr) == ERROR_SUCCESS;
             ++index, length = 256) {
            bool listed = std::any_of(schemes.begin(), schemes.end(), [&](const std::wstring& s) {
                return _wcsicmp(s.c_str(), name) == 0;
            });
            if (!listed) {
                schemes.emplace_back(name);
            }
        }
        RegCloseKey(handlers);
    }
    return schemes;
}

void Unregister(IInternetSession* session, std::vector<std::wstring>* schemes) {
    for (const std::wstring& scheme : *schemes) {
        session->UnregisterNameSpace(&guardFactory, scheme.c_str());
    }
    schemes->clear();
}

}  // namespace

bool ViewGuardAddView(const void* view) {
    AcquireSRWLockExclusive(&guardLock);
    GuardState& state = State();
    bool installed = !state.schemes.empty();
    if (!installed) {
        IInternetSession* session = nullptr;
        if (SUCCEEDED(CoInternetGetSession(0, &session, 0)) && session != nullptr) {
            installed = true;
            for (const std::wstring& scheme : SchemesToGuard()) {
                if (FAILED(session->RegisterNameSpace(&guardFactory, CLSID_NULL, scheme.c_str(), 0,
                                                      nullptr, 0))) {
                    installed = false;
                    break;
                }
                state.schemes.push_back(scheme);
            }
            if (!installed) {
                Unregister(session, &state.schemes);
            }
            session->Release();
        }
    }
    if (installed) {
        state.pages.emplace_back(view, std::string());
    }
    ReleaseSRWLockExclusive(&guardLock);
    return installed;
}

void ViewGuardRemoveView(const void* view) {
    AcquireSRWLockExclusive(&guardLock);
    GuardState& state = State();
    const auto before = state.pages.size();
    state.pages.erase(std::remove_if(state.pages.begin(), state.pages.end(),
                                     [&](const auto& each) { return each.first == view; }),
                      state.pages.end());
    IInternetSession* session = nullptr;
    if (before != state.pages.size() && state.pages.empty() &&
        SUCCEEDED(CoInternetGetSession(0, &session, 0)) && session != nullptr) {
        Unregister(session, &state.schemes);
        session->Release();
    }
    ReleaseSRWLockExclusive(&guardLock);
}

void ViewGuardSetPage(const void* view, const std::wstring& pagePath) {
    AcquireSRWLockExclusive(&guardLock);
    for (auto& [each, page] : State().pages) {
        if (each == view) {
            page = Utf8(pagePath);
        }
    }
    ReleaseSRWLockExclusive(&guardLock);
}

std::vector<std::wstring> ViewGuardAsked() {
    AcquireSRWLockExclusive(&guardLock);
    std::vector<std::wstring> asked = State().asked;
    ReleaseSRWLockExclusive(&guardLock);
    return asked;
}
