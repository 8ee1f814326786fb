// The COM runtime: in-process servers only.
//
// IUnknown and IClassFactory are abstract classes whose virtual functions sit in the slots of the
// COM interfaces, without a virtual destructor (objects delete themselves in Release).
// CoCreateInstance finds a class's server in HKEY_CLASSES_ROOT "CLSID\{...}\InProcServer32"
// (default value: the module's full path), loads it through the module loader, asks its
// DllGetClassObject for a class factory and the factory for the object. COM keeps one load of
// every server it used; CoFreeUnusedLibraries releases it once the server's DllCanUnloadNow answers
// S_OK. CoInitialize counts per thread, for the program and every module alike.
#pragma once

#include <orv/platform/Api.h>
#include <orv/platform/Guid.h>
#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <cstddef>
#include <utility>

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;   // not virtual: no slot; an object is deleted by its own Release
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

// The entry points of an in-process server.
extern "C" ORV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept;
extern "C" ORV_EXPORT HRESULT DllCanUnloadNow(void) noexcept;

// S_OK for the thread's first call, S_FALSE for the following ones; each needs a CoUninitialize.
// pvReserved must be NULL (E_INVALIDARG).
ORV_PLATFORM_API HRESULT CoInitialize(void* pvReserved) noexcept;
ORV_PLATFORM_API void CoUninitialize() noexcept;

// CO_E_NOTINITIALIZED on a thread without CoInitialize; E_POINTER without ppv; REGDB_E_CLASSNOTREG
// for a class without an in-process server (or a context without CLSCTX_INPROC_SERVER);
// REGDB_E_READREGDB when its InProcServer32 key holds no module path; the loader's error as an
// HRESULT when the module does not load; CO_E_ERRORINDLL for a module without DllGetClassObject;
// else what the server answers.
ORV_PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                          void** ppv) noexcept;

// Releases COM's load of every server whose DllCanUnloadNow answers S_OK. Safe when the objects
// are released on the calling thread: an object's Release still runs in its server's code just
// after the server's count has dropped.
ORV_PLATFORM_API void CoFreeUnusedLibraries() noexcept;

// The same for objects released on other threads: a server is unloaded only by a call made at
// least dwUnloadDelay ms after an earlier call first found it idle, and idle ever since, so that
// a Release still returning through the server's code has long left it. 0 unloads at once.
ORV_PLATFORM_API void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved) noexcept;

// Owns one reference to a COM object and releases it once.
template <class T>
class CUniqueComPtr {
public:
    CUniqueComPtr() = default;
    explicit CUniqueComPtr(T* p) : m_p(p) {}
    CUniqueComPtr(CUniqueComPtr&& other) noexcept : m_p(other.Detach()) {}
    CUniqueComPtr& operator=(CUniqueComPtr&& other) noexcept
    {
        Reset(other.Detach());
        return *this;
    }
    CUniqueComPtr(const CUniqueComPtr&) = delete;
    CUniqueComPtr& operator=(const CUniqueComPtr&) = delete;
    ~CUniqueComPtr() { Reset(); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset(T* p = nullptr)
    {
        if (T* const pOld = std::exchange(m_p, p))
            pOld->Release();
    }
    // For an out parameter (void** ppv): releases what it held, then receives the new reference.
    void** Receive()
    {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }

private:
    T* m_p = nullptr;
};
