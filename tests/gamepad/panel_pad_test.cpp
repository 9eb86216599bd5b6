// The panel with SDL's virtual joystick as its pad, against the simulator: the knob follows the
// stick and the chassis moves as with the mouse; releasing the deadman, unplugging, silence,
// leaving real-time mode, a command or a disconnect stop it.

#include <QTemporaryDir>
#include <QTimer>
#include <optional>

#include "main_dialog/joystick_logic.hpp"
#include "virtual_pad.hpp"
#include "work_fixture.hpp"

using namespace work;
using gamepad::button;

class PanelPadTest : public QObject {
    Q_OBJECT

    std::optional<test_pad::virtual_pad> m_pad;
    std::optional<korvane::sim::simulator> m_sim;
    std::unique_ptr<CTovrigDlg> m_dlg;
    // Keeps the stick trembling below a pixel, as a real stick does, so the pad never goes silent.
    QTimer m_tremble;
    double m_x = 0;
    double m_y = 0;
    bool m_flip = false;

    QPoint Centre() const {
        const tovrig::PadMetrics pm = tovrig::MetricsOf(m_dlg->PadRect());
        return {pm.pcx, pm.pcy};
    }
    int Half() const { return m_dlg->PadRect().width() / 2; }

    void Stick(double x, double y) {
        m_x = x;
        m_y = y;
        m_pad->stick(x, y);
    }

  private slots:
    void init() {
        m_pad.emplace("Panel Test Pad");
        m_sim.emplace();
        m_dlg = ShowDialog();
        QVERIFY(ConnectTo(*m_dlg, m_sim->registered_path()));
        QVERIFY(Unlock(*m_dlg));
        items::RealtimeModeButton(*m_dlg)->click();
        QCOMPARE(m_dlg->ControlMode(), 1);
        m_tremble.setInterval(100);
        connect(&m_tremble, &QTimer::timeout, this, [this] {
            m_flip = !m_flip;
            m_pad->stick(m_x, m_y + (m_flip ? 0.0002 : 0));
        });
        m_tremble.start();
    }

    void cleanup() {
        m_tremble.stop();
        m_tremble.disconnect();
        if (m_dlg) {
            QVERIFY(Disconnect(*m_dlg));
        }
        m_dlg.reset();
        m_sim.reset();
        m_pad.reset();
    }

