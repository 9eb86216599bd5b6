// Connection workflow: the port box, the connect button and the connection worker.

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>
#include <QWindow>
#include <limits>
#include <string>

#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"
#include "main_dialog/connection_logic.hpp"
#include "main_dialog/port_tool_tip.hpp"
#include "main_dialog/status_logic.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace {

const QString kConnectCaption = QStringLiteral("连接");
const QString kDisconnectCaption = QStringLiteral("断开连接");

QStringList DiscoveredPortNames() {
    QStringList names;
    for (const std::string& name : korvane::zq4::serial_ports()) {
        names.append(QString::fromStdString(name));
    }
    return names;
}

}  // namespace

void CTovrigDlg::RunOnUi(const std::function<void()>& action) {
    if (QThread::currentThread() == thread()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(this, action, Qt::BlockingQueuedConnection);
}

void CTovrigDlg::ConnectBehaviour() {
    // Connection.
    connect(m_comboPort, &QComboBox::currentIndexChanged, this,
            [this] { OnPortSelectionChanged(); });
    connect(m_comboPort, &QComboBox::currentTextChanged, this, [this] { UpdatePortToolTip(); });
    UpdatePortToolTip();
    connect(m_btnConnect, &QPushButton::clicked, this, [this] { OnConnectClicked(); });
    // Status and odometry.
    m_statusTimer.setInterval(200);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { OnStatusTimer(); });
    connect(m_linkReset, &QLabel::linkActivated, this, [this] { OnResetOdometry(); });
    // Command-control mode.
    connect(m_btnCommandMode, &QAbstractButton::clicked, this, [this] { EnterMode(0); });
    connect(m_btnRealtimeMode, &QAbstractButton::clicked, this, [this] { EnterMode(1); });
    connect(m_comboAction, &QComboBox::currentIndexChanged, this,
            [this] { OnActionTypeChanged(); });
    for (int row = 0; row < 4; ++row) {
        const auto r = static_cast<std::size_t>(row);
        connect(m_edits[r], &QLineEdit::textChanged, this, [this, row] { OnParameterEdited(row); });
        connect(m_sliders[r], &QSlider::valueChanged, this, [this, row] { OnSliderMoved(row); });
    }
    // Limits of live driving (the track bars stay hidden).
    connect(m_sliderSpeedLimit, &QSlider::valueChanged, this,
            [this] { OnLimitSliderMoved(tovrig::ids::kSpeedLimit); });
    connect(m_sliderAngularLimit, &QSlider::valueChanged, this,
            [this] { OnLimitSliderMoved(tovrig::ids::kAngularLimit); });
    // Execution.
    connect(m_btnExecute, &QPushButton::clicked, this, [this] { OnExecuteClicked(); });
    connect(m_btnStop, &QPushButton::clicked, this, [this] { OnStop(); });
    // Closing stops the chassis at once; the destructor then waits for the workers.
    connect(this, &CTovrigDlg::finished, this, [this] { StopMotionForClose(); });
    // The rows were first set up before their edits were connected: set them up again with
    // the edits' reactions in place.
    m_editEcho.fill(0);
    OnActionTypeChanged();
    // Gamepads, from now until closing.
    StartGamepad();
    // Arrow keys released while another window has the keyboard never reach the dialog.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window == nullptr || window != windowHandle()) {
            EndKeyDriving();
        }
    });
}

bool CTovrigDlg::PreTranslateInput(QObject* target, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool opensList = key->key() == Qt::Key_F4 ||
                                   ((key->modifiers() & Qt::AltModifier) &&
                                    (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up));
            if (event->type() == QEvent::KeyPress && opensList &&
                (target == m_comboPort || target == m_comboPort->lineEdit())) {
                OnPortDropDown();
                return false;
            }
            if (PreTranslateCommandKey(event)) {
                return true;
            }
            return PreTranslateArrowKey(event);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (target == m_comboPort &&
                static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton &&
                m_comboPort->isEnabled()) {
                OnPortDropDown();
                return false;
            }
            if (target == m_directionPicture &&
                static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton) {
                OnDirectionPictureClicked();
                return false;
            }
            [[fallthrough]];
        default:
            if (target == m_statusIcon) {
                return PreTranslateStatusIcon(event);
            }
            return false;
    }
}

void CTovrigDlg::OnPortDropDown() {
    const tovrig::PortList list = tovrig::RefillPorts(
        [this] {
            QStringList items;
            for (int i = 0; i < m_comboPort->count(); ++i) {
                items.append(m_comboPort->itemText(i));
            }
            return items;
        }(),
        m_comboPort->currentIndex(), m_comboPort->currentText(), DiscoveredPortNames());
    const QSignalBlocker blocker(m_comboPort);
    m_comboPort->clear();
    m_comboPort->addItems(list.items);
    m_comboPort->setCurrentIndex(list.selected);
    UpdatePortToolTip();
    tovrig::SetPortToolTips(m_comboPort);
}

