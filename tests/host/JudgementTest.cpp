// What the list, the guide and the report show of a result: the one rule of the
// host's judgement, for results whose verdict is the operator's.

#include <gtest/gtest.h>

#include "host/Judgement.h"
#include "host/Standards.h"
#include "tests/support/NullTestElement.h"

using namespace kelto;
using namespace kelto::host;

namespace {

class TypedElement : public NullTestElement {
public:
    explicit TypedElement(std::int32_t testId) : m_testId(testId) {}
    std::int32_t TestID() override { return m_testId; }

private:
    std::int32_t m_testId;
};

} // namespace

TEST(ShownResult, AWaveformCheckShowsTheOperatorsVerdictAndWhatItsRecordSays)
{
    // A waveform check's pass is the operator's tick, not a limit's: recorded with
    // other settings, it still says so, as a failed one does.
    const QString other = judgedWithOtherNote();
    const struct {
        int testId;
        std::int32_t status;
        QString note;
        const char* shown;
        ResultLook look;
    } rows[] = {
        {900, emsPassed, QString(), "passed", ResultLook::Passed},
        {900, emsPassed, other, "passed (judged with other settings or limits)", ResultLook::Passed},
        {1000, emsPassed, other, "passed (judged with other settings or limits)", ResultLook::Passed},
        {1100, emsPassed, other, "passed (judged with other settings or limits)", ResultLook::Passed},
        {1000, emsFailed, other, "failed (judged with other settings or limits)", ResultLook::Failed},
        {1100, emsFailed, QString(), "failed", ResultLook::Failed},
        {1000, emsNotApplicable, other, "not applicable", ResultLook::NotApplicable},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.testId);
        SCOPED_TRACE(r.shown);
        Judging judging;
        judging.standards = std::make_shared<StandardCollection>();
        judging.otherNote = r.note;
        const ShownResult shown = shownResult(std::make_shared<TypedElement>(r.testId), r.status, judging);
        EXPECT_EQ(shown.text().toStdString(), r.shown);
        EXPECT_EQ(shown.look, r.look);
    }
}
