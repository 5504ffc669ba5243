#pragma once
// A link that records what it is asked and answers as the test scripts it, for the
// steps of an element that no analyser on a line can bring about.

#include <QStringList>
#include <functional>

#include "platform/Variant.h"
#include "platform/interfaces/Instrument.h"

namespace kelto::test {

class ScriptedLink : public ITarvoXVTi {
public:
    // Called at each pause, where the operator may act.
    std::function<void(std::int32_t)> onWait;
    // The reply to each command; the operator may act while it is awaited.
    std::function<Variant(const QString&)> reply = [](const QString&) { return Variant(QStringLiteral("200\r\n")); };
    // What the link reports after each command: the analyser lacks the test.
    bool unsupported = false;
    QStringList commands;

    bool mfTimeOut() override { return false; }
    void SetmfTimeOut(bool) override {}
    EVtiState State() override { return evtiIdle; }
    void Abort() override {}
    Variant SendCommand(const QString& command, bool) override
    {
        commands << command;
        return reply(command);
    }
    QString GetResults() override { return {}; }
    void OpenChannel() override {}
    void CloseChannel() override {}
    void Wait(std::int32_t ms) override
    {
        if (onWait)
            onWait(ms);
    }
    bool TestStop() override { return unsupported; }
    Variant TestCount(std::int16_t) override { return {}; }
};

} // namespace kelto::test
