#pragma once

#include <QPixmap>
#include <QString>

// Loads picture resource `id` (":/res/<id>.png"); an id that can't be loaded gives an empty
// picture.
inline QPixmap LoadPicture(int id) {
    return QPixmap(QStringLiteral(":/res/%1.png").arg(id));
}
