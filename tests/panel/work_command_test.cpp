// Command-control mode: the parameter rows, their coupling and the direction picture.

#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include "work_fixture.hpp"

using namespace work;

namespace {

// One edit of a row: "e<row>=<text>" types into an edit, "s<row>=<position>" drags a slider,
// "p" clicks the direction picture.
void Apply(CTovrigDlg& dlg, const QString& step) {
    if (step == QLatin1String("p")) {
        QTest::mouseClick(dlg.m_directionPicture, Qt::LeftButton);
        return;
    }
    const int row = step.mid(1, 1).toInt();
    const QString value = step.mid(3);
    if (step.startsWith(QLatin1Char('e'))) {
        dlg.m_edits[static_cast<std::size_t>(row)]->SetWindowText(value);
    } else {
        dlg.m_sliders[static_cast<std::size_t>(row)]->setValue(value.toInt());
    }
}

}  // namespace

class WorkCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void initialRows() {
        auto dlg = ShowDialog();
        QCOMPARE(dlg->m_edits[0]->text(), QStringLiteral("0.1"));
        QCOMPARE(dlg->m_edits[1]->text(), QStringLiteral("1"));
        QCOMPARE(dlg->m_edits[2]->text(), QStringLiteral("10"));
        QVERIFY(!dlg->m_edits[3]->isVisible());
        QCOMPARE(dlg->m_rowLabels[0]->text(), QStringLiteral("速度"));
        QCOMPARE(dlg->m_rowLabels[1]->text(), QStringLiteral("路程"));
        QCOMPARE(dlg->m_sliders[0]->minimum(), -150);
        QCOMPARE(dlg->m_sliders[0]->maximum(), 150);
        QCOMPARE(dlg->m_sliders[0]->value(), 50);
        QCOMPARE(dlg->m_sliders[1]->value(), 10);
        QVERIFY(dlg->m_paramsComplete);
        QVERIFY(!dlg->m_btnExecute->isEnabled());  // not connected
        QCOMPARE(dlg->m_directionImage, 0);
        QCOMPARE(dlg->m_actionName->text(), QStringLiteral("直行"));
        // Rows stacked at one pitch; execute below the third row.
        const int pitch = dlg->m_rowLabels[1]->y() - dlg->m_rowLabels[0]->y();
        QVERIFY(pitch > 0);
        QCOMPARE(dlg->m_rowLabels[2]->y() - dlg->m_rowLabels[1]->y(), pitch);
        QCOMPARE(dlg->m_btnExecute->x(), dlg->m_edits[0]->x());
    }

    // Each case: action type, steps, then the edits' texts, the labels' enabled states
    // (amount, time), the direction picture and whether the parameters are complete.
    void coupling_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("amountLabel");
        QTest::addColumn<bool>("timeLabel");
        QTest::addColumn<int>("picture");
        QTest::addColumn<bool>("complete");
        QTest::newRow("straight speed 0.2 over 1 m")
            << 0 << QStringList{"e0=0.2"} << QStringList{"0.2", "1", "5"} << true << false << 0
            << true;
        QTest::newRow("straight time 4 gives 0.4 m")
            << 0 << QStringList{"e2=4"} << QStringList{"0.1", "0.4", "4"} << false << true << 0
            << true;
        QTest::newRow("distance after time switches back")
            << 0 << QStringList{"e2=4", "e1=2"} << QStringList{"0.1", "2", "20"} << true << false
            << 0 << true;
        QTest::newRow("negative speed: down arrow, time positive")
            << 0 << QStringList{"e0=-0.2"} << QStringList{"-0.2", "1", "5"} << true << false << 1
            << true;
        QTest::newRow("turn 0.1 m/s radius 0.5 90 degrees")
            << 1 << QStringList{} << QStringList{"0.1", "90", "7.85", "0.5"} << true << false << 2
            << true;
        QTest::newRow("turn radius 1 doubles the time")
            << 1 << QStringList{"e3=1"} << QStringList{"0.1", "90", "15.71", "1"} << true << false
            << 2 << true;
        QTest::newRow("spin 15 degree/s through 90 degrees")
            << 2 << QStringList{} << QStringList{"15", "90", "6"} << true << false << 6 << true;
        QTest::newRow("distance slider 37")
            << 0 << QStringList{"s1=37"} << QStringList{"0.1", "3.7", "37"} << true << false << 0
            << true;
        QTest::newRow("time slider whole seconds")
            << 0 << QStringList{"s2=3"} << QStringList{"0.1", "0.3", "3"} << false << true << 0
            << true;
        QTest::newRow("picture click reverses a straight command")
            << 0 << QStringList{"p"} << QStringList{"-0.1", "1", "10"} << true << false << 1
            << true;
        QTest::newRow("turn clicks: 2, 3")
            << 1 << QStringList{"p"} << QStringList{"0.1", "90", "7.85", "-0.5"} << true << false
            << 3 << true;
        QTest::newRow("turn clicks: 2, 3, 5")
            << 1 << QStringList{"p", "p"} << QStringList{"-0.1", "90", "7.85", "-0.5"} << true
            << false << 5 << true;
        QTest::newRow("turn clicks: 2, 3, 5, 4")
            << 1 << QStringList{"p", "p", "p"} << QStringList{"-0.1", "90", "7.85", "0.5"} << true
            << false << 4 << true;
        QTest::newRow("turn clicks back to 2")
            << 1 << QStringList{"p", "p", "p", "p"} << QStringList{"0.1", "90", "7.85", "0.5"}
            << true << false << 2 << true;
        QTest::newRow("empty speed")
            << 0 << QStringList{"e0="} << QStringList{"", "1", "10"} << true << false << 9 << false;
        QTest::newRow("speed out of range")
            << 0 << QStringList{"e0=0.5"} << QStringList{"0.5", "1", "10"} << true << false << 9
            << false;
        QTest::newRow("spin speed slider")
            << 2 << QStringList{"s0=-30"} << QStringList{"-30", "90", "3"} << true << false << 7
            << true;
    }
    void coupling() {
        QFETCH(int, type);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, texts);
        QFETCH(bool, amountLabel);
        QFETCH(bool, timeLabel);
        QFETCH(int, picture);
        QFETCH(bool, complete);
        auto dlg = ShowDialog();
        dlg->m_connected.store(true);  // the execute button follows the parameters
        dlg->m_comboAction->setCurrentIndex(type);
        dlg->OnActionTypeChanged();
        for (const QString& step : steps) {
            Apply(*dlg, step);
        }
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(dlg->m_edits[static_cast<std::size_t>(i)]->text(), texts[i]);
        }
        QCOMPARE(dlg->m_rowLabels[1]->isEnabled(), amountLabel);
        QCOMPARE(dlg->m_rowLabels[2]->isEnabled(), timeLabel);
        QCOMPARE(dlg->m_directionImage, picture);
        QCOMPARE(dlg->m_directionPicture->pixmap().cacheKey(),
                 dlg->m_bitmaps[static_cast<std::size_t>(picture)].cacheKey());
        QCOMPARE(dlg->m_paramsComplete, complete);
        QCOMPARE(dlg->m_btnExecute->isEnabled(), complete);
        dlg->m_connected.store(false);
    }

    void sliderFollowsEdits() {
        auto dlg = ShowDialog();
        dlg->m_edits[0]->SetWindowText(QStringLiteral("0.2"));
        QCOMPARE(dlg->m_sliders[0]->value(), 100);
        dlg->m_edits[0]->SetWindowText(QStringLiteral("abc"));
        QCOMPARE(dlg->m_sliders[0]->value(), 0);
        QCOMPARE(dlg->m_speedValue[0], 0.0);
        dlg->m_comboAction->setCurrentIndex(2);
        QCOMPARE(dlg->m_sliders[0]->minimum(), -45);
        QCOMPARE(dlg->m_sliders[0]->maximum(), 45);
        QCOMPARE(dlg->m_sliders[0]->value(), 15);
        QCOMPARE(dlg->m_rowLabels[0]->text(), QStringLiteral("角速度"));
        QCOMPARE(dlg->m_rowUnits[0]->text(), QStringLiteral("degree/s"));
        QCOMPARE(dlg->m_actionName->text(), QStringLiteral("原地转向"));
        // Values of each type survive switching.
        dlg->m_comboAction->setCurrentIndex(0);
        QCOMPARE(dlg->m_edits[0]->text(), QStringLiteral("0"));
    }

    void turnStacksFourRows() {
        auto dlg = ShowDialog();
        const int threeRows = dlg->m_btnExecute->y();
        dlg->m_comboAction->setCurrentIndex(1);
        QVERIFY(dlg->m_edits[3]->isVisible());
        const int pitch = dlg->m_rowLabels[1]->y() - dlg->m_rowLabels[0]->y();
        QCOMPARE(dlg->m_btnExecute->y(), threeRows + pitch);
        QCOMPARE(dlg->m_rowLabels[3]->y() - dlg->m_rowLabels[2]->y(), pitch);
    }

    void keysWithoutChassis() {
        auto dlg = ShowDialog();
        korvane::zq4::resume();
        // Escape without a chassis does nothing; Enter and Escape never close the panel.
        PressKey(*dlg, Qt::Key_Escape);
        QVERIFY(!korvane::zq4::is_paused());
        QVERIFY(!dlg->m_stopRequested.load());
        PressKey(*dlg, Qt::Key_Return);
        PressKey(*dlg, Qt::Key_Enter);
        QVERIFY(dlg->isVisible());
        QVERIFY(!dlg->IsEnded());
    }

    void modesSwitchControls() {
        auto dlg = ShowDialog();
        dlg->m_btnRealtimeMode->click();
        QCOMPARE(dlg->m_controlMode, 1);
        QVERIFY(dlg->m_btnRealtimeMode->IsSelected());
        QVERIFY(!dlg->m_btnCommandMode->IsSelected());
        QVERIFY(dlg->m_hint->isVisible());
        QVERIFY(!dlg->m_comboAction->isVisible());
        QVERIFY(!dlg->m_btnExecute->isVisible());
        QVERIFY(!dlg->m_edits[0]->isVisible());
        QVERIFY(dlg->m_btnStop->isVisible());
        QVERIFY(dlg->m_progressBar->isVisible());
        SaveScreenshot(*dlg, QStringLiteral("realtime_mode"));
        dlg->m_btnCommandMode->click();
        QCOMPARE(dlg->m_controlMode, 0);
        QVERIFY(!dlg->m_hint->isVisible());
        QVERIFY(dlg->m_edits[0]->isVisible());
        QVERIFY(!dlg->m_edits[3]->isVisible());
        QVERIFY(dlg->m_btnCommandMode->IsSelected());
        SaveScreenshot(*dlg, QStringLiteral("command_mode"));
    }
};

int RunCommandTests(int argc, char** argv) {
    WorkCommandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "work_command_test.moc"
