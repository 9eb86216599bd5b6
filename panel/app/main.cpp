#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "app/tovrig_app.hpp"
#include "main_dialog/connection.hpp"

namespace {

QtMessageHandler g_qtHandler = nullptr;

// Qt warns at every start when the session has no runtime directory; the panel does without
// one (its lock goes to a private directory of its own), so the warning only alarms.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg &&
        text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    g_qtHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    g_qtHandler = qInstallMessageHandler(FilterMessages);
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