void CTovrigDlg::OnPortSelectionChanged() {
    const int last = m_comboPort->count() - 1;
    const bool typed = m_comboPort->currentIndex() == last && last >= 0;
    if (typed) {
        // Editable again from the item's own text, as a freshly made box would be.
        const QSignalBlocker blocker(m_comboPort);
        if (!m_comboPort->isEditable()) {
            m_comboPort->setEditable(true);
            // Enter is taken by the dialog; a typed name is never inserted as an item.
            m_comboPort->setInsertPolicy(QComboBox::NoInsert);
            // A typed name is the port as typed: nothing completes it, and finishing the edit
            // (focus leaving the box) never picks a listed item that matches it. Only picking an
            // item from the list changes the selection, and with it the form.
            m_comboPort->setCompleter(nullptr);
            QLineEdit* edit = m_comboPort->lineEdit();
            QObject::disconnect(edit, &QLineEdit::editingFinished, m_comboPort, nullptr);
            QObject::disconnect(edit, &QLineEdit::returnPressed, m_comboPort, nullptr);
        }
        m_comboPort->setEditText(m_comboPort->itemText(last));
    } else if (m_comboPort->isEditable()) {
        const QSignalBlocker blocker(m_comboPort);
        const int selected = m_comboPort->currentIndex();
        m_comboPort->setEditable(false);
        m_comboPort->setCurrentIndex(selected);
    }
    UpdatePortToolTip();
}

void CTovrigDlg::UpdatePortToolTip() {
    // A name wider than the box's text field shows in full as the box's tooltip.
    const QString text = m_comboPort->currentText();
    QStyleOptionComboBox option;
    option.initFrom(m_comboPort);
    option.editable = m_comboPort->isEditable();
    option.frame = m_comboPort->hasFrame();
    option.currentText = text;
    const QRect field = m_comboPort->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_comboPort);
    const bool fits = m_comboPort->fontMetrics().horizontalAdvance(text) <= field.width();
    if (fits) {
        m_toolTip.DelTool(m_comboPort);
    } else {
        m_toolTip.AddTool(m_comboPort, text);
    }
}

void CTovrigDlg::OnConnectClicked() {
    if (m_closing.load() || m_connectBusy.exchange(true)) {
        return;
    }
    // The previous worker has made its last request to this thread; joining is immediate.
    if (m_connectThread.joinable()) {
        m_connectThread.join();
    }
    m_connectThread = std::thread([this] { ConnectionWorker(); });
}

void CTovrigDlg::ConnectionWorker() {
    QString caption;
    RunOnUi([this, &caption] {
        m_btnConnect->setEnabled(false);
        caption = m_btnConnect->text();
    });
    if (caption == kConnectCaption) {
        Connect();
    } else {
        Disconnect();
    }
    // Done as far as the dialog can tell: a click on the enabled button starts a new worker.
    RunOnUi([this] {
        m_btnConnect->setEnabled(true);
        m_connectBusy.store(false);
    });
}

void CTovrigDlg::Connect() {
    QString text;
    RunOnUi([this, &text] { text = m_comboPort->currentText(); });
    const QString port = tovrig::ChosenPort(text);
    if (tovrig::IsMissingPort(port)) {
        RunOnUi([this] { SetStatusText(QStringLiteral("请输入串口名称"), true); });
        return;
    }
    RunOnUi([this] { SetStatusText(QStringLiteral("正在连接，请稍候……"), false); });

    const std::string name = port == tovrig::kAutoSelect ? std::string() : port.toStdString();
    const korvane::zq4::result<std::string> connected = korvane::zq4::initialize(name, nullptr);
    if (!connected.error_info.empty()) {
        const QString message = tovrig::ConnectFailureMessage(port, name, connected.error_info);
        RunOnUi([this, &message] { SetStatusText(message, true); });
        return;
    }

    RunOnUi([this] {
        m_btnConnect->setText(kDisconnectCaption);
        m_comboPort->setEnabled(false);
        SetStatusText(QStringLiteral("已连接到ZQ4"), false);
        m_btnExecute->setEnabled(m_paramsComplete);
        m_linkReset->setEnabled(true);
        m_connected.store(true);
        SetStatusIcon(tovrig::kStatusConnected);
        m_statusTimer.start(200);
    });
}

void CTovrigDlg::Disconnect() {
    OnStop();
    RunOnUi([this] { m_statusTimer.stop(); });
    (void)korvane::zq4::shutdown();
    RunOnUi([this] {
        m_btnConnect->setText(kConnectCaption);
        m_comboPort->setEnabled(true);
        SetStatusText(QStringLiteral("未连接"), false);
        m_btnExecute->setEnabled(false);
        m_linkReset->setEnabled(false);
        m_connected.store(false);
        EndPadDriving();
        SetStatusIcon(tovrig::kStatusOffline);
    });
}

void CTovrigDlg::SetStatusText(const QString& text, bool error) {
    m_statusError.store(error);
    m_statusText->setText(text);
    m_statusText->update();
}

void CTovrigDlg::StopMotionForClose() {
    m_closing.store(true);
    StopGamepad();
    EndKeyDriving();
    if (m_dragging.exchange(false)) {
        m_driveSpeed.store(0);
        m_driveTurnRate.store(0);
        releaseMouse();
    }
    if (m_execBusy.load()) {
        m_stopRequested.store(true);
        korvane::zq4::pause();
        korvane::zq4::cancel_action();
    }
}

void CTovrigDlg::JoinWorkers() {
    StopMotionForClose();
    // Workers may still be waiting for this thread; serve them until each has finished. A
    // command that was about to start when the close came is cancelled as it starts.
    while (m_connectBusy.load() || m_execBusy.load() || m_driveBusy.load()) {
        if (m_execBusy.load()) {
            korvane::zq4::pause();
            korvane::zq4::cancel_action();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    for (std::thread* worker : {&m_connectThread, &m_execThread, &m_driveThread}) {
        if (worker->joinable()) {
            worker->join();
        }
    }
    m_statusTimer.stop();
    // The panel leaves the chassis connected, but never moving.
    if (m_connected.load()) {
        const zq4_handler_t id = zq4_drive_physical(0, std::numeric_limits<double>::quiet_NaN());
        zq4_remove_error_info(id);
    }
}
