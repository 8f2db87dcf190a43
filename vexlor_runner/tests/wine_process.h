// Runs a Windows program under wine for a test, as a console user would run it with redirected
// streams: the given text on standard input, standard output and standard error kept apart, the exit
// status. The wine session (wine_session.sh) and its environment come from CTest; VEXLOR_WINE names
// wine itself.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace vexlor::test {

struct ProcessResult {
    int status = -1;  // the exit status; -1 when the program did not end by itself
    std::string out;
    std::string err;
};

// A program that takes longer than this is stopped and the test fails (wine's own start-up is well
// below a second once its server runs).
constexpr auto kProcessTimeLimit = std::chrono::seconds(60);

// Runs argv in the folder cwd with extra "NAME=value" variables added to this process's environment,
// stopped after `limit`.
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                                 const std::string& cwd = "", const std::vector<std::string>& extra_env = {},
                                 std::chrono::seconds limit = kProcessTimeLimit) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    for (const std::string& e : extra_env) env_strings.push_back(e);
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (std::string& a : args) arg_pointers.push_back(a.data());
    arg_pointers.push_back(nullptr);

    pid_t pid = -1;
    int spawned = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ProcessResult result;
    if (spawned != 0) {
        ::close(in_pipe[1]);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return result;
    }

    // Feed the input and drain both outputs together, so that no pipe fills up and blocks the program.
    ::signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    int open_outputs = 2;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timed_out = false;
    bool exited = false;
    int wait_status = 0;
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // Until both outputs are closed, or the program has ended and nothing more is waiting in them (a
    // helper process of wine may have inherited the pipes and hold them open).
    while (open_outputs > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        fds[2].fd = in_fd;
        int ready = ::poll(fds, 3, exited ? 0 : static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0) continue;
        if (ready == 0 && exited) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_outputs;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written == input.size()) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
        if (!exited && ::waitpid(pid, &wait_status, WNOHANG) == pid) exited = true;
    }
    if (in_fd >= 0) ::close(in_fd);
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0) ::close(fds[i].fd);
    if (!exited) {
        if (timed_out) ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait_status, 0);
    }
    if (!timed_out && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    return result;
}

}  // namespace vexlor::test
