// The yardstick for key latency: the least a program in the same pty can do with a key.
// The terminal goes raw, every byte read is written straight back, and Ctrl-D ends it.
#include <termios.h>
#include <unistd.h>

int main() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const char ready[] = "READY\r\n";
    if (write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 1;
    char buf[64];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0 || buf[0] == 4) break;
        if (write(STDOUT_FILENO, buf, static_cast<size_t>(n)) < 0) break;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
