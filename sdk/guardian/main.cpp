// zq4-guardian: started by the SDK for every port it opens, never by hand. See guardian.hpp.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "guardian.hpp"
#include "korvane/common/ending_signals.hpp"
#include "serial/guardian_protocol_posix.hpp"

namespace protocol = korvane::serial::guardian_protocol;

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], protocol::version) != 0) return 2;
    const long owner = std::strtol(argv[2], nullptr, 10);
    // PID 1 too: a program that is the first process of a container's PID namespace.
    if (owner < 1) return 2;
    // The owner's files are none of the guardian's business: a copy held here would keep the
    // owner's pipes and sockets open after it has ended.
    ::close_range(protocol::link_descriptor + 1, ~0U, 0);
    // A service manager stopping a service signals every process in it, and the owner may
    // need the guardian right after: no signal that can be ignored ends or stops it (terminal
    // signals cannot reach it anyway: it has a session of its own). A closed link is read as
    // such, not taken as a signal.
    korvane::for_each_ending_signal([](int s) { ::signal(s, SIG_IGN); });
    for (const int s : {SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(s, SIG_IGN);
    korvane::guardian::guardian g(protocol::port_descriptor, protocol::link_descriptor, owner);
    return g.run();
}
