#pragma once
// A file's access ACL and extended attributes, set and read through the system's
// attribute calls as setfacl and getfacl do, in getfacl's short words
// ("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--"); and what another user may do with a
// file, tried as that user.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/FileRights.h"

namespace kelto::test {

namespace acl {
// The kernel's form: a version, then per entry a tag, permissions and an id.
constexpr std::uint32_t kVersion = 2;
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
constexpr char kAttribute[] = "system.posix_acl_access";
} // namespace acl

// The ACL in the kernel's form; empty where the words are not an ACL.
inline QByteArray aclBytes(const QString& words)
{
    QByteArray bytes;
    const auto put = [&bytes](auto value) { // little-endian, as the kernel takes them
        for (size_t i = 0; i < sizeof value; ++i)
            bytes.append(char(value >> (8 * i)));
    };
    put(acl::kVersion);
    for (const QString& entry : words.split(QLatin1Char(','))) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() != 3 || parts[2].size() != 3)
            return {};
        const bool named = !parts[1].isEmpty();
        const QChar tag = parts[0].at(0);
        const std::uint16_t kind = tag == QLatin1Char('u') ? (named ? acl::kUser : acl::kUserObj)
            : tag == QLatin1Char('g')                      ? (named ? acl::kGroup : acl::kGroupObj)
            : tag == QLatin1Char('m')                      ? acl::kMask
                                                           : acl::kOther;
        const std::uint16_t permissions = (parts[2][0] == QLatin1Char('r') ? 4 : 0) | (parts[2][1] == QLatin1Char('w') ? 2 : 0)
            | (parts[2][2] == QLatin1Char('x') ? 1 : 0);
        put(kind);
        put(permissions);
        put(named ? std::uint32_t(parts[1].toUInt()) : acl::kNoId);
    }
    return bytes;
}

inline QByteArray attribute(const QString& file, const char* name)
{
    const QByteArray path = QFile::encodeName(file);
    const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
    if (size < 0)
        return QByteArray("<none: ") + std::strerror(errno) + '>';
    QByteArray value(size, '\0');
    return ::getxattr(path.constData(), name, value.data(), size_t(size)) == size ? value : QByteArray("<changed>");
}

inline bool setAttribute(const QString& file, const char* name, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(file).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

inline bool setAccessAcl(const QString& file, const QString& words)
{
    const QByteArray bytes = aclBytes(words);
    return !bytes.isEmpty() && setAttribute(file, acl::kAttribute, bytes);
}

// The access ACL in getfacl's short words; "<none: ...>" where the file has none.
inline QString accessAcl(const QString& file)
{
    const QByteArray bytes = attribute(file, acl::kAttribute);
    if (bytes.startsWith("<none"))
        return QString::fromLatin1(bytes);
    QStringList entries;
    for (qsizetype at = 4; at + 8 <= bytes.size(); at += 8) {
        // Little-endian, as the kernel gives them.
        const auto number = [&bytes](qsizetype from, int size) {
            std::uint32_t value = 0;
            for (int i = size - 1; i >= 0; --i)
                value = value << 8 | std::uint8_t(bytes.at(from + i));
            return value;
        };
        const std::uint32_t kind = number(at, 2);
        const std::uint32_t permissions = number(at + 2, 2);
        const std::uint32_t id = number(at + 4, 4);
        const char* tag = kind & (acl::kUserObj | acl::kUser) ? "u" : kind & (acl::kGroupObj | acl::kGroup) ? "g" : kind == acl::kMask ? "m" : "o";
        const QString who = kind == acl::kUser || kind == acl::kGroup ? QString::number(id) : QString();
        QString words = QLatin1String(tag) + QLatin1Char(':') + who + QLatin1Char(':');
        words += QLatin1Char(permissions & 4 ? 'r' : '-');
        words += QLatin1Char(permissions & 2 ? 'w' : '-');
        words += QLatin1Char(permissions & 1 ? 'x' : '-');
        entries << words;
    }
    return entries.join(QLatin1Char(','));
}

// The names of the file's extended attributes, sorted.
inline QStringList attributeNames(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    QByteArray names(65536, '\0');
    const ssize_t size = ::listxattr(path.constData(), names.data(), size_t(names.size()));
    QStringList listed;
    for (const QByteArray& name : names.left(std::max<ssize_t>(size, 0)).split('\0'))
        if (!name.isEmpty())
            listed << QString::fromLatin1(name);
    listed.sort();
    return listed;
}

// Whether the user of that id and group (and no other group) may write the file, as
// the system answers that user; nothing where this process cannot act as another
// user (it is not root): the rows then rest on the ACL as the file holds it.
inline std::optional<bool> writableAs(uid_t user, gid_t group, const QString& file)
{
    if (::geteuid() != 0)
        return std::nullopt;
    const QByteArray path = QFile::encodeName(file);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool may = ::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 && ::setresuid(user, user, user) == 0
            && ::access(path.constData(), W_OK) == 0;
        ::_exit(may ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// While it lives, every extended attribute a save gives a file is refused, as a file
// system without them refuses it.
class AttributesRefused {
public:
    AttributesRefused() : m_previous(setAttributeWriter([](int, const char*, const void*, size_t, int) {
        errno = ENOTSUP;
        return -1;
    }))
    {
    }
    ~AttributesRefused() { setAttributeWriter(m_previous); }
    AttributesRefused(const AttributesRefused&) = delete;
    AttributesRefused& operator=(const AttributesRefused&) = delete;

private:
    AttributeWriter m_previous;
};

} // namespace kelto::test
