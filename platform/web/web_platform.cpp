#include "platform/web/web_platform.h"

#include "platform/raster/raster_queue.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_present.h"
#include "platform/web/web_window.h"

void InstallWebPlatform()
{
#ifndef __EMSCRIPTEN_PTHREADS__
    // The browser reports its cores, but a build without threads cannot start one.
    SetRasterThreads(1);
#endif
    InstallWebWindow();
    InstallWebPresenter();
    InstallWebAudio();
}