    void knobFollowsTheStickWhileTheDeadmanIsHeld() {
        const QWidget* indicator = m_dlg->findChild<QWidget*>(QStringLiteral("gamepad"));
        QVERIFY(indicator != nullptr);
        QTRY_VERIFY(indicator->isVisible());
        QCOMPARE(m_dlg->ToolTip().GetText(indicator), QStringLiteral("Panel Test Pad"));
        QVERIFY(indicator->geometry().right() < items::StatusIcon(*m_dlg)->x());

        // The stick alone commands nothing.
        Stick(0, -1);
        QTest::qWait(300);
        QCOMPARE(m_dlg->Driving().Knob(), Centre());
        QVERIFY(Standing(*m_sim));

        // With the deadman: full forward, as the knob dragged to the top of the disc.
        m_pad->hold(button::left_shoulder);
        QTRY_COMPARE(m_dlg->Driving().Knob(), Centre() - QPoint(0, Half()));
        QCOMPARE(m_dlg->Driving().Speed(), 0.3);
        QCOMPARE(m_dlg->Driving().TurnRate(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->wheel_speeds()[0] > 2.5 && m_sim->wheel_speeds()[1] > 2.5,
                                 3000);
        SaveScreenshot(*m_dlg, QStringLiteral("realtime_gamepad"));

        // Into the left wedge: the knob goes along and the chassis spins counter-clockwise.
        Stick(-1, 0);
        QTRY_COMPARE(m_dlg->Driving().Knob(), Centre() - QPoint(Half(), 0));
        QCOMPARE(m_dlg->Driving().Speed(), 0.0);
        QCOMPARE(m_dlg->Driving().TurnRate(), 45.0);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->wheel_speeds()[0] < -0.5 && m_sim->wheel_speeds()[1] > 0.5,
                                 3000);

        // Within the dead zone the knob rests at the centre.
        Stick(0.05, -0.1);
        QTRY_COMPARE(m_dlg->Driving().Knob(), Centre());

        // Releasing the deadman stops at once.
        Stick(0, -1);
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        m_pad->release(button::left_shoulder);
        QTRY_COMPARE(m_dlg->Driving().Knob(), Centre());
        QCOMPARE(m_dlg->Driving().Speed(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->Driving().IsBusy(), 1000);
    }

    void unplugStops() {
        Stick(0, -1);
        m_pad->hold(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        m_tremble.stop();
        m_pad->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 1000);
        QCOMPARE(m_dlg->Driving().Knob(), Centre());
        QTRY_VERIFY(m_dlg->findChild<QWidget*>(QStringLiteral("gamepad"))->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->Driving().IsBusy(), 1000);
    }

    void silenceStops() {
        Stick(0, -1);
        m_pad->hold(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        // Still driving a good while later: the trembling stick keeps reporting.
        QTest::qWait(1000);
        QVERIFY(Moving(*m_sim));
        // A pad that no longer reports stops the chassis, though the deadman is still held.
        m_tremble.stop();
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 2000);
        QCOMPARE(m_dlg->Driving().Knob(), Centre());
        // It drives again once it reports.
        m_tremble.start();
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        m_pad->release(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 1000);
    }

    void leavingRealTimeModeStopsAndIgnoresThePad() {
        Stick(0, -1);
        m_pad->hold(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        items::CommandModeButton(*m_dlg)->click();
        QVERIFY(!m_dlg->Driving().IsPadDriving());
        QCOMPARE(m_dlg->Driving().Speed(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 1000);
        QTest::qWait(300);
        QVERIFY(Standing(*m_sim));
        // Back in real-time mode the held pad drives again.
        items::RealtimeModeButton(*m_dlg)->click();
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        m_pad->release(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 1000);
    }

    void aCommandStopsAndIgnoresThePad() {
        Stick(0, -1);
        m_pad->hold(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        // A short turn in place, started while the pad drives.
        items::ActionBox(*m_dlg)->setCurrentIndex(2);
        items::ExecuteButton(*m_dlg)->click();
        QVERIFY(!m_dlg->Driving().IsPadDriving());
        QTRY_VERIFY(m_dlg->Execution().IsExecuting());
        // While it runs, the pad's knob stays put and the grey knob is not moved.
        QTest::qWait(300);
        QCOMPARE(m_dlg->Driving().Knob(), Centre());
        QVERIFY(!m_dlg->Driving().IsPadDriving());
        PressKey(*m_dlg, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->Execution().IsExecuting(), 5000);
        // Afterwards it drives again.
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->Driving().IsPadDriving(), 3000);
        m_pad->release(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 1000);
    }

    void disconnectStopsAndIgnoresThePad() {
        Stick(0, -1);
        m_pad->hold(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Moving(*m_sim), 3000);
        QVERIFY(Disconnect(*m_dlg));
        QVERIFY(!m_dlg->Driving().IsPadDriving());
        QCOMPARE(m_dlg->Driving().Knob(), Centre());
        m_sim->clear_received();
        QTest::qWait(300);
        QVERIFY(!m_dlg->Driving().IsPadDriving());
        QCOMPARE(m_dlg->Driving().Knob(), Centre());
        QVERIFY(m_sim->received().empty());
    }

    void mouseTakesOverFromThePad() {
        Stick(0, -1);
        m_pad->hold(button::left_shoulder);
        QTRY_VERIFY(m_dlg->Driving().IsPadDriving());
        SendMouse(m_dlg.get(), QEvent::MouseButtonPress, Centre(), Qt::LeftButton);
        QVERIFY(m_dlg->Driving().IsDragging());
        QVERIFY(!m_dlg->Driving().IsPadDriving());
        // The pointer is put on the pad centre; let that move arrive first.
        QTest::qWait(100);
        SendMouse(m_dlg.get(), QEvent::MouseMove, Centre() + QPoint(0, 20), Qt::LeftButton);
        QTest::qWait(300);
        // The drag decides: backward, the pad's reports change nothing.
        QVERIFY(m_dlg->Driving().Speed() < 0);
        QCOMPARE(m_dlg->Driving().Knob(), Centre() + QPoint(0, 20));
        SendMouse(m_dlg.get(), QEvent::MouseButtonRelease, Centre() + QPoint(0, 20), Qt::NoButton);
        m_pad->release(button::left_shoulder);
        QTRY_VERIFY_WITH_TIMEOUT(Standing(*m_sim), 2000);
    }
};

int main(int argc, char** argv) {
    // A private runtime directory, so that a port scan finds only the test's simulators.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    PanelPadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "panel_pad_test.moc"
