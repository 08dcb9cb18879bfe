// The whole road, start-up to exit, through EntryPoint on the headless platform. Each
// run ends the process, so each is a death test; the exit hook prints what the run left
// behind (message boxes, loop turns, tune, the stand-in call log) for the regex.
#include "app/app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio/song_table.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_window.h"
#include "tests/support/faulty_device.h"
#include "tests/support/faulty_gdi.h"

using testing::ExitedWithCode;

static void Report(UINT)
{
    fprintf(stderr, "boxes=%u pumps=%u tune=%d\n%s", HeadlessMessageBoxCount(), HeadlessPumpCount(), g_tuneIndex,
            HeadlessCallLog());
}

// Installs the platform with the counter at `counter` and the report on exit.
static void Prepare(uint64_t counter = 0)
{
    InstallHeadlessPlatform();
    HeadlessSetCounter(counter);
    HeadlessSetExitHook(Report);
}

static void Escape() { HeadlessPostMessage(WM_KEYDOWN, VK_ESCAPE, 0); }

TEST(ShellDeathTest, StartUpAndShutdownOrder)
{
    const char* order = "GetModuleHandleA\n"
                        "RegisterClassA\\(Orvanel\\)\n"
                        "CreateWindowExA\\(Orvanel\\)\n"
                        "ShowCursor\\(0\\)\n"
                        "ShowWindow\\(5\\)\n"
                        "SendMessage\\(0x0006,1\\)\n" // showing activates, synchronously
                        "DefWindowProcA\\(0x0006,1\\)\n"
                        "UpdateWindow\n"
                        "CoInitialize\n"
                        ".*QueryPerformanceCounter\\(7\\)\n" // the start tune, after the device and effects
                        ".*ShowWindow\\(10\\)\n"
                        "SendMessage\\(0x0006,1\\)\n"
                        "DefWindowProcA\\(0x0006,1\\)\n"
                        "UpdateWindow\n"
                        "(.*\n)?QueryPerformanceFrequency\n" // ClockStart, right before the loop
                        "QueryPerformanceCounter\\(7\\)\n"
                        "DispatchMessageA\\(0x0100,27\\)\n" // Escape, before any frame
                        ".*CoUninitialize\n"
                        "ShowCursor\\(1\\)\n"
                        "ExitProcess\\(0\\)\n$";
    EXPECT_EXIT(
        {
            Prepare(7);
            Escape();
            EntryPoint();
        },
        ExitedWithCode(0), std::string("boxes=0 pumps=1 tune=1\n") + order);
}

// Each of these ends the run at the first turn of the loop, with no message box and no
// frame drawn after it.
TEST(ShellDeathTest, EndingsAtTheFirstMessage)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    static const Case CASES[] = {
        {"escape", WM_KEYDOWN, VK_ESCAPE},
        {"close", WM_CLOSE, 0},
        {"quit", WM_QUIT, 0},
        {"destroy", WM_DESTROY, 0},
        {"deactivated", WM_ACTIVATE, WA_INACTIVE},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        char dispatched[64];
        snprintf(dispatched, sizeof(dispatched), "DispatchMessageA\\(0x%04x,%u\\)\n", c.message, (unsigned)c.wParam);
        EXPECT_EXIT(
            {
                Prepare();
                HeadlessPostMessage(c.message, c.wParam, 0);
                EntryPoint();
            },
            ExitedWithCode(0),
            std::string("boxes=0 pumps=1 .*") + dispatched + "(DefWindowProcA[^\n]*\n)?(.*\n)?CoUninitialize\n");
    }
}

static void EscapeAtFourthPump(uint32_t pump)
{
    if (pump == 4)
        Escape();
}

TEST(ShellDeathTest, MinimisedDeactivationKeepsRunning)
{
    // Low word WA_INACTIVE, high word the minimised flag: the whole wParam is non-zero.
    EXPECT_EXIT(
        {
            Prepare();
            HeadlessPostMessage(WM_ACTIVATE, 0x10000, 0);
            HeadlessSetPumpHook(EscapeAtFourthPump);
            EntryPoint();
        },
        ExitedWithCode(0),
        "boxes=0 pumps=4 .*DispatchMessageA\\(0x0006,65536\\)\n.*QueryPerformanceCounter.*"
        "QueryPerformanceCounter.*DispatchMessageA\\(0x0100,27\\)\n");
}

