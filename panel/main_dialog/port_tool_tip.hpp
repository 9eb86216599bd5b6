#pragma once

// The ports the system offers for the port box, and what it knows about each as its tooltip.

#include <QString>
#include <QStringList>

#include "korvane/zq4.hpp"

class QComboBox;

namespace tovrig {

// The names of the serial ports found now, in the order of the scan.
QStringList DiscoveredPorts();

// One thing a line: the device behind the name, driver, USB ids and strings, the stable names,
// a simulator's registration, the adapter's latency timer.
QString PortToolTip(const korvane::zq4::port_description& port);

// Gives every item that names a described port its tooltip; other items get none.
void SetPortToolTips(QComboBox* box);

}  // namespace tovrig
