#pragma once

// Each item of the port box shows what the system knows about its port as its tooltip.

#include <QString>

#include "korvane/zq4.hpp"

class QComboBox;

namespace tovrig {

// One thing a line: the device behind the name, driver, USB ids and strings, the stable names,
// a simulator's registration, the adapter's latency timer.
QString PortToolTip(const korvane::zq4::port_description& port);

// Gives every item that names a described port its tooltip; other items get none.
void SetPortToolTips(QComboBox* box);

}  // namespace tovrig