TEST(ShellDeathTest, MessagesThatDoNotEndTheRun)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        const char* log;
    };
    static const Case CASES[] = {
        {"other key", WM_KEYDOWN, 'A', "DispatchMessageA\\(0x0100,65\\)\nDefWindowProcA\\(0x0100,65\\)\n"},
        {"key up", WM_KEYUP, VK_ESCAPE, "DispatchMessageA\\(0x0101,27\\)\nDefWindowProcA\\(0x0101,27\\)\n"},
        {"paint", WM_PAINT, 0, "DispatchMessageA\\(0x000f,0\\)\nValidateRect\nDispatchMessageA\\(0x0100,27\\)"},
        {"click-activated", WM_ACTIVATE, WA_CLICKACTIVE,
         "DispatchMessageA\\(0x0006,2\\)\nDefWindowProcA\\(0x0006,2\\)\n"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                Prepare();
                HeadlessPostMessage(c.message, c.wParam, 0);
                Escape();
                EntryPoint();
            },
            ExitedWithCode(0), std::string("boxes=0 pumps=2 .*") + c.log);
    }
}

// Only the low 32 bits of the count, unsigned, modulo 6.
TEST(ShellDeathTest, StartTuneFromTheCounter)
{
    struct Case {
        uint64_t counter;
        int tune;
    };
    static const Case CASES[] = {
        {0, 0},
        {5, 5},
        {6, 0},
        {0xFFFFFFFFull, 3},  // 4294967295 = 6 x 715827882 + 3
        {0x100000002ull, 2}, // the whole count would give 0
        {0x123456789ull, 5}, // low word 591751049 = 6 x 98625174 + 5; the whole count gives 3
        {0x80000001ull, 3},  // 2147483649 unsigned; a signed low word would give -1
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.counter);
        EXPECT_EXIT(
            {
                Prepare(c.counter);
                Escape();
                EntryPoint();
            },
            ExitedWithCode(0), "boxes=0 pumps=1 tune=" + std::to_string(c.tune) + "\n");
    }
}

static void RightClick() { HeadlessPostMessage(WM_CONTEXTMENU, (WPARAM)g_window, 0); }

// Right clicks advance the tune, 6 of them come back to the start; without sound there
// is one box at start-up and clicks change nothing.
TEST(ShellDeathTest, RightClicksChangeTheTuneOnlyWithSound)
{
    struct Case {
        const char* name;
        bool sound;
        int clicks;
        const char* expected;
    };
    static const Case CASES[] = {
        {"one click", true, 1, "boxes=0 pumps=2 tune=3\n"},
        {"six clicks", true, 6, "boxes=0 pumps=7 tune=2\n"},
        {"no sound", false, 3,
         "Orvanel: Error during initialization of Sonorel\nboxes=1 pumps=4 tune=2\n.*MessageBoxA\\(Error during "
         "initialization of Sonorel\\)\nShowWindow\\(10\\)"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                Prepare(2);
                HeadlessAudioSetFailOpen(!c.sound);
                for (int i = 0; i < c.clicks; i++)
                    RightClick();
                Escape();
                EntryPoint();
            },
            ExitedWithCode(0), c.expected);
    }
}

// A failing Init ends the run with its message, shown after the device and COM are gone.
TEST(ShellDeathTest, EffectFailuresEndWithTheirMessage)
{
    struct Case {
        const char* name;
        void (*fault)();
        const char* message;
    };
    static const Case CASES[] = {
        {"logo", [] { g_deviceFaults.failAllVertexBuffers = true; }, "logo error"},
        {"galaxy", [] { g_deviceFaults.failVertexBufferCall = 4; }, "galaxy error"}, // after the logo's three
        {"text", [] { g_gdiFaults.failCreateFontFrom = 2; }, "text error"},          // the logo's font is the first
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                Prepare();
                ResetDeviceFaults();
                ResetGdiFaults();
                c.fault();
                EntryPoint();
            },
            ExitedWithCode(0),
            std::string("Orvanel: ") + c.message +
                "\nboxes=1 pumps=0 .*CoUninitialize\nShowCursor\\(1\\)\nMessageBoxA\\(" + c.message +
                "\\)\nExitProcess\\(0\\)\n$");
    }
}
