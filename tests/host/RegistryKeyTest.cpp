/*
 * Checks the host's registry emulation, which keeps keys and values in one text file, and the
 * serial-port names beside it. The fixture tests cover key and value rules: names that ignore
 * case, the error each misuse raises, how numbers and text are stored, separate roots and listed
 * sub-keys. The RegistryFile tests point the store at a chosen file through ScopedRegistryFile and
 * clear the shared HostLog before use. They then show that a file that cannot be parsed, read or
 * written is left as it was, gives one warning, and still lets the session read back what it
 * wrote. They also cover rights and attributes kept on rewrite, reading only on change, and the 1
 * MiB bound.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "tests/support/Errors.h"
#include "tests/support/FileRights.h"
#include "tests/support/ScopedRegistryFile.h"
#include "tests/support/TestFiles.h"

#include "host/HostLog.h"
#include "host/RegistryKey.h"
#include "host/SerialPortMap.h"

using namespace kelto;
using host::HostLog;
using host::RegistryKey;

namespace {

// Removing the default file before each test means no key from an earlier test, such as
// CommTimeOut 1500, can make a key that should be missing exist.
class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(host::RegistryStore::filePath()); }
};


} // namespace

// The writer spells the path "kelto" and the reader "Kelto", and the value name differs in case
// too, yet the same 1500 comes back.
TEST_F(RegistryKeyTest, KeyAndValueNamesIgnoreCase)
{
    RegistryKey writer;
    writer.CreateKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
    writer.SetValue(QStringLiteral("CommTimeOut"), std::int32_t(1500));

    RegistryKey reader;
    reader.OpenKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\Kelto\\TarvoX"));
    EXPECT_TRUE(reader.KeyExists());
    EXPECT_EQ(reader.GetValue(QStringLiteral("commtimeout")), Variant(std::int32_t(1500)));
}

// The key exists but holds no such value, so the error is RegistryValueMissing rather than a
// not-open error.
TEST_F(RegistryKeyTest, ReadingAMissingValueFailsWithTheHostRegistryError)
{
    RegistryKey key;
    key.CreateKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
    EXPECT_EQ(errorNumberOf([&] { key.GetValue(QStringLiteral("Configuration")); }), hosterr::RegistryValueMissing);
}

// OpenKey on a path never created does not create it. A read then reports a missing value, but a
// write reports RegistryCannotOpen, so only CreateKey makes a key.
TEST_F(RegistryKeyTest, AMissingKeyDoesNotExistAndHasNoValues)
{
    RegistryKey key;
    key.OpenKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
    EXPECT_FALSE(key.KeyExists());
    EXPECT_EQ(errorNumberOf([&] { key.GetValue(QStringLiteral("CommTimeOut")); }), hosterr::RegistryValueMissing);
    EXPECT_EQ(errorNumberOf([&] { key.SetValue(QStringLiteral("CommTimeOut"), std::int32_t(1)); }), hosterr::RegistryCannotOpen);
}

// A key never opened answers KeyExists with false instead of raising, while reading a value from
// it raises RegistryNotOpen.
TEST_F(RegistryKeyTest, UsingAKeyBeforeOpeningItFails)
{
    RegistryKey key;
    EXPECT_FALSE(key.KeyExists());
    EXPECT_EQ(errorNumberOf([&] { key.GetValue(QStringLiteral("x")); }), hosterr::RegistryNotOpen);
}

// A 16-bit 120 comes back typed Long, so short numbers are widened. The text, with its backslashes
// and newline, comes back unchanged.
TEST_F(RegistryKeyTest, KeepsNumbersAsNumbersAndTextAsText)
{
    RegistryKey key;
    key.CreateKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
    key.SetValue(QStringLiteral("PacerRefractoryTimeout"), std::int16_t(120));
    key.SetValue(QStringLiteral("Configuration"), QStringLiteral("C:\\Kelto\\TarvoX.mpc\nsecond line"));
    EXPECT_EQ(key.GetValue(QStringLiteral("PacerRefractoryTimeout")).type(), VarType::Long);
    EXPECT_EQ(key.GetValue(QStringLiteral("Configuration")).toString(), QStringLiteral("C:\\Kelto\\TarvoX.mpc\nsecond line"));
}

// CreateKey of a six-level path also makes its parents, which is why the all-lowercase parent
// exists. It lists its child with the case it was created in. The same path under CurrentUser
// stays missing.
TEST_F(RegistryKeyTest, RootsAreSeparateAndSubKeysAreListed)
{
    RegistryKey machine;
    machine.CreateKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\Kelto\\TarvoX\\MtiData\\TarvoM"));
    RegistryKey user;
    user.OpenKey(hkey::CurrentUser, QStringLiteral("Software\\Quilo\\Kelto\\TarvoX\\MtiData\\TarvoM"));
    EXPECT_FALSE(user.KeyExists());

    RegistryKey parent;
    parent.OpenKey(hkey::LocalMachine, QStringLiteral("software\\quilo\\kelto\\tarvox\\mtidata"));
    EXPECT_TRUE(parent.KeyExists()); // created with its child
    EXPECT_EQ(parent.SubKeys(), QStringList{QStringLiteral("TarvoM")});
}

namespace {

// Shared by useTheRegistry and the file tests below; it is lowercase "kelto" like the paths in
// their files.
const QString kTarvoKey = QStringLiteral("Software\\Quilo\\kelto\\TarvoX");

// Writes and reads a setting as the plug-in does; gives what the session read back.
Variant useTheRegistry()
{
    RegistryKey key;
    key.OpenKey(hkey::LocalMachine, kTarvoKey);
    EXPECT_FALSE(key.KeyExists()); // a file that is not used holds nothing: the defaults apply
    key.CreateKey(hkey::LocalMachine, kTarvoKey);
    key.SetValue(QStringLiteral("CommTimeOut"), std::int32_t(1500));
    // The second write replaces the first, so a result of 1600 shows the later value is the one
    // kept, whether or not the file is used.
    key.SetValue(QStringLiteral("CommTimeOut"), std::int32_t(1600));
    return key.GetValue(QStringLiteral("CommTimeOut"));
}

} // namespace

// With no override, port n is named "COMn" plus device ttyS(n-1), e.g. 2 gives /dev/ttyS1. A
// device path replaces only the device, a session path replaces the whole name, and an empty
// session path restores the default. The setters are called on the class, not on map.
TEST_F(RegistryKeyTest, APortIsNamedByItsNumberAndDeviceUnlessTheSessionGaveItsPath)
{
    host::SerialPortMap map;
    host::SerialPortMap::SetDevicePath(3, QStringLiteral("/dev/ttyUSB0"));
    host::SerialPortMap::SetSessionPath(4, QStringLiteral("/tmp/tarvo"));
    EXPECT_EQ(map.PortName(2), QStringLiteral("COM2 (/dev/ttyS1)"));
    EXPECT_EQ(map.PortName(3), QStringLiteral("COM3 (/dev/ttyUSB0)"));
    EXPECT_EQ(map.PortName(4), QStringLiteral("/tmp/tarvo")) << "the path as the operator gave it";
    EXPECT_EQ(map.PortName(17), QString());
    host::SerialPortMap::SetSessionPath(4, QString());
    EXPECT_EQ(map.PortName(4), QStringLiteral("COM4 (/dev/ttyS3)"));
}

TEST(RegistryFile, ContentThatIsNotARegistryIsLeftUntouchedWithOneWarning)
{
    // Each case gives content the parser rejects and the part of the warning that must name where
    // or why. For the size case, the 30-byte header plus 105000 lines of 10 bytes make 1050030
    // bytes, over the 1048576 of 1 MiB. In the cut-character cases, the bytes of one three-byte
    // character split by a newline are not joined across lines.
    const struct {
        const char* what;
        QByteArray content;
        const char* where;
    } cases[] = {
        {"binary", QByteArray("\x00\x01\xfe\xff garbage\n", 14), "line 1 "},
        {"value outside a key", "CommTimeOut=dword:1500\n", "line 1 "},
        {"unknown type, with a NUL shown", "[HKEY_LOCAL_MACHINE\\Software]\n\nX=q" + QByteArray(1, '\0') + "word:1\n",
            "line 3 has a value of unknown type \"q\\x00word\""},
        {"number out of range", "[HKEY_LOCAL_MACHINE\\Software]\nX=dword:99999999999\n", "line 2 has a number that is not a 32-bit whole number"},
        {"plain text", "[HKEY_LOCAL_MACHINE\\Software]\nsome notes\n", "line 2 is not a registry key or value"},
        {"text that is not UTF-8", "[HKEY_LOCAL_MACHINE\\Software\\Quilo\\Kelto\\TarvoX\\Ports]\n\nCOM1=sz:/dev/tty\xff\xfeS0\n", "line 3 is not UTF-8 text"},
        {"a character cut at a line end", "[HKEY_LOCAL_MACHINE\\Software]\nX=sz:\xe2\x82\nY=sz:\xac\n", "line 2 is not UTF-8 text"},
        {"a character cut at the end", "[HKEY_LOCAL_MACHINE\\Software]\nX=sz:\xe2\x82", "line 2 is not UTF-8 text"},
        {"larger than a registry file can be", "[HKEY_LOCAL_MACHINE\\Software]\n" + QByteArray("X=dword:1\n").repeated(105000),
            "it is too large to be a registry file (1050030 bytes; the limit is 1 MiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case lets the file listing below catch any copy or temporary file the
        // store might leave.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("registry.ini"));
        ASSERT_TRUE(writeFile(path, c.content));
        ScopedRegistryFile scope(path);
        // Cleared after the scope is set and before any use, so only this case's warnings are
        // counted.
        HostLog::instance().clear();

        // useTheRegistry expects the key to be missing even when the file names one, since a
        // rejected file holds nothing for the session.
        EXPECT_EQ(useTheRegistry(), Variant(std::int32_t(1600))); // the session still works
        EXPECT_TRUE(fileContent(path) == c.content) << "the file is left exactly as it was";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("registry.ini")});
        const auto warnings = HostLog::instance().warnings();
        // useTheRegistry opens, creates, writes twice and reads, yet exactly one warning is
        // expected, so the store does not warn again at each use of the same bad file.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].text.startsWith(QStringLiteral("The registry file %1 is not used: ").arg(path))) << warnings[0].text.toStdString();
        EXPECT_TRUE(warnings[0].text.contains(QLatin1String(c.where))) << warnings[0].text.toStdString();
        EXPECT_TRUE(warnings[0].text.contains(QStringLiteral("runs with default settings and leaves the file as it is")));
    }
}

// Both paths exist but are not regular files; each case expects the reason to name the kind of
// file found.
TEST(RegistryFile, AFileThatCannotBeReadIsLeftUntouchedWithOneWarning)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder)); // a folder where the file should be: it exists but cannot be read
    const QString pipe = dir.filePath(QStringLiteral("pipe.ini"));
    ScopedFifo fifo(pipe); // would block a reader, and a save would replace it
    ASSERT_TRUE(fifo.made());
    const struct {
        QString path;
        const char* reason;
    } cases[] = {{folder, "it cannot be read: it is a folder, not a regular file"}, {pipe, "it cannot be read: it is a named pipe, not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ScopedRegistryFile scope(c.path);
        HostLog::instance().clear();

        EXPECT_EQ(useTheRegistry(), Variant(std::int32_t(1600)));
        const auto warnings = HostLog::instance().warnings();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].text.startsWith(QStringLiteral("The registry file %1 is not used: %2.").arg(c.path, QLatin1String(c.reason))))
            << warnings[0].text.toStdString();
    }
    // Checked after both cases wrote values: the folder and the pipe are still what they were, not
    // replaced by a saved file.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(isFifo(pipe));
}

// A regular file stands where the registry file's folder would be, so the folder cannot be made
// and every save fails.
TEST(RegistryFile, AFileThatCannotBeWrittenWarnsOnceThatSettingsAreNotKept)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("notafolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = blocker.fileName() + QStringLiteral("/registry.ini"); // its folder cannot be made
    ScopedRegistryFile scope(path);
    HostLog::instance().clear();

    EXPECT_EQ(useTheRegistry(), Variant(std::int32_t(1600)));
    const auto warnings = HostLog::instance().warnings();
    // Two writes in useTheRegistry still give a single warning, which also says the session's
    // changes are lost.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].text.startsWith(QStringLiteral("Cannot write the registry file %1: ").arg(path))) << warnings[0].text.toStdString();
    EXPECT_TRUE(warnings[0].text.contains(QStringLiteral("Settings changed in this session will not be kept")));
}

TEST(RegistryFile, AWriteThatComesBackShortKeepsTheEarlierFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    const QByteArray earlier = "[HKEY_LOCAL_MACHINE\\Software\\Quilo\\kelto\\TarvoX\\Ports]\nTarvoX=dword:3\n";
    ASSERT_TRUE(writeFile(path, earlier));
    ScopedRegistryFile scope(path);
    HostLog::instance().clear();

    RegistryKey key;
    key.OpenKey(hkey::LocalMachine, kTarvoKey + QStringLiteral("\\Ports"));
    // The limit equals the earlier file's size, so the longer new content is cut short with EFBIG.
    // The store must notice the short write and keep the earlier bytes, and no temporary file may
    // be left beside it.
    withFileSizeLimit(earlier.size(), [&] { key.SetValue(QStringLiteral("Configuration"), QStringLiteral("/opt/kelto/TarvoX.mpc")); });
    EXPECT_EQ(fileContent(path), earlier) << "the port mapping is kept";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("registry.ini")});
    const auto warnings = HostLog::instance().warnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].text.startsWith(QStringLiteral("Cannot write the registry file %1: %2. ").arg(path, QString::fromLocal8Bit(std::strerror(EFBIG)))))
        << warnings[0].text.toStdString();
    // The value that failed to save is still read back from memory, next to the value that came
    // from the file.
    EXPECT_EQ(key.GetValue(QStringLiteral("Configuration")), Variant(QStringLiteral("/opt/kelto/TarvoX.mpc"))) << "the session keeps it";
    EXPECT_EQ(key.GetValue(QStringLiteral("TarvoX")), Variant(std::int32_t(3)));
}

TEST(RegistryFile, ASettingWrittenKeepsWhoMayReadAndWriteTheFileOrIsKeptInMemoryOnly)
{
    // An access ACL in short text form that grants one extra named user; it must survive a rewrite
    // unchanged.
    const QString othersToo = QStringLiteral("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
    // The pass without refusal expects the new value in the file and no warning. The refusing pass
    // expects the file unchanged and one warning citing ENOTSUP.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "attributes refused" : "attributes kept");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("registry.ini"));
        const QByteArray earlier = "[HKEY_LOCAL_MACHINE\\Software\\Quilo\\kelto\\TarvoX]\nCommTimeOut=dword:1500\n";
        ASSERT_TRUE(writeFile(path, earlier));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
        ASSERT_TRUE(test::setAccessAcl(path, othersToo)) << std::strerror(errno);
        ASSERT_TRUE(test::setAttribute(path, "user.origin", "bench 3")) << std::strerror(errno);
        ScopedRegistryFile scope(path);
        HostLog::instance().clear();

        RegistryKey key;
        key.OpenKey(hkey::LocalMachine, kTarvoKey);
        {
            // The optional limits the refusal to the write alone, so the later reads of the ACL
            // and attribute are not refused.
            std::optional<test::AttributesRefused> refusing;
            if (refused)
                refusing.emplace();
            key.SetValue(QStringLiteral("CommTimeOut"), std::int32_t(1800));
        }
        EXPECT_EQ(key.GetValue(QStringLiteral("CommTimeOut")), Variant(std::int32_t(1800))) << "the session keeps it";
        EXPECT_EQ(fileContent(path).contains("CommTimeOut=dword:1800"), !refused);
        EXPECT_EQ(test::accessAcl(path), othersToo);
        EXPECT_EQ(test::attribute(path, "user.origin"), QByteArray("bench 3"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // In both passes the permission bits stay 0664, as the ACL and the user.origin attribute
        // do, whether the file was replaced or left alone.
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("registry.ini")});
        const auto warnings = HostLog::instance().warnings();
        ASSERT_EQ(warnings.size(), refused ? 1 : 0);
        if (refused) {
            EXPECT_TRUE(warnings[0].text.startsWith(QStringLiteral("Cannot write the registry file %1: the file that would replace it cannot keep its "
                                                                   "access ACL and its attribute user.origin (%2). Settings changed in this "
                                                                   "session will not be kept; the file keeps its earlier settings.")
                                                        .arg(path, QString::fromLocal8Bit(std::strerror(ENOTSUP)))))
                << warnings[0].text.toStdString();
        }
    }
}

TEST(RegistryFile, AGoodFileIsReadAndWrittenWithoutWarnings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    // In the file, a doubled backslash stands for one, so "a\\\\b" in this source reads back as a
    // single backslash. A blank line and a negative dword are accepted without a warning.
    ASSERT_TRUE(writeFile(path, "[HKEY_LOCAL_MACHINE\\Software\\Quilo\\kelto\\TarvoX]\n\nConfiguration=sz:/opt/a\\\\b.mpc\nCommTimeOut=dword:-5\n"));
    ScopedRegistryFile scope(path);
    HostLog::instance().clear();

    RegistryKey key;
    key.OpenKey(hkey::LocalMachine, kTarvoKey);
    EXPECT_EQ(key.GetValue(QStringLiteral("Configuration")), Variant(QStringLiteral("/opt/a\\b.mpc")));
    EXPECT_EQ(key.GetValue(QStringLiteral("CommTimeOut")), Variant(std::int32_t(-5)));
    key.SetValue(QStringLiteral("CommTimeOut"), std::int32_t(700));
    EXPECT_TRUE(fileContent(path).contains("CommTimeOut=dword:700"));
    EXPECT_TRUE(HostLog::instance().warnings().isEmpty());
}

TEST(RegistryFile, IsReadOnceAndAgainOnlyWhenItHasChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    // As the host writes it: a key's parents are keys too.
    ASSERT_TRUE(writeFile(path, "[HKEY_LOCAL_MACHINE\\Software]\n[HKEY_LOCAL_MACHINE\\Software\\Quilo]\n[HKEY_LOCAL_MACHINE\\Software\\Quilo\\kelto]\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\Quilo\\kelto\\TarvoX]\nCommTimeOut=dword:1500\nConfiguration=sz:/opt/a.mpc\n"));
    ASSERT_TRUE(ageFile(path));
    ScopedRegistryFile scope(path);
    FileUseCount uses(path);
    ASSERT_TRUE(uses.watching());

    RegistryKey key;
    key.OpenKey(hkey::LocalMachine, kTarvoKey);
    // Fifty rounds of every call read the file once and replace it never. Setting the value it
    // already holds, under a name in other case, writes nothing, and CreateKey of an existing key
    // changes nothing.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(key.KeyExists());
        EXPECT_EQ(key.GetValue(QStringLiteral("CommTimeOut")), Variant(std::int32_t(1500)));
        key.SubKeys();
        key.SetValue(QStringLiteral("commtimeout"), std::int32_t(1500)); // as the plug-in saves its settings at each start
        key.CreateKey(hkey::LocalMachine, kTarvoKey);
    }
    EXPECT_EQ(uses.opens(), 1);
    EXPECT_EQ(uses.replacements(), 0) << "a value the file holds already is not written again";

    // Changed by another program: read again at the next use.
    ASSERT_TRUE(writeFile(path, "[HKEY_LOCAL_MACHINE\\Software\\Quilo\\kelto\\TarvoX]\nCommTimeOut=dword:1700\n"));
    // The opens are counted after the rewrite, so the next read must add exactly one open, the
    // reload.
    const int opensWithTheWrite = uses.opens();
    EXPECT_EQ(key.GetValue(QStringLiteral("CommTimeOut")), Variant(std::int32_t(1700)));
    EXPECT_EQ(uses.opens(), opensWithTheWrite + 1);
    key.SetValue(QStringLiteral("CommTimeOut"), std::int32_t(1800));
    // A real change after the reload replaces the file once and saves the new 1800.
    EXPECT_EQ(uses.replacements(), 1);
    EXPECT_TRUE(fileContent(path).contains("CommTimeOut=dword:1800"));
}

TEST(RegistryFile, AChangeThatWouldMakeTheFileLargerThanItsBoundIsKeptInMemoryOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    const QByteArray earlier = "[HKEY_LOCAL_MACHINE\\Software\\Quilo\\kelto\\TarvoX]\nCommTimeOut=dword:1500\n";
    ASSERT_TRUE(writeFile(path, earlier));
    ScopedRegistryFile scope(path);
    HostLog::instance().clear();

    RegistryKey key;
    key.OpenKey(hkey::LocalMachine, kTarvoKey);
    // With the 49-byte key line, the 23-byte CommTimeOut line, "Configuration=sz:" (17) and its
    // newline, a 1048576-character value makes 1048666 bytes, the figure the warning must give.
    const QString huge(int(host::RegistryStore::kMaxRegistryBytes), QLatin1Char('x'));
    key.SetValue(QStringLiteral("Configuration"), huge);
    EXPECT_EQ(fileContent(path), earlier);
    EXPECT_EQ(key.GetValue(QStringLiteral("Configuration")), Variant(huge)) << "the session keeps it";
    const auto warnings = HostLog::instance().warnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].text.startsWith(QStringLiteral("Cannot write the registry file %1: it would hold 1048666 bytes, more than a registry file "
                                                           "may (1 MiB). Settings changed in this session will not be kept")
                                                .arg(path)))
        << warnings[0].text.toStdString();
}
