// Threads over std::thread, Sleep over sleep_for unless a backend installed its own
// clock. A thread handle owns its thread:
// CloseHandle joins a thread whose routine has returned and detaches one still
// running (a Win32 handle close never waits). The state the routine touches is shared
// with the handle, so either may go first. A WebAssembly build without threads cannot
// start one (std::thread aborts there): CreateThread then fails, as it may anywhere.
#include "platform/win32/win32.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/win32/win32_backend.h"

namespace {
std::atomic<SleepHandler> s_sleepHandler{nullptr};
}

struct ThreadHandle {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define ORVANEL_NO_THREADS 1
#endif

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD, DWORD* threadId)
{
    if (!start)
        return nullptr;
#ifdef ORVANEL_NO_THREADS
    (void)param;
    (void)threadId;
    return nullptr;
#endif
    ThreadHandle* handle = new ThreadHandle;
    handle->finished = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished = handle->finished;
    handle->thread = std::thread([start, param, finished] {
        start(param);
        finished->store(true, std::memory_order_release);
    });
    if (threadId)
        *threadId = (DWORD)std::hash<std::thread::id>{}(handle->thread.get_id());
    return handle;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    ThreadHandle* handle = (ThreadHandle*)thread;
    if (!handle || !handle->thread.joinable())
        return FALSE;
        // Best effort: real-time scheduling needs a privilege most users lack, and a
        // refusal leaves the thread at normal priority, which is what the caller gets.
#ifndef ORVANEL_NO_THREADS
    if (priority >= THREAD_PRIORITY_HIGHEST) {
        sched_param param{};
        int policy = SCHED_FIFO;
        param.sched_priority =
            priority >= THREAD_PRIORITY_TIME_CRITICAL ? sched_get_priority_max(policy) : sched_get_priority_min(policy);
        pthread_setschedparam(handle->thread.native_handle(), policy, &param);
    }
#else
    (void)priority;
#endif
    return TRUE;
}

BOOL CloseHandle(HANDLE object)
{
    ThreadHandle* handle = (ThreadHandle*)object;
    if (!handle)
        return FALSE;
    if (handle->thread.joinable()) {
        if (handle->finished->load(std::memory_order_acquire)) {
            handle->thread.join();
        } else {
            handle->thread.detach();
        }
    }
    delete handle;
    return TRUE;
}

void SetSleepHandler(SleepHandler handler) { s_sleepHandler.store(handler, std::memory_order_release); }

void Sleep(DWORD milliseconds)
{
    SleepHandler handler = s_sleepHandler.load(std::memory_order_acquire);
    if (handler != nullptr) {
        handler(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
