// The port box and the connect button: the port list, typing a port name, and what the
// dialog shows as the connection comes and goes.

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "main_dialog/connection_logic.hpp"
#include "main_dialog/port_tool_tip.hpp"
#include "main_dialog/status_logic.hpp"
#include "main_dialog/tovrig_dlg.hpp"

namespace {

const QString kConnectCaption = QStringLiteral("连接");
const QString kDisconnectCaption = QStringLiteral("断开连接");

}  // namespace

void CTovrigDlg::OnPortDropDown() {
    const tovrig::PortList list = tovrig::RefillPorts(
        [this] {
            QStringList items;
            for (int i = 0; i < m_comboPort->count(); ++i) {
                items.append(m_comboPort->itemText(i));
            }
            return items;
        }(),
        m_comboPort->currentIndex(), m_comboPort->currentText(), tovrig::DiscoveredPorts());
    const QSignalBlocker blocker(m_comboPort);
    m_comboPort->clear();
    m_comboPort->addItems(list.items);
    m_comboPort->setCurrentIndex(list.selected);
    tovrig::SetPortToolTips(m_comboPort);
    WidenPortList();
    UpdatePortToolTip();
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
    // The closed box shows the whole name and what the port is as its tooltip (the box itself
    // is narrow); the two choices that name no port have none.
    const QString text = m_comboPort->currentText().trimmed();
    m_toolTip.DelTool(m_comboPort);
    if (text.isEmpty() || text == tovrig::kAutoSelect || text == tovrig::kCustomPort) {
        return;
    }
    QString tip = text;
    const int item = m_comboPort->findText(text);
    if (item >= 0) {
        const QString description = m_comboPort->itemData(item, Qt::ToolTipRole).toString();
        if (!description.isEmpty()) {
            tip += QLatin1Char('\n') + description;
        }
    }
    m_toolTip.AddTool(m_comboPort, tip);
}

void CTovrigDlg::WidenPortList() {
    // The list is as wide as its longest name, so every name shows whole.
    int widest = m_comboPort->width();
    const QFontMetrics metrics = m_comboPort->view()->fontMetrics();
    for (int i = 0; i < m_comboPort->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(m_comboPort->itemText(i)) + 40);
    }
    m_comboPort->view()->setMinimumWidth(widest);
}

void CTovrigDlg::OnConnectClicked() {
    if (m_closing) {
        return;
    }
    (void)m_connection.Toggle(m_comboPort->currentText());
}

void CTovrigDlg::OnConnected() {
    m_btnConnect->setText(kDisconnectCaption);
    m_comboPort->setEnabled(false);
    SetStatusText(tovrig::kConnectedText, false);
    m_btnExecute->setEnabled(m_paramsComplete);
    m_linkReset->setEnabled(true);
    SetStatusIcon(tovrig::kStatusConnected);
    m_silentTicks = 0;
    m_statusTimer.start(200);
}

void CTovrigDlg::OnConnectionLost() {
    m_statusTimer.stop();
    if (m_execution.IsBusy()) {
        m_execution.Stop();
    }
    if (m_driving.IsDragging()) {
        m_driving.EndDrag();
        setCursor(Qt::ArrowCursor);
        releaseMouse();
    }
    m_driving.EndKeyDriving();
    m_driving.EndPadDriving();
    // 连接 connects again at once; until then the lost port is tried every second.
    m_btnConnect->setText(kConnectCaption);
    m_comboPort->setEnabled(true);
    m_btnExecute->setEnabled(false);
    m_linkReset->setEnabled(false);
    SetStatusIcon(tovrig::kStatusError);
    SetStatusText(tovrig::kLostText, true);
}

void CTovrigDlg::OnDisconnected() {
    m_btnConnect->setText(kConnectCaption);
    m_comboPort->setEnabled(true);
    SetStatusText(QStringLiteral("未连接"), false);
    m_btnExecute->setEnabled(false);
    m_linkReset->setEnabled(false);
    m_driving.EndPadDriving();
    SetStatusIcon(tovrig::kStatusOffline);
}
