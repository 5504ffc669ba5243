#pragma once
// Who may read and write a file, and what else it carries beside its bytes: its
// owner, group and mode, its access ACL and its other extended attributes. A save
// reads them from the file it replaces and gives them to the file that replaces it,
// so that a save never changes who may change the records.

#include <QByteArray>
#include <QList>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

#include "PlatformExport.h"

namespace kelto {

class FileRights {
public:
    // Those of the file (a regular file, as it stands); what cannot be read of them
    // is named by giveTo as not kept.
    static FileRights of(const QByteArray& file, const struct stat& st);

    // Gives them to the open file, the owner first (a change of owner clears set-id
    // bits and file capabilities), the mode last. What the system refused, in words:
    // "its access ACL and its attribute user.origin (Operation not supported)";
    // empty where everything was kept.
    QString giveTo(int fd) const;

private:
    struct Attribute {
        QByteArray name;
        QByteArray value;
    };
    struct Loss {
        QString what;
        int error = 0; // 0: found changed afterwards
    };
    static QString described(const QList<Loss>& losses);

    uid_t m_owner = 0;
    gid_t m_group = 0;
    mode_t m_mode = 0;
    QList<Attribute> m_attributes;
    QList<Loss> m_unread;
};

// The call that sets an extended attribute of an open file (fsetxattr), and the
// test seam for a file system that refuses attributes. Installs the writer and
// returns the one before it.
using AttributeWriter = int (*)(int fd, const char* name, const void* value, size_t size, int flags);
KELTO_PLATFORM_EXPORT AttributeWriter setAttributeWriter(AttributeWriter writer);

} // namespace kelto
