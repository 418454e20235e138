// setup.exe: the suite's installer shell.
#include <windows.h>

#include "ui/setup_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    ui::CSetupApp app;
    if (!app.InitInstance(commandLine))
        return 0;
    return app.Run();
}
