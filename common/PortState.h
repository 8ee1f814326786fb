// The broker's port as its state machine (CIOManager) reports it: the current state, the state it
// is moving towards, what the main window must do after an operation, and the record the main
// window and the tray icon read. The numbers travel to the configuration utility (PORT_STATUS),
// so they are kept as they stand.
#pragma once

#include <orv/platform/Types.h>

#include <string>

enum class PortState : DWORD {
    ShutDown = 0,             // the state machine has shut down; accepts no request
    Uninitialized = 1,        // no OBEX server; start state
    ErrorNotSetup = 2,        // the settings name no port or no still-image device
    ErrorNotAvailable = 3,    // the OBEX server could not be created, initialised or enabled
    Activated = 4,            // transient: settings (re)read, the OBEX server created or released
    Disabled = 5,             // communication off; no OBEX server
    DisablePending = 6,       // waiting for OBEXDisabled (disable timer)
    Initialized = 7,          // OBEX server created and initialised, not enabled
    ErrorCantListen = 8,      // the port is in use by another program
    EnablePending = 9,        // waiting for OBEXEnabled (enable timer)
    Enabled = 10,             // listening for the appliance
    Connected = 11,           // the appliance's link is up
    SelfDisabled = 12,        // infrared was switched off in the control panel
    CancelPending = 13,       // a transfer is being cancelled (cancel timer)
};

// The state the port should reach; None while no transition runs.
enum class PortDesiredState : DWORD {
    None = 0,
    Uninitialized = 1,   // shut down
    Disabled = 2,
    Enabled = 3,
};

// What the main window does after a port operation.
enum class HowToOpenKutil : DWORD {
    Nothing = 0,
    Open = 1,            // open the configuration utility
    UserSetup = 2,       // open it with "/UserSetup"
    Reset = 3,           // open it with "/Reset": the settings are insufficient
    CommInitError = 4,   // show the communication-initialisation error dialog first
};

struct PortInfo {
    std::string strPortName;                                    // "SelPortName"
    PortDesiredState eDesiredState = PortDesiredState::None;
    DWORD dwPortType = 0;                                       // "SelPortType": 0 none, 1 infrared, 2 serial
    PortState eCurrentState = PortState::Uninitialized;
};
