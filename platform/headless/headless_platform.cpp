/*
 * Installs the window backend, the presenter and the audio sink, in that order.
 */
#include "platform/headless/headless_platform.h"

#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_frame.h"
#include "platform/headless/headless_window.h"

void InstallHeadlessPlatform()
{
    InstallHeadlessWindow();
    InstallHeadlessPresenter();
    InstallHeadlessAudio();
}
