#!/usr/bin/env bash
# Shows why the embedded way's fetch runs on a thread of the system's own: under wine on a busy machine,
# a thread started with std::thread (the toolchain's pthreads) now and then does not run before the
# deadline its starter waits for, though its work takes no time at all.
#
# A C++ program of the shape of the fetch starts a thread 300 times that hands back a number at once;
# the starter waits for it, 5 s at most. With std::thread, a detached thread, a mutex and a condition
# variable (as the fetch did); then with _beginthreadex and an event (as it does now). Eight copies of
# each run at once beside eight busy loops; each prints how many of its waits reached the deadline.
# Seen here: a few in 2,400 with std::thread, none with the system's threads.
#   bash tools/wine_threads.sh [WORK_DIR]     (a prefix of its own is made there unless WINEPREFIX
#                                              names one: one to two minutes)
set -euo pipefail

work="${1:-$(mktemp -d)}"
mkdir -p "$work/home"
export WINEPREFIX="${WINEPREFIX:-$work/prefix}" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64

cat >"$work/threads.cpp" <<'EOF'
#include <windows.h>
#include <process.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using Clock = std::chrono::steady_clock;

struct Shared {
    std::mutex lock;
    std::condition_variable ended;
    std::optional<int> result;
};

bool with_std_thread(int i) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    auto shared = std::make_shared<Shared>();
    std::thread([shared, i] {
        std::lock_guard<std::mutex> held(shared->lock);
        shared->result = i;
        shared->ended.notify_all();
    }).detach();
    std::unique_lock<std::mutex> held(shared->lock);
    return shared->ended.wait_until(held, deadline, [&] { return shared->result.has_value(); });
}

struct Handed {
    HANDLE ended;
    int result = 0;
    std::atomic<int> holders{2};
};

void let_go(Handed* h) {
    if (h->holders.fetch_sub(1) != 1) return;
    CloseHandle(h->ended);
    delete h;
}

unsigned __stdcall hand_back(void* argument) {
    auto* h = static_cast<Handed*>(argument);
    h->result = 1;
    SetEvent(h->ended);
    let_go(h);
    return 0;
}

bool with_system_thread(int) {
    auto* h = new Handed;
    h->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, hand_back, h, 0, nullptr)));
    const bool ended = WaitForSingleObject(h->ended, 5000) == WAIT_OBJECT_0;
    let_go(h);
    return ended;
}

int main(int argc, char** argv) {
    const bool std_thread = argc > 1 && std::strcmp(argv[1], "std::thread") == 0;
    int late = 0;
    for (int i = 0; i < 300; ++i) late += !(std_thread ? with_std_thread(i) : with_system_thread(i));
    std::printf("%s: %d of 300 waits reached the deadline\n", std_thread ? "std::thread" : "_beginthreadex", late);
}
EOF
x86_64-w64-mingw32-g++-posix -O2 -std=c++20 -static "$work/threads.cpp" -o "$work/threads.exe"

"$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1  # the session booted before anything is counted
busy=()
for i in $(seq 8); do
    (while :; do :; done) &
    busy+=("$!")
done
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT
for kind in std::thread _beginthreadex; do
    runs=()
    for i in $(seq 8); do
        "$wine" "$work/threads.exe" "$kind" </dev/null 2>/dev/null &
        runs+=("$!")
    done
    wait "${runs[@]}"
done
