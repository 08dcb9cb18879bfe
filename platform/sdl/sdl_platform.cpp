/*
 * Installs the SDL window backend, the presenter that draws into it, and the audio sink.
 */
#include "platform/sdl/sdl_platform.h"

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_present.h"
#include "platform/sdl/sdl_window.h"

void InstallSdlPlatform()
{
    InstallSdlWindow();
    InstallSdlPresenter();
    InstallSdlAudio();
}
