// The layer's state that is one per process, shared by the program and every module loaded in it.
//
// The layer is a static library linked into every module, so each module has its own copy of the
// layer's globals. What must be one per process (the module table, COM's servers and the COM
// count of each thread) lives in one CProcessState that the program creates: every executable
// exports OrvProcessState (the build adds the export to each executable that links the layer),
// and each copy of the layer finds it with dlsym(RTLD_DEFAULT). All copies are built from the same
// source in one build, so they agree on its layout. Internal to platform/.
#pragma once

#include <orv/platform/Module.h>

#include <pthread.h>

#include <map>
#include <mutex>
#include <set>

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
    std::set<HMODULE> comServers;   // servers COM holds one load of; mutexCom

    pthread_key_t keyComInits;   // per thread: its CoInitialize count, stored as the pointer value
};

// The process's state: the program's, or this copy's own when the program exports none.
CProcessState& ProcessState();

} // namespace orv::platform

extern "C" ORV_EXPORT orv::platform::CProcessState* OrvProcessState() noexcept;
