#include "app/tovrig_app.hpp"

#include "app/single_instance.hpp"
#include "main_dialog/dialog_font.hpp"
#include "main_dialog/tovrig_dlg.hpp"

CTovrigApp::CTovrigApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("tovrig"));
    setApplicationVersion(QStringLiteral("1.0.1"));
    setQuitOnLastWindowClosed(false);
}

int CTovrigApp::Run() {
    CSingleInstance instance;
    if (!instance.TryBecomeFirst()) {
        // Another panel runs for this user: bring it to the front, show nothing.
        instance.NotifyRunning();
        return 0;
    }
    setFont(DialogFont());
    CTovrigDlg dialog;
    instance.Listen([&dialog] { dialog.ActivateFromAnotherStart(); });
    dialog.DoModal();
    return 0;
}
