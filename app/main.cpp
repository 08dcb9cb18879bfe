// The program: the SDL platform under the shell.
#include "app/app.h"
#include "platform/sdl/sdl_platform.h"

int main()
{
    InstallSdlPlatform();
    EntryPoint();
}
