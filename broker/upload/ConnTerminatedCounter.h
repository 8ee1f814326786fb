// The number of "Connection Terminated" dialogs that exist in the broker. Such a dialog is modal
// and keeps dispatching the broker's events while it is up; the upload session declines a new
// session meanwhile. The dialog holds one CConnTerminatedCounter for its whole life.
//
// User-interface thread only.
#pragma once

class CConnTerminatedCounter {
public:
    CConnTerminatedCounter();    // one dialog more
    ~CConnTerminatedCounter();   // one fewer, never below 0
    CConnTerminatedCounter(const CConnTerminatedCounter&) = delete;
    CConnTerminatedCounter& operator=(const CConnTerminatedCounter&) = delete;

    static int OpenDialogs();
};
