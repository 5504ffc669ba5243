#pragma once
// Puts a simulated analyser on the line under a device name of the test program's
// own. The serial port is locked by its name (a lock file shared by every program
// on the machine): a pseudo-terminal's own name, /dev/pts/N, passes to the next
// program that makes one as soon as this one lets the device go, which may be
// before its lock is given up on a busy machine; a program beside it would then
// find the port in use. No other program shares a name of this program's own.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TarvoSimulator.h"

namespace kelto::test {

class DeviceNames {
public:
    // The simulator's device under a new name; the name goes when the device does.
    QString publish(sim::TarvoSimulator& sim)
    {
        const QString path = m_dir.filePath(QStringLiteral("tarvo-%1").arg(++m_count));
        QString error;
        EXPECT_TRUE(sim.publishAs(path, &error)) << error.toStdString();
        return path;
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

} // namespace kelto::test
