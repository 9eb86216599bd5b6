#include <cstdio>
#include <cstdlib>

#include "app/tovrig_app.hpp"
#include "main_dialog/connection.hpp"

int main(int argc, char** argv) {
    CTovrigApp app(argc, argv);
    const int code = app.Run();
    // A connection attempt that was abandoned on closing may still wait for a port: the
    // program ends now, without waiting for it and without tearing down what it still uses.
    if (CConnection::AbandonedWorkers() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
