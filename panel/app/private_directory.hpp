#pragma once

#include <QString>

// A directory only this user can reach: a real directory (not a link), owned by the user, with
// mode 0700 exactly. Files in it can be trusted to be the user's own doing.
struct CPrivateDirectory {
    QString path;    // empty when no private directory could be had
    QString reason;  // why not, when path is empty; why a candidate was passed over otherwise

    // The runtime directory when it is private; else <temp>/tovrig-<uid>, made with mode 0700
    // when missing. A directory that is not private is never changed, only passed over.
    static CPrivateDirectory Find();
};

// Empty when `path` is a private directory of the user `uid`, else what is wrong with it.
QString CheckPrivateDirectory(const QString& path, unsigned uid);
// Empty when `path` is a file of the user `uid` (or is missing), else why it is not.
QString CheckOwnFile(const QString& path, unsigned uid);
