#include "app/tovrig_app.hpp"

int main(int argc, char** argv) {
    CTovrigApp app(argc, argv);
    return app.Run();
}
