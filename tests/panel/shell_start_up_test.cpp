// Start-up: one panel per user. A later start hands the focus to the running panel and ends
// silently; the real program is started for this, with a private runtime directory.

#include <unistd.h>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/single_instance.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace {

QProcessEnvironment PanelEnvironment(const QString& runtimeDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return env;
}

// A runtime directory as the session provides it: owned by the user, mode 0700.
bool MakePrivate(const QString& dir) {
    return QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

class ShellStartUpTest : public QObject {
    Q_OBJECT

  private slots:
    void secondStartActivatesRunningPanel();
    void secondStartShowsHiddenPanel();
    void secondStartWhileFirstIsStarting();
    void realProgramTwice();
    void startsQuietlyWithoutRuntimeDirectory();

  private:
    // Starts the real program with the runtime directory, waits until it ends and returns its
    // exit code (-1 when it did not end within 15 s). Events keep being processed meanwhile.
    // What it wrote to standard error goes to `err`.
    static int RunSecondStart(const QString& runtimeDir, qint64* elapsedMs = nullptr,
                              QByteArray* err = nullptr);
};

int ShellStartUpTest::RunSecondStart(const QString& runtimeDir, qint64* elapsedMs,
                                     QByteArray* err) {
    QProcess second;
    second.setProcessEnvironment(PanelEnvironment(runtimeDir));
    QElapsedTimer timer;
    timer.start();
    second.start(QStringLiteral(TOVRIG_BINARY), {});
    if (!second.waitForStarted(5000)) {
        return -1;
    }
    while (second.state() != QProcess::NotRunning && timer.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(20);
    }
    if (elapsedMs != nullptr) {
        *elapsedMs = timer.elapsed();
    }
    if (err != nullptr) {
        *err = second.readAllStandardError();
    }
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(2000);
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

void ShellStartUpTest::secondStartActivatesRunningPanel() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid() && MakePrivate(runtime.path()));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    CSingleInstance first;
    QVERIFY(first.TryBecomeFirst());
    CTovrigDlg dlg;
    int activations = 0;
    QVERIFY(first.Listen([&] {
        ++activations;
        dlg.ActivateFromAnotherStart();
    }));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.showMinimized();
    QTRY_VERIFY(dlg.isMinimized());

    qint64 elapsed = 0;
    QByteArray err;
    QCOMPARE(RunSecondStart(runtime.path(), &elapsed, &err), 0);
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    // The second start says where it handed over.
    QVERIFY2(err.contains("already runs") && err.contains("asked to come to the front") &&
                 err.contains(QFile::encodeName(runtime.path())),
             err.constData());
    QTRY_COMPARE(activations, 1);
    QTRY_VERIFY(!dlg.isMinimized());
    QVERIFY(dlg.isVisible());

    // A second panel in this process is refused too.
    CSingleInstance another;
    QVERIFY(!another.TryBecomeFirst());
}

void ShellStartUpTest::secondStartShowsHiddenPanel() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid() && MakePrivate(runtime.path()));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    CSingleInstance first;
    QVERIFY(first.TryBecomeFirst());
    CTovrigDlg dlg;
    QVERIFY(first.Listen([&] { dlg.ActivateFromAnotherStart(); }));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.ToggleMaximize();
    dlg.hide();
    QCOMPARE(RunSecondStart(runtime.path()), 0);
    QTRY_VERIFY(dlg.isVisible());
    QVERIFY(!dlg.isMinimized());
    QTRY_VERIFY(!dlg.IsMaximizedToWorkArea());  // the restore command leaves the maximised state
}

void ShellStartUpTest::secondStartWhileFirstIsStarting() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid() && MakePrivate(runtime.path()));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    // The first panel holds the lock but does not answer yet: the second ends all the same.
    CSingleInstance first;
    QVERIFY(first.TryBecomeFirst());
    qint64 elapsed = 0;
    QByteArray err;
    QCOMPARE(RunSecondStart(runtime.path(), &elapsed, &err), 0);
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    QVERIFY2(err.contains("already runs") && err.contains("did not answer"), err.constData());
}

void ShellStartUpTest::realProgramTwice() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid() && MakePrivate(runtime.path()));

    QProcess first;
    first.setProcessEnvironment(PanelEnvironment(runtime.path()));
    first.start(QStringLiteral(TOVRIG_BINARY), {});
    QVERIFY(first.waitForStarted(5000));
    const QString socket = runtime.path() + QStringLiteral("/tovrig.socket");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 15000);
    QCOMPARE(first.state(), QProcess::Running);

    QCOMPARE(RunSecondStart(runtime.path()), 0);
    QCOMPARE(first.state(), QProcess::Running);  // the first panel goes on

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(2000);
    }

    // Its lock is stale once it has ended: the next start is a first start again.
    QProcess next;
    next.setProcessEnvironment(PanelEnvironment(runtime.path()));
    QFile::remove(socket);
    next.start(QStringLiteral(TOVRIG_BINARY), {});
    QVERIFY(next.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 15000);
    QCOMPARE(next.state(), QProcess::Running);
    next.terminate();
    if (!next.waitForFinished(5000)) {
        next.kill();
        next.waitForFinished(2000);
    }
}

void ShellStartUpTest::startsQuietlyWithoutRuntimeDirectory() {
    // No runtime directory: the lock goes to a private directory under the temporary one, and
    // nothing is printed about the missing directory.
    QTemporaryDir temp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    QProcess panel;
    panel.setProcessEnvironment(env);
    panel.start(QStringLiteral(TOVRIG_BINARY), {});
    QVERIFY(panel.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(temp.path() + QStringLiteral("/tovrig-") + QString::number(::getuid())),
        10000);
    QTest::qWait(500);
    panel.terminate();
    QVERIFY(panel.waitForFinished(5000));
    const QByteArray err = panel.readAllStandardError();
    QVERIFY2(!err.contains("XDG_RUNTIME_DIR"), err.constData());
}

QTEST_MAIN(ShellStartUpTest)
#include "shell_start_up_test.moc"
