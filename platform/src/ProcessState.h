// The layer's state that is one per process: the module table, COM's servers and the COM count of
// each thread. The layer is one shared library per process, so this is simply its own static.
// Internal to platform/.
#pragma once

#include <orv/platform/Module.h>

#include <pthread.h>

#include <map>
#include <mutex>

namespace orv::platform {

struct CLoadedModule {
    void* pDl;      // dlopen handle: the one reference the table holds on the image
    DWORD nLoads;   // LoadLibrary calls not yet freed
};

struct CProcessState {
    CProcessState() { pthread_key_create(&keyComInits, nullptr); }

    // The loader lock: recursive, so that a module may load others while it attaches.
    std::recursive_mutex mutexLoader;
    std::map<HMODULE, CLoadedModule> modules;   // mutexLoader

    // Held while a server's DllCanUnloadNow is asked; recursive, as the server may use COM.
    std::recursive_mutex mutexCom;
    // Servers COM holds one load of, each with the tick since which its DllCanUnloadNow has
    // answered S_OK (0 while it has not); mutexCom
    std::map<HMODULE, ULONGLONG> comServers;

    pthread_key_t keyComInits;   // per thread: its CoInitialize count, stored as the pointer value
};

CProcessState& ProcessState();

} // namespace orv::platform
