/*
 * Opens a pseudo-terminal pair for the simulator, with the slave in raw mode and the master
 * non-blocking, so that a read or write loop on the master ends instead of stalling. The slave can
 * be opened only after the master has been granted and unlocked, which fixes the order of the
 * constructor's steps.
 */
#include "pseudo_terminal.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvane::sim {
namespace {

// Takes errno at the moment of the throw, so the close() calls made while unwinding cannot change
// the reported error.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// No byte is translated, held back or echoed in either direction.
void make_raw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) fail("tcgetattr");
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) fail("tcsetattr");
}

}  // namespace

pseudo_terminal::pseudo_terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    try {
        if (::grantpt(master_) != 0) fail("grantpt");
        if (::unlockpt(master_) != 0) fail("unlockpt");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
        slave_path_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0) fail("open slave");
        make_raw(slave_);
        const int flags = ::fcntl(master_, F_GETFL);
        if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the descriptors are released here.
        close();
        throw;
    }
}

pseudo_terminal::~pseudo_terminal() {
    close();
}

void pseudo_terminal::close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = -1;
    master_ = -1;
}

}  // namespace korvane::sim
