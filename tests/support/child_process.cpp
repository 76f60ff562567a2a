/*
 * Starts a program with its standard input and output on two pipes, feeds it the input and gathers
 * its output in one poll loop, then waits for it to end. Output is read to its end before the
 * wait, so a child with much to print cannot block on a full pipe while the parent waits for its
 * exit. When the pipes or the fork fail, the result comes back untouched: status -1, signal 0, no
 * output.
 */
#include "support/child_process.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tuneloft::testing {

child_result run_child(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& input, const std::string& working_directory,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
    child_result result;
    int to_child[2];
    int from_child[2];
    // Close-on-exec, so that children started at the same time from several
    // threads do not hold each other's pipes open.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
        return result;
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        // The copies dup2 makes do not carry close-on-exec, so descriptors 0 and 1 survive execv,
        // which closes the original pipe ends.
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        close(to_child[1]);
        close(from_child[0]);
        if (!working_directory.empty() && chdir(working_directory.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    // Non-blocking, so that input larger than the pipe's room goes in part by part between reads;
    // a blocking write could wait for a child that is itself stuck on its output.
    fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    bool input_open = true;
    if (input.empty()) {
        close(to_child[1]);
        input_open = false;
    }
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{from_child[0], POLLIN, 0}, {input_open ? to_child[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (input_open && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_child[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(to_child[1]);
                input_open = false;
            }
        }
        // POLLHUP counts too: output may still be buffered after the last writer closes, and the
        // read that then gives 0 ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(from_child[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (input_open)
        close(to_child[1]);
    close(from_child[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace tuneloft::testing
