#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

// The dialog's tooltip control: one text per child control, shown after the automatic delay
// and hidden after the auto-pop delay. Tooltips are Qt's own; this keeps the texts and the
// delays in one place. User-interface thread only.
class CToolTipCtrl {
  public:
    // Adds (or replaces) the tool for a control.
    void AddTool(QWidget* control, const QString& text);
    // Removes the tool of a control; its tooltip is gone until added again.
    void DelTool(QWidget* control);
    // The text of a control's tool, empty when it has none.
    QString GetText(const QWidget* control) const;
    // Delay before a tooltip shows, and how long it stays, in milliseconds.
    void SetDelayTime(int automaticMs, int autoPopMs);
    // Shows (true) or suppresses (false) every tooltip of this control.
    void Activate(bool active);

    int AutomaticDelay() const { return m_automaticMs; }
    int AutoPopDelay() const { return m_autoPopMs; }
    bool IsActive() const { return m_active; }

  private:
    void Apply(QWidget* control, const QString& text) const;

    QHash<const QWidget*, QPair<QPointer<QWidget>, QString>> m_tools;
    int m_automaticMs = 500;
    int m_autoPopMs = 5000;
    bool m_active = false;
};
