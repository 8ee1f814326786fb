// The plug-in's application object: its InitInstance runs when the library is loaded (the
// module's attach hook) and hands over to the custom layer's VpiCustomInitInstance, whose FALSE
// refuses the load; its ExitInstance runs when the library is unloaded, and also after a refused
// load, so that the custom layer can release what it had set up.
#pragma once

#include <orv/platform/Types.h>

class CVpiSample1App {
public:
    BOOL InitInstance();
    int ExitInstance();
};
