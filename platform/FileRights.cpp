#include "FileRights.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kelto {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

AttributeWriter& attributeWriter()
{
    static AttributeWriter writer = &::fsetxattr;
    return writer;
}

// What `get` fills in whole: it answers the size a null buffer would need, and
// ERANGE where the thing grew in between. False with errno where it cannot be read.
template <typename Get>
bool readWhole(Get get, QByteArray* out)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        out->resize(size);
        const ssize_t n = size == 0 ? 0 : get(out->data(), size_t(size));
        if (n >= 0) {
            out->resize(n);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

QString attributeName(const QByteArray& name)
{
    return name == kAccessAcl ? QStringLiteral("its access ACL") : QStringLiteral("its attribute %1").arg(QString::fromLocal8Bit(name));
}

// The name the system gives the user or group, else its number.
template <typename Entry, typename Id>
QString nameOf(Id id, int (*lookup)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name)
{
    std::array<char, 4096> buffer{};
    Entry entry{};
    Entry* found = nullptr;
    if (lookup(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->*name);
    return QString::number(id);
}

} // namespace

FileRights FileRights::of(const QByteArray& file, const struct stat& st)
{
    FileRights rights;
    rights.m_owner = st.st_uid;
    rights.m_group = st.st_gid;
    rights.m_mode = st.st_mode & 07777;
    QByteArray names;
    if (!readWhole([&](char* buffer, size_t size) { return ::listxattr(file.constData(), buffer, size); }, &names)) {
        // A file system without them gives the file none to keep.
        if (errno != ENOTSUP)
            rights.m_unread.append({QStringLiteral("its extended attributes"), errno});
        return rights;
    }
    QList<QByteArray> listed = names.split('\0');
    std::sort(listed.begin(), listed.end()); // named in one order, whatever the file system's
    for (const QByteArray& name : listed) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        if (readWhole([&](char* buffer, size_t size) { return ::getxattr(file.constData(), name.constData(), buffer, size); }, &value))
            rights.m_attributes.append({name, value});
        else if (errno != ENODATA) // removed since it was listed
            rights.m_unread.append({attributeName(name), errno});
    }
    return rights;
}

QString FileRights::giveTo(int fd) const
{
    // The group stays where this user is in it, though the owner cannot.
    int ownerError = 0;
    int groupError = 0;
    if (::fchown(fd, m_owner, m_group) != 0) {
        ownerError = errno;
        if (::fchown(fd, uid_t(-1), m_group) != 0)
            groupError = errno;
    }
    QList<Loss> losses = m_unread;
    bool accessAcl = false;
    for (const Attribute& attribute : m_attributes) {
        accessAcl = accessAcl || attribute.name == kAccessAcl;
        // One the new file has already (a security label the system gave it) is left as it is.
        QByteArray now;
        if (readWhole([&](char* buffer, size_t size) { return ::fgetxattr(fd, attribute.name.constData(), buffer, size); }, &now)
            && now == attribute.value)
            continue;
        if (attributeWriter()(fd, attribute.name.constData(), attribute.value.constData(), size_t(attribute.value.size()), 0) != 0)
            losses.append({attributeName(attribute.name), errno});
    }
    // The folder's default ACL gave the new file an access ACL the earlier file did not have.
    if (!accessAcl && ::fgetxattr(fd, kAccessAcl, nullptr, 0) >= 0 && ::fremovexattr(fd, kAccessAcl) != 0)
        losses.append({QStringLiteral("its mode without an access ACL"), errno});
    // Last: the mode agrees with the access ACL just given, and a change of owner
    // before it would have cleared its set-id bits.
    const int modeError = ::fchmod(fd, m_mode) == 0 ? 0 : errno;
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return described({{QStringLiteral("its owner, group and mode"), errno}});
    QList<Loss> ownership;
    if (now.st_uid != m_owner)
        ownership.append({QStringLiteral("its owner %1").arg(nameOf(m_owner, &::getpwuid_r, &passwd::pw_name)), ownerError});
    if (now.st_gid != m_group)
        ownership.append({QStringLiteral("its group %1").arg(nameOf(m_group, &::getgrgid_r, &group::gr_name)), groupError ? groupError : ownerError});
    if ((now.st_mode & 07777) != m_mode)
        losses.append({QStringLiteral("its mode %1").arg(m_mode, 4, 8, QLatin1Char('0')), modeError});
    return described(ownership + losses);
}

// "its owner nobody and its group nogroup (Operation not permitted); its access
// ACL (Operation not supported)": those of one reason together.
QString FileRights::described(const QList<Loss>& losses)
{
    QStringList parts;
    for (qsizetype i = 0; i < losses.size();) {
        QStringList whats;
        const int error = losses[i].error;
        for (; i < losses.size() && losses[i].error == error; ++i)
            whats << losses[i].what;
        QString part = whats.size() == 1 ? whats[0] : whats.mid(0, whats.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + whats.last();
        if (error != 0)
            part += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

AttributeWriter setAttributeWriter(AttributeWriter writer)
{
    const AttributeWriter previous = attributeWriter();
    attributeWriter() = writer ? writer : &::fsetxattr;
    return previous;
}

} // namespace kelto
