#pragma once
// A private X server for one test program: Xvfb on the first free display number, which it
// reports through -displayfd, so that programs running in parallel never share one.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class PrivateXvfb {
public:
    std::string display;  // ":N", empty when the server did not start

    PrivateXvfb()
    {
        int report[2];
        if (pipe(report) != 0) return;
        const pid_t parent = getpid();
        server = fork();
        if (server == 0) {
            setsid();
            // Gone with the test program however that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            const std::string fd = std::to_string(report[1]);
            close(report[0]);
            // Nor may it hold the test program's output open.
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(report[1]);
        char number[16] = {};
        size_t got = 0;
        while (got < sizeof number - 1) {
            const ssize_t n = read(report[0], number + got, 1);
            if (n <= 0 || number[got] == '\n') break;
            ++got;
        }
        close(report[0]);
        number[got] = 0;
        if (got > 0) display = std::string(":") + number;
    }
    ~PrivateXvfb()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

private:
    pid_t server = -1;
};
