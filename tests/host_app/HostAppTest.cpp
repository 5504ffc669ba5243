/*
 * Drives the host application's main window, its sequence model and its command-line helpers
 * through Google Test cases that act as the operator does. Each case gets a loaded plug-in host
 * from the fixture, builds or opens a sequence, and acts through menu actions, shortcuts and
 * widgets. Message boxes do not block: a handler records each prompt in boxes and returns a chosen
 * answer. File dialogs are answered from a zero-delay timer that runs inside the dialog's own
 * event loop. Files go to a temporary folder for each case, and two cases drive separate host
 * processes with text commands to see what another program or window writes.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHashFunctions>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "configurations/CConfigDefibPulse.h"
#include "configurations/CConfigEnergySetting.h"
#include "configurations/CConfigWaveform.h"
#include "host/HostLog.h"
#include "host/Judgement.h"
#include "host/RegistryKey.h"
#include "host/Standards.h"
#include "host/XLimitView.h"
#include "host/XmlDocument.h"
#include "host/app/HostCommands.h"
#include "host/app/MainWindow.h"
#include "host/app/PlugInHost.h"
#include "host/app/Sequence.h"
#include "platform/MessageBox.h"
#include "platform/interfaces/Standards.h"
#include "platform/interfaces/TestData.h"
#include "tests/support/FileRights.h"
#include "tests/support/HostProcess.h"
#include "tests/support/HostileXml.h"
#include "tests/support/NullTestElement.h"
#include "tests/support/TestFiles.h"

using namespace kelto;

namespace {

// Gives each case a fresh registry store that names the shipped template as the plug-in's
// configuration, a message box handler that records prompts and answers OK, a loaded plug-in host
// and an empty temporary folder. Because the load is asserted in SetUp, a plug-in that cannot
// start stops the case before its body runs.
class HostAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing the store file first keeps keys or values written by an earlier case out of
        // this one, such as the missing template that the tests-command failure case sets.
        QFile::remove(host::RegistryStore::filePath());
        host::RegistryKey key;
        key.CreateKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
        // This value must be in place before load() below, because the plug-in takes its test
        // template from this key. The tests-command failure case overwrites it to see what happens
        // when the file is absent.
        key.SetValue(QStringLiteral("Configuration"), QStringLiteral(KELTO_SHIPPED_TEMPLATE));
        // The handler that was active before is kept so that TearDown can put it back. Cases that
        // install their own handler later replace only this one, and TearDown still restores the
        // handler from before SetUp.
        previousBoxes = setMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.append(r.prompt);
            return mb::OK;
        });
        // The plug-in's error description is streamed into the failure so the reason shows in the
        // test output.
        ASSERT_TRUE(plugInHost.load()) << plugInHost.error().description().toStdString();
    }
    // Restoring the earlier handler keeps this lambda, which captures the fixture, from being
    // called after the fixture is gone.
    void TearDown() override { setMessageBoxHandler(previousBoxes); }

    host::PlugInHost plugInHost;
    QStringList boxes;
    MessageBoxHandler previousBoxes;
    // The folder is deleted with its contents when the fixture is destroyed, so each case starts
    // empty. Several cases compare the folder's whole file listing to show that no temporary file
    // was left behind.
    QTemporaryDir dir;
};

// Finds an action by its exact text, mnemonic ampersand included, as in "Save &As...". The first
// match in findChildren order is returned; when none matches, a non-fatal failure naming the text
// is recorded and null is returned.
QAction* menuAction(const QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// What the operator does in a file dialog: picks a filter (its index) and types a
// name, then presses Return; without a name, presses Escape.
struct FileAnswer {
    // An empty name means the operator dismisses the dialog with Escape instead of accepting a
    // name.
    QString typed;
    // The number of Down presses on the dialog's file-type combo, starting from its first entry.
    // In the export case 1 selects the HTML filter and 0 keeps PDF.
    int filter = 0;
};

// Answers the file dialogs shown next, one answer each, as the operator does; counts
// the dialogs shown.
void answerFileDialogs(QList<FileAnswer> answers, int* shown = nullptr)
{
    // A zero-delay singleShot queues the lambda, so it runs only after the caller's trigger() has
    // opened the modal dialog and its nested event loop processes events. Arming it after
    // trigger() would be too late, because trigger() does not return while the dialog is open. The
    // lambda is mutable because takeFirst consumes the answers it captured by value.
    QTimer::singleShot(0, [answers, shown]() mutable {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            // Only a visible file dialog is answered. If no such dialog is open when the timer
            // fires, the loop ends without re-arming, and any answers left are not used.
            if (!dialog || !dialog->isVisible() || answers.isEmpty())
                continue;
            // One count per dialog actually answered, so a case can tell that No to a replace
            // question brought the dialog back (2), or that Cancel kept it from ever showing (0).
            if (shown)
                ++*shown;
            const FileAnswer answer = answers.takeFirst();
            // fileTypeCombo is the object name of the filter combo in Qt's widget-based file
            // dialog. If no such child exists, the filter presses are skipped and the default
            // filter stays.
            if (auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < answer.filter; ++i)
                    QTest::keyClick(filters, Qt::Key_Down);
            }
            // Escape rejects the dialog, which is how the operator gives up on it.
            if (answer.typed.isEmpty()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                // selectFile puts the name in the dialog's name field and Return accepts it, as
                // typing would. Several cases give a name without an extension, so what they check
                // is the suffix handling of the window.
                dialog->selectFile(answer.typed);
                QTest::keyClick(dialog, Qt::Key_Return);
            }
            // The next dialog shows once this one has closed.
            if (!answers.isEmpty())
                answerFileDialogs(answers, shown);
            // One answer per timer: returning here leaves any other visible dialog alone, and the
            // recursive call above has already armed a fresh timer for the next answer.
            return;
        }
    });
}

// Shorthand for a single dialog answered with the first filter. An empty name dismisses it.
void answerFileDialog(const QString& typed, int* shown = nullptr)
{
    answerFileDialogs({{typed}}, shown);
}

// A charge-time test with the result of a run.
const QByteArray kSequenceWithResult = R"(<TestSequence PlugIn="TarvoX"><Item TestID="300">
  <TestElement PlugIn="TarvoX" Filter="0" ID="300" TestID="300"><ResultItem MTI="1"><Status Value="1"/>
    <Measurement Key="CHTI"><Description>Charge Time</Description><Value Type="1" Variant="Double">5.3</Value><Unit>s</Unit>
    <Status Value="1"/></Measurement></ResultItem></TestElement></Item></TestSequence>)";

} // namespace

// Walks one window through every path that could drop unsaved changes: Save As onto a new and onto
// an existing name, edits in the limits and settings docks, New, Open, removing elements and
// closing. Each question pops the next answer queued in answers.
TEST_F(HostAppTest, ChangesNotSavedAreAskedAboutBeforeNewOpenRemoveOrClosingWouldDropThem)
{
    QList<int> answers;
    // An empty queue answers Cancel, so a question the case did not queue an answer for keeps
    // everything as it was and still shows up in boxes.
    setMessageBoxHandler([&](const MessageBoxRequest& r) {
        boxes.append(r.prompt);
        return answers.isEmpty() ? mb::Cancel : answers.takeFirst();
    });
    host::MainWindow window(plugInHost);
    window.show();
    // windowTitle() returns the title with its [*] placeholder. Qt shows an asterisk there on
    // screen only while isWindowModified() is true.
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Untitled[*] - Kelto"))) << window.windowTitle().toStdString();
    EXPECT_FALSE(window.isWindowModified());
    // Adding a test marks the window modified, which is what makes New, Open and close ask first
    // later on.
    window.addTest(300);
    EXPECT_TRUE(window.isWindowModified());
    // The item data of each entry in the standard choice is a list of two strings, the alpha name
    // then the complete name, which is the pair addStandard takes.
    const QStringList iec = window.standardChoice()->itemData(0).toStringList();
    window.addStandard(iec[0], iec[1]);

    // Save As takes a name typed without extension as an XML file.
    answerFileDialog(dir.filePath(QStringLiteral("bench")));
    // Save As returns only after the queued answer has accepted the dialog, because the dialog
    // runs modally inside trigger().
    menuAction(window, QStringLiteral("Save &As..."))->trigger();
    const QString file = dir.filePath(QStringLiteral("bench.xml"));
    EXPECT_TRUE(QFile::exists(file));
    // The typed name without an extension is never written as a file itself: only bench.xml
    // exists.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bench"))));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("bench.xml[*] - Kelto"))) << window.windowTitle().toStdString();
    EXPECT_FALSE(window.isWindowModified());

    // That name again is the file that exists: it is replaced only after asking, and
    // No brings the dialog back.
    const QByteArray firstSave = fileContent(file);
    // Renaming the element makes the next save's bytes differ from firstSave, so a replaced file
    // can be told apart from a kept one.
    window.sequence().elements()[0]->Info()->SetName(QStringLiteral("bench run"));
    // No runs first. It must leave the file as firstSave and bring the dialog back once, and the
    // empty second answer gives up there. Yes then replaces the file with the renamed element.
    for (const int answer : {mb::No, mb::Yes}) {
        boxes.clear();
        answers = {answer};
        int dialogs = 0;
        QList<FileAnswer> typed{{dir.filePath(QStringLiteral("bench"))}};
        if (answer == mb::No)
            typed.append(FileAnswer{}); // gives up
        answerFileDialogs(typed, &dialogs);
        menuAction(window, QStringLiteral("Save &As..."))->trigger();
        // One question in both rounds: the dialog that comes back after No is dismissed, and
        // dismissing it asks nothing.
        ASSERT_EQ(boxes.size(), 1) << answer;
        EXPECT_EQ(boxes[0], QStringLiteral("%1 already exists.\nReplace it?").arg(file));
        // Two dialogs for No, since the same Save As dialog is shown again after the refusal, and
        // one for Yes.
        EXPECT_EQ(dialogs, answer == mb::No ? 2 : 1);
        EXPECT_EQ(fileContent(file) == firstSave, answer == mb::No);
    }
    EXPECT_TRUE(fileContent(file).contains("bench run"));

    // An edit of a limit in the docked limits is a change.
    auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    // Index 1 is the limits tab, whose table is edited below.
    tabs->setCurrentIndex(1);
    auto* limits = window.limitsDock()->findChild<QTableWidget*>(QStringLiteral("limits"));
    ASSERT_TRUE(limits && limits->rowCount() > 0);
    // The edit goes through editItem and keystrokes, as an operator's would, so the change reaches
    // the window through the view's own commit of the edit.
    limits->editItem(limits->item(0, host::XLimitView::HighColumn));
    auto* limitEditor = limits->findChild<QLineEdit*>();
    ASSERT_TRUE(limitEditor);
    // selectAll makes the typed 12 replace the old high value instead of being added to it.
    limitEditor->selectAll();
    QTest::keyClicks(limitEditor, QStringLiteral("12"));
    QTest::keyClick(limitEditor, Qt::Key_Return);
    QApplication::processEvents(); // the view takes the edit from its event loop
    EXPECT_EQ(limits->item(0, host::XLimitView::HighColumn)->text(), QStringLiteral("12"));
    EXPECT_TRUE(window.isWindowModified());
    answers = {mb::Cancel};
    // close() returns false when the close is refused. Cancel keeps the window open and its change
    // unsaved.
    EXPECT_FALSE(window.close()) << "closing asks";
    // Saving directly clears the modified flag, so the settings edit that follows is the only
    // change the next questions see.
    ASSERT_TRUE(window.saveFile(file));
    tabs->setCurrentIndex(0);
    boxes.clear();

    // An edit in the docked settings is a change too.
    auto* energy = window.settingsDock()->findChild<QLineEdit*>(QStringLiteral("txtEnergy"));
    ASSERT_TRUE(energy);
    // A single keystroke in the energy field marks the window modified, without Return or leaving
    // the field.
    QTest::keyClicks(energy, QStringLiteral("5"));
    EXPECT_TRUE(window.isWindowModified());
    // A second element makes two the count that each Cancel below must keep.
    window.addTest(100);

    // Cancel keeps everything as it was, and no file dialog is shown.
    int fileDialogs = 0;
    // New and Open each ask before doing anything. Cancel returns before any file dialog opens,
    // which fileDialogs proves by staying 0, and both elements stay.
    for (const char* text : {"&New", "&Open..."}) {
        SCOPED_TRACE(text);
        answers = {mb::Cancel};
        // An empty answer is armed so that a dialog, if one showed, would be dismissed and counted
        // instead of waiting for input.
        answerFileDialog(QString(), &fileDialogs);
        menuAction(window, QLatin1String(text))->trigger();
        EXPECT_EQ(window.sequence().elements().size(), 2);
    }
    EXPECT_EQ(fileDialogs, 0);
    answers = {mb::Cancel};
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // Three questions, from New, Open and close, each answered Cancel. The first names the file by
    // its file name, not its full path.
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("bench.xml has changes that are not saved.\n"))) << boxes[0].toStdString();
    EXPECT_TRUE(window.isWindowModified());

    // Yes saves first, then goes on.
    answers = {mb::Yes};
    // Yes saves to bench.xml before clearing the sequence, so the file must hold both elements
    // while the window is empty and unmodified.
    menuAction(window, QStringLiteral("&New"))->trigger();
    EXPECT_TRUE(window.sequence().elements().isEmpty());
    EXPECT_FALSE(window.isWindowModified());
    // A separate Sequence reads the file back, independent of the window's state.
    host::Sequence saved;
    QString error;
    ASSERT_TRUE(saved.load(file, *plugInHost.plugIn(), &error)) << error.toStdString();
    EXPECT_EQ(saved.elements().size(), 2);

    // Removing an element asks only when a result would go with it, also from a
    // sequence with nothing to save.
    const QString withResult = dir.filePath(QStringLiteral("with-result.xml"));
    // The window opens a file whose only element holds a stored result, so removing that element
    // would lose a result.
    ASSERT_TRUE(writeFile(withResult, kSequenceWithResult));
    ASSERT_TRUE(window.openFile(withResult));
    ASSERT_TRUE(window.sequence().elements()[0]->Result());
    auto* remove = window.findChild<QPushButton*>(QStringLiteral("removeButton"));
    ASSERT_TRUE(remove);
    boxes.clear();
    window.selectElement(0);
    answers = {mb::Cancel};
    // Removing the element that has a result asks. Cancel keeps it, and the window stays
    // unmodified because nothing changed.
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Remove \"Charge Time\" with its result?"))) << boxes[0].toStdString();
    EXPECT_EQ(window.sequence().elements().size(), 1);
    EXPECT_FALSE(window.isWindowModified());
    // Element 1 is a newly added test with no result, so removing it asks nothing.
    window.addTest(100);
    boxes.clear();
    window.selectElement(1);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty());
    window.selectElement(0);
    answers = {mb::Cancel};
    // Cancel keeps the element that has a result. An answer of No lets the removal go on, and the
    // list empties.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(window.sequence().elements().size(), 1);
    answers = {mb::No};
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(window.sequence().elements().isEmpty());
    // Two questions since boxes was last cleared, the Cancel and the No, both about the element
    // that has a result.
    EXPECT_EQ(boxes.size(), 2);

    // No discards: the window closes and the file keeps what was saved.
    answers = {mb::No};
    // The close question mentions results because the window started from a file with one. No
    // closes without saving, so the file still holds its single item.
    EXPECT_TRUE(window.close());
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[2].startsWith(QStringLiteral("with-result.xml has changes that are not saved, results included."))) << boxes[2].toStdString();
    ASSERT_TRUE(saved.load(withResult, *plugInHost.plugIn(), &error));
    EXPECT_EQ(saved.elements().size(), 1);
}

// Builds a sequence of two elements, gives the first a name, an energy and one standard with
// changed limit values, saves it and loads it into a second Sequence. Each of these values must
// come back, and saving the same sequence under two hash seeds must give the same bytes.
TEST_F(HostAppTest, ASequenceSavesAndLoadsBackWithItsSettingsAndLimits)
{
    host::Sequence sequence;
    // add returns the created element. The assertion requires both ids to give one.
    auto vfib = sequence.add(*plugInHost.plugIn(), 100);
    auto charge = sequence.add(*plugInHost.plugIn(), 300);
    ASSERT_TRUE(vfib && charge);
    vfib->Info()->SetName(QStringLiteral("VFIB at 200 J"));
    query<CConfigEnergySetting>(vfib->Configuration())->SetPresetEnergy(200);
    query<CConfigEnergySetting>(charge->Configuration())->SetPresetEnergy(360);
    // The complete name comes from the plug-in's prototype of test 100, so the standard matches
    // one the template knows and brings its ENGY limit along.
    auto standard = vfib->Limits()->CreateStandard(QStringLiteral("IEC 60601-2-4"),
        plugInHost.plugIn()->Tests()->Item(100)->Limits()->Standards()->Item(0)->CompleteName());
    ASSERT_TRUE(standard);
    const Ptr<ILimit> energy = standard->FindLimit(QStringLiteral("ENGY"));
    ASSERT_TRUE(energy) << "the template's limit came along in the standard the element took";
    // 12.5 and 7.25 are exact in binary floating point, so exact equality after the text round
    // trip is a fair check.
    energy->SetValue(elvHigh, 12.5f);
    energy->SetValue(elvLow, 7.25f);

    const QString file = dir.filePath(QStringLiteral("sequence.xml"));
    QString error;
    ASSERT_TRUE(sequence.save(file, &error)) << error.toStdString();

    host::Sequence again;
    ASSERT_TRUE(again.load(file, *plugInHost.plugIn(), &error)) << error.toStdString();
    // Saved in two sessions, whose hashes Qt seeds each its own way, the unchanged
    // sequence gives the same bytes.
    const QString first = dir.filePath(QStringLiteral("first.xml"));
    const QString second = dir.filePath(QStringLiteral("second.xml"));
    // The first save uses a fixed seed and the second a random one. If the writer's output
    // followed the order of a QHash, the two files would differ in element or attribute order.
    QHashSeed::setDeterministicGlobalSeed();
    const bool savedFirst = again.save(first, &error);
    // The seed is reset before the second save, so the two saves differ only in the seed.
    QHashSeed::resetRandomGlobalSeed();
    ASSERT_TRUE(savedFirst && again.save(second, &error)) << error.toStdString();
    // Comparing as std::string makes the failure message print both contents.
    EXPECT_EQ(fileContent(second).toStdString(), fileContent(first).toStdString());
    ASSERT_EQ(again.elements().size(), 2);
    EXPECT_EQ(again.elements()[0]->TestID(), 100);
    EXPECT_EQ(again.elements()[1]->TestID(), 300);
    EXPECT_EQ(again.elements()[0]->Info()->Name(), QStringLiteral("VFIB at 200 J"));
    EXPECT_EQ(query<CConfigEnergySetting>(again.elements()[0]->Configuration())->PresetEnergy(), 200.0f);
    EXPECT_EQ(query<CConfigEnergySetting>(again.elements()[1]->Configuration())->PresetEnergy(), 360.0f);
    ASSERT_TRUE(again.elements()[0]->Limits()->Standards());
    ASSERT_EQ(again.elements()[0]->Limits()->Standards()->Count(), 1);
    const Ptr<IStandard> reopened = again.elements()[0]->Limits()->Standards()->Item(0);
    EXPECT_EQ(reopened->AlphaName(), QStringLiteral("IEC 60601-2-4"));
    // The complete name must come back as well as the alpha name, because the pair identifies the
    // standard.
    EXPECT_EQ(reopened->CompleteName(), standard->CompleteName());
    const Ptr<ILimit> limit = reopened->FindLimit(QStringLiteral("ENGY"));
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->Value(elvHigh), 12.5f);
    EXPECT_EQ(limit->Value(elvLow), 7.25f);
    // Formulas are compared with the original limit's, whatever they were, so each side's formula
    // must be read back as it was.
    EXPECT_EQ(limit->Formula(elvHigh), energy->Formula(elvHigh));
    EXPECT_EQ(limit->Formula(elvLow), energy->Formula(elvLow));
    // The second element never had a standard, and loading must not create one: either no standard
    // collection or an empty one.
    EXPECT_FALSE(again.elements()[1]->Limits()->Standards() && again.elements()[1]->Limits()->Standards()->Count() > 0);
}

// Three failures that must leave state unchanged: a file cut off mid-element leaves the sequence
// as loaded, a save into a folder that does not exist leaves the earlier file, and an element
// without a complete saved form makes the save fail without writing.
TEST_F(HostAppTest, AFailedLoadKeepsTheSequenceAndAFailedSaveKeepsTheFile)
{
    host::Sequence sequence;
    sequence.add(*plugInHost.plugIn(), 300);
    const QString file = dir.filePath(QStringLiteral("sequence.xml"));
    QString error;
    ASSERT_TRUE(sequence.save(file, &error));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes of the good save, compared after each failure below.
    const QByteArray before = f.readAll();
    f.close();

    QFile broken(dir.filePath(QStringLiteral("broken.xml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Item and TestSequence are never closed, so the XML is not well-formed.
    broken.write("<TestSequence><Item TestID=\"300\">");
    broken.close();
    EXPECT_FALSE(sequence.load(broken.fileName(), *plugInHost.plugIn(), &error));
    EXPECT_FALSE(error.isEmpty());
    // The one element present before the failed load is still there.
    EXPECT_EQ(sequence.elements().size(), 1);

    // A folder that cannot take the file: the save fails and says so.
    EXPECT_FALSE(sequence.save(dir.filePath(QStringLiteral("missing/sequence.xml")), &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier file at another path is unchanged by the failed save.
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // A test that gives no saved form, or leaves a part out and reports why, would
    // come back changed: the save fails, names it and writes nothing.
    struct Formless : NullTestElement {
        QString reported;
        // With no report, returns null, the case of a test with no saved form. With a report, it
        // logs a reported error and still returns an element, the case of a part left out. The
        // sequence save is expected to fail on both.
        Ptr<IXmlElement> Save(const Ptr<IXmlDocument>& doc, std::int32_t) override
        {
            if (reported.isEmpty())
                return nullptr;
            // The log entry, not the returned element, is what tells the sequence that part of the
            // test was left out. Its text must appear in the save error.
            host::HostLog::instance().add({host::LogEntry::ReportedError, 5, QStringLiteral("Test"), reported});
            return doc->CreateElement(QStringLiteral("TestElement"));
        }
    };
    // The empty string runs the null-return case and the message runs the reported-error case.
    for (const QString& reported : {QString(), QStringLiteral("The result could not be saved.")}) {
        SCOPED_TRACE(reported.toStdString());
        host::Sequence broken;
        broken.add(*plugInHost.plugIn(), 300);
        auto formless = std::make_shared<Formless>();
        formless->reported = reported;
        // The real test 300 is item 1 and the formless element is appended straight to the
        // elements list, so it is item 2. Its TestID of 0 shows in the message as (Test 0).
        broken.elements().append(formless);
        error.clear();
        // The target is the file of the good save, so unchanged bytes prove that nothing was
        // written.
        EXPECT_FALSE(broken.save(file, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Test 2 of the sequence (Test 0) cannot be saved whole"))) << error.toStdString();
        EXPECT_TRUE(error.contains(reported.isEmpty() ? QStringLiteral("no saved form") : reported)) << error.toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
    }
}

// A file that became read-only is never written. Save offers another name, and no temporary file
// stays behind. Save As onto a file that another window wrote since asks before replacing it. A
// file with an extra ACL entry and an extended attribute keeps both on Save, or the save asks when
// the new file cannot take them.
TEST_F(HostAppTest, ASaveKeepsAFileItMayNotReplaceAndSaveAsAsksWhereAnotherWindowWroteTheFile)
{
    QList<int> answers;
    setMessageBoxHandler([&](const MessageBoxRequest& r) {
        boxes.append(r.prompt);
        return answers.isEmpty() ? mb::Cancel : answers.takeFirst();
    });
    const QString archived = dir.filePath(QStringLiteral("archived.xml"));
    ASSERT_TRUE(writeFile(archived, kSequenceWithResult));
    host::MainWindow window(plugInHost);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)); // Ctrl+S reaches an active window only
    ASSERT_TRUE(window.openFile(archived));
    window.addTest(100);
    // Archived read-only: its mode keeps it from every save, root's included.
    ASSERT_TRUE(QFile::setPermissions(archived, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString other = dir.filePath(QStringLiteral("copy.xml"));
    // No declines the offer of another name: no dialog, the file kept and the window still
    // modified. Yes opens one dialog for copy.xml, and the save there clears the modified flag.
    for (const int answer : {mb::No, mb::Yes}) {
        SCOPED_TRACE(answer);
        boxes.clear();
        answers = {answer};
        int dialogs = 0;
        answerFileDialogs({{other}}, &dialogs);
        // QKeySequence::Save is the platform's save shortcut, so the shortcut goes through the
        // same read-only check as the menu.
        QTest::keySequence(&window, QKeySequence::Save);
        ASSERT_EQ(boxes.size(), 1);
        // The prompt gives the permission bits in octal: 0444 is read for owner, group and others,
        // with no write bit.
        EXPECT_EQ(boxes[0], QStringLiteral("%1 cannot be replaced: the file is read-only (mode 0444). Nothing is written, and the file stays as it "
                                           "is.\nSave the sequence under another name?")
                                .arg(archived));
        EXPECT_EQ(dialogs, answer == mb::Yes ? 1 : 0);
        EXPECT_EQ(fileContent(archived), kSequenceWithResult);
        // The mode is checked after the attempt: no write bit may be left on the archived file.
        EXPECT_FALSE(QFile::permissions(archived) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
        // Listing the whole folder shows that only the expected files exist, archived.xml, plus
        // copy.xml after Yes.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), answer == mb::Yes ? QStringList({QStringLiteral("archived.xml"), QStringLiteral("copy.xml")})
                                                                             : QStringList{QStringLiteral("archived.xml")})
            << "no temporary file is left";
        EXPECT_EQ(window.isWindowModified(), answer == mb::No);
    }
    // copy.xml holds the test 100 added before the first attempt.
    EXPECT_TRUE(fileContent(other).contains("TestID=\"100\""));

    // Save As onto the file another window wrote since this one saved it says so, as
    // Save does (here refused first), after the question every existing file gets.
    host::MainWindow another(plugInHost);
    ASSERT_TRUE(another.openFile(other));
    another.addTest(1600);
    // The second window adds test 1600 to copy.xml and saves, so the file now holds three tests
    // and differs from what this window last wrote there.
    ASSERT_TRUE(another.saveFile(other));
    const QByteArray theirs = fileContent(other);
    window.addTest(300);
    boxes.clear();
    answers = {mb::Cancel};
    // This window's Save, after its own new test, meets the other window's write and is answered
    // Cancel: one question, nothing written.
    menuAction(window, QStringLiteral("&Save"))->trigger();
    ASSERT_EQ(boxes.size(), 1);
    // Save As onto that file asks twice: first the usual replace question, answered Yes, then the
    // changed-since question, where Cancel keeps the other window's content and OK writes this
    // window's sequence.
    for (const int answer : {mb::Cancel, mb::OK}) {
        SCOPED_TRACE(answer);
        boxes.clear();
        answers = {mb::Yes, answer};
        answerFileDialogs({{other}});
        menuAction(window, QStringLiteral("Save &As..."))->trigger();
        ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(boxes[0], QStringLiteral("%1 already exists.\nReplace it?").arg(other));
        EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("copy.xml has changed since this window opened or saved it: it was written at ")))
            << boxes[1].toStdString();
        // The counts describe the file as it now is: the archived test with its result, test 100
        // and the other window's 1600.
        EXPECT_TRUE(boxes[1].contains(QStringLiteral("and now holds 3 tests, 1 of them with a result.\nReplace it with this window's sequence (3 tests")))
            << boxes[1].toStdString();
        EXPECT_EQ(fileContent(other) == theirs, answer == mb::Cancel);
    }

    // A file whose ACL lets another user write it, with an attribute of its own, keeps
    // both; where the new file cannot take them, the save asks before it replaces it.
    const QString othersToo = QStringLiteral("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
    const QString bench = dir.filePath(QStringLiteral("bench.xml"));
    ASSERT_TRUE(writeFile(bench, kSequenceWithResult));
    // Mode 0664 agrees with that ACL text, since the group bits show the mask. keptAsItWas checks
    // that the mode stays 0664 after every save.
    ASSERT_EQ(::chmod(QFile::encodeName(bench).constData(), 0664), 0);
    ASSERT_TRUE(test::setAccessAcl(bench, othersToo)) << std::strerror(errno);
    // user.origin is an extended attribute in the user namespace. On failure errno is printed.
    ASSERT_TRUE(test::setAttribute(bench, "user.origin", "bench 3")) << std::strerror(errno);
    host::MainWindow benchWindow(plugInHost);
    benchWindow.show();
    benchWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&benchWindow));
    ASSERT_TRUE(benchWindow.openFile(bench));
    // Checks the file after a save: the ACL and the attribute as given, the mode still 0664, and
    // no leftover file with kelto-save in its name in the folder.
    const auto keptAsItWas = [&](const QString& acl, const QByteArray& origin) {
        EXPECT_EQ(test::accessAcl(bench), acl);
        EXPECT_EQ(test::attribute(bench, "user.origin"), origin);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(bench).constData(), &st), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits
        // of st_mode.
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("kelto-save")), QStringList{}) << "no temporary file is left";
    };
    benchWindow.addTest(100);
    boxes.clear();
    // With attributes available, Save asks nothing, and the file keeps its ACL, attribute and mode
    // while its content gains test 100.
    QTest::keySequence(&benchWindow, QKeySequence::Save);
    EXPECT_EQ(boxes, QStringList{});
    EXPECT_TRUE(fileContent(bench).contains("TestID=\"100\""));
    keptAsItWas(othersToo, "bench 3");
    // While refusing is alive, the file written to replace the old one cannot take the ACL or the
    // attribute, and the prompt gives ENOTSUP's text as the reason.
    test::AttributesRefused refusing;
    for (const int answer : {mb::Cancel, mb::OK}) {
        SCOPED_TRACE(answer);
        benchWindow.addTest(300);
        const QByteArray before = fileContent(bench);
        boxes.clear();
        answers = {answer};
        QTest::keySequence(&benchWindow, QKeySequence::Save);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], QStringLiteral("%1 cannot be replaced with all it has: the file that would replace it cannot keep its access ACL and its "
                                           "attribute user.origin (%2).\nReplace it all the same? Cancel writes nothing, and the file stays as it is.")
                                .arg(bench, QString::fromLocal8Bit(std::strerror(ENOTSUP))));
        EXPECT_EQ(fileContent(bench) == before, answer == mb::Cancel);
        EXPECT_EQ(benchWindow.isWindowModified(), answer == mb::Cancel);
        if (answer == mb::Cancel)
            keptAsItWas(othersToo, "bench 3");
        else
            keptAsItWas(QStringLiteral("<none: %1>").arg(QString::fromLocal8Bit(std::strerror(ENODATA))),
                QByteArray("<none: ") + std::strerror(ENODATA) + '>');
    }
}

// Loads three stored results with the longest status texts under the longest test-type title, then
// adds one element of every test type with its template's standards. List entries must wrap
// instead of being cut, and no selection or tab may change the window size or splitter panes. A
// smaller window must scroll the settings while keeping their share of the width.
TEST_F(HostAppTest, AtTheFirstSizeEveryPaneShowsWholeWhateverIsSelectedAndASmallerWindowScrollsTheSettings)
{
    host::MainWindow window(plugInHost);
    window.show();
    // Results with the longest statuses, under the longest title of a test type: one
    // that nothing records the judging standards of, one no limit judged, and one no
    // standard judged that lacks its readings; then every test type, each with the
    // standards the template gives it.
    const QString withResult = dir.filePath(QStringLiteral("with-result.xml"));
    QByteArray results = kSequenceWithResult;
    QByteArray places;
    // Fifteen measurements, CHTI1 to CHTI15, with a unit and a status but no value, give the last
    // item its note about readings missing at 15 places.
    for (int place = 1; place <= 15; ++place)
        places += "<Measurement Key=\"CHTI" + QByteArray::number(place) + "\"><Unit>s</Unit><Status Value=\"1\"/></Measurement>";
    // Replacing the closing tag appends two items after the stored charge-time result: one that
    // carries its own standard and limit, and a test 1500 with the fifteen empty readings and a
    // JudgedAgainst mark.
    results.replace("</TestSequence>", R"(<Item TestID="300"><TestElement PlugIn="TarvoX" Filter="0" ID="300" TestID="300"><ExpectedResult>
      <Standard Alpha="IEC 60601-2-4" Complete="IEC" Flags="1"><Limit Key="CHTI" Unit="s"><High Value="15"/></Limit></Standard></ExpectedResult>
      <ResultItem><Status Value="1"/><Measurement Key="CHTI"><Value Type="1" Variant="Double">5.3</Value><Unit>s</Unit><Status Value="1"/>
      </Measurement></ResultItem></TestElement></Item>
      <Item TestID="1500"><TestElement PlugIn="TarvoX" Filter="0" ID="1500" TestID="1500"><ResultItem><Status Value="1"/>)" + places
            + R"(</ResultItem></TestElement><JudgedAgainst Values="True"/></Item></TestSequence>)");
    ASSERT_TRUE(writeFile(withResult, results));
    ASSERT_TRUE(window.openFile(withResult));
    ASSERT_EQ(window.sequence().elements().size(), 3);
    QString longest;
    // The longest title in the test-type list becomes the name of each loaded element, so the rows
    // carry the widest text the window can show.
    for (int row = 0; row < window.testList()->topLevelItemCount(); ++row) {
        const QString title = window.testList()->topLevelItem(row)->text(0);
        longest = title.size() > longest.size() ? title : longest;
    }
    for (const Ptr<ITestElement>& element : window.sequence().elements())
        element->Info()->SetName(longest);
    // One element per row of the test list adds 16, for 19 in all with the three loaded.
    for (int row = 0; row < window.testList()->topLevelItemCount(); ++row)
        window.addTest(window.testList()->topLevelItem(row)->data(0, Qt::UserRole).toInt());
    ASSERT_EQ(window.sequence().elements().size(), 19);
    // From row 3 on, each added element gets every standard its prototype's template lists. The
    // three loaded elements keep what the file gave them.
    for (int row = 3; row < window.sequence().elements().size(); ++row) {
        window.selectElement(row);
        for (const Ptr<ITestElement>& prototype : plugInHost.tests()) {
            // Only the prototype whose TestID matches the selected element gives standards. The
            // others give null and skip the inner loop.
            const auto standards = prototype->TestID() == window.sequence().elements()[row]->TestID() ? prototype->Limits()->Standards() : nullptr;
            for (int i = 0; standards && i < standards->Count(); ++i)
                window.addStandard(standards->Item(i)->AlphaName(), standards->Item(i)->CompleteName());
        }
    }
    // Processing events lets the list and the docks lay out before their geometry is measured.
    QApplication::processEvents();

    // Nothing is cut: every test type, and each entry with its status and why, a line
    // too long for the list going on on the next.
    QListWidget* list = window.sequenceList();
    EXPECT_EQ(list->item(0)->text().toStdString(), (longest + QStringLiteral("  [not judged (no limits for its readings)]")).toStdString());
    EXPECT_EQ(list->item(1)->text().toStdString(), (longest + QStringLiteral("  [passed (judged against unrecorded standards)]")).toStdString());
    EXPECT_EQ(list->item(2)->text().toStdString(),
        (longest + QStringLiteral("  [not judged (no standard judged it; no reading at 15 places)]")).toStdString());
    // What no limit judged looks unlike a pass.
    EXPECT_NE(list->item(0)->background(), list->item(1)->background());
    EXPECT_TRUE(list->item(0)->font().italic() && list->item(2)->font().italic());
    EXPECT_FALSE(list->item(1)->font().italic());
    for (int row = 0; row < list->count(); ++row) {
        const QRect shown = list->visualItemRect(list->item(row));
        // The room beside the icon, less the margins the style keeps around the text.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        // A height of 100000 leaves room for any number of wrapped lines, so only the width limits
        // the text. For example, a row 400 wide with a 16-pixel icon and a margin of 2 leaves 400
        // - 16 - 8 = 376 pixels for the text.
        const QRect room(0, 0, shown.width() - list->iconSize().width() - 4 * margin, 100000);
        const QRect needed = QFontMetrics(list->item(row)->font()).boundingRect(room, Qt::TextWordWrap, list->item(row)->text());
        // Wrapped text that needs more height than its row has would be cut.
        EXPECT_LE(needed.height(), shown.height()) << list->item(row)->text().toStdString();
        // The row's right edge must lie inside the viewport, so no part of it is hidden behind a
        // horizontal scroll.
        EXPECT_LE(shown.right(), list->viewport()->width()) << row;
    }
    // The widest test title fits in the test list's first column.
    EXPECT_LE(static_cast<QAbstractItemView*>(window.testList())->sizeHintForColumn(0), window.testList()->columnWidth(0));

    // Whatever element and tab is shown, the window keeps its size and the panes
    // stay where they are; each type's settings show whole.
    const int firstWidth = window.width();
    auto* splitter = window.findChild<QSplitter*>();
    auto* tabs = window.findChild<QTabWidget*>();
    // The settings dock sits in the scroll area's viewport, so the area is its parent's parent.
    auto* area = qobject_cast<QScrollArea*>(window.settingsDock()->parentWidget()->parentWidget());
    ASSERT_TRUE(splitter && tabs && area);
    // The pane sizes at the first show are the reference for every later check and for the share
    // compared at the end.
    const QList<int> panes = splitter->sizes();
    auto layoutStays = [&](const std::string& when) {
        EXPECT_LE(window.minimumSizeHint().width(), firstWidth) << when;
        EXPECT_EQ(window.width(), firstWidth) << when;
        EXPECT_EQ(splitter->sizes(), panes) << when;
    };
    auto panelShowsWhole = [&] {
        // A panel rect that contains its childrenRect means no child reaches past the panel's
        // edge. The size checks mean the layout got at least its minimum.
        const QWidget* panel = window.settingsDock()->findChild<QWidget*>(QStringLiteral("isc"));
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->rect().contains(panel->childrenRect())) << qPrintable(panel->objectName());
        EXPECT_GE(panel->width(), panel->minimumSizeHint().width()) << qPrintable(panel->objectName());
        EXPECT_GE(panel->height(), panel->minimumSizeHint().height()) << qPrintable(panel->objectName());
    };
    for (int row = 0; row < window.sequence().elements().size(); ++row) {
        window.selectElement(row);
        // Tab 1 then tab 0 leaves the settings tab shown, which the scroll checks below measure.
        for (const int tab : {1, 0}) {
            tabs->setCurrentIndex(tab);
            QApplication::processEvents();
            layoutStays("row " + std::to_string(row) + " tab " + std::to_string(tab));
        }
        panelShowsWhole();
        // Both scroll bars have a maximum of 0: at the first size, no element's settings need
        // scrolling.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << row;
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << row;
    }

    // A long standard name is elided in the limits, whole in its tooltip.
    window.selectElement(3);
    auto* standard = window.limitsDock()->findChild<QComboBox*>(QStringLiteral("standards"));
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->currentText().startsWith(QStringLiteral("IEC 60601-2-4 ("))) << standard->currentText().toStdString();
    // A combo narrower than its text's advance cannot show the text whole. The full text must be
    // in the combo's tooltip and in its item's tooltip.
    EXPECT_LT(standard->width(), standard->fontMetrics().horizontalAdvance(standard->currentText()));
    EXPECT_EQ(standard->toolTip(), standard->currentText());
    EXPECT_EQ(standard->itemData(0, Qt::ToolTipRole).toString(), standard->currentText());

    // Every question from here on is answered No, so New drops the 19 elements without saving.
    setMessageBoxHandler([](const MessageBoxRequest&) { return mb::No; });
    menuAction(window, QStringLiteral("&New"))->trigger();
    QApplication::processEvents();
    layoutStays("after New");

    // In a smaller window the settings keep their share of the width and scroll,
    // still laid out whole.
    window.resize(800, 400);
    QApplication::processEvents();
    // Test 1000 is added after the resize, so its panel is first laid out at the small size.
    window.addTest(1000);
    QApplication::processEvents();
    panelShowsWhole();
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    const QList<int> small = splitter->sizes();
    // The third pane's share of the splitter. For example, sizes 300, 500 and 400 give 400 / 1200,
    // about 0.33, and the small window must keep at least 95% of the first share.
    const auto share = [](const QList<int>& sizes) { return double(sizes[2]) / (sizes[0] + sizes[1] + sizes[2]); };
    EXPECT_GE(share(small), 0.95 * share(panes)) << small[0] << " " << small[1] << " " << small[2];
}

TEST_F(HostAppTest, AnItemWithoutItsSavedFormOpensAsANewTestAndIsSavedInFull)
{
    // A file written by hand may give a test id alone: the test opens with the
    // settings of a new one, and a save writes its whole saved form.
    host::MainWindow window(plugInHost);
    window.show();
    const QString file = dir.filePath(QStringLiteral("one-wave.xml"));
    // The items carry only a TestID and no TestElement, so each element is created from the
    // plug-in as a new test.
    ASSERT_TRUE(writeFile(file, R"(<TestSequence PlugIn="TarvoX"><Item TestID="900"/><Item TestID="1100"/></TestSequence>)"));
    ASSERT_TRUE(window.openFile(file));
    ASSERT_EQ(window.sequence().elements().size(), 2);
    EXPECT_EQ(window.sequence().elements()[0]->TestID(), 900);
    EXPECT_EQ(window.sequence().elements()[1]->TestID(), 1100);
    EXPECT_FALSE(window.sequence().elements()[0]->Result());
    // A freshly created test 900 gives the default duration that the loaded one must match.
    const auto newWave = plugInHost.plugIn()->CreateTest(900);
    EXPECT_EQ(query<CConfigWaveform>(window.sequence().elements()[0]->Configuration())->Duration(),
        query<CConfigWaveform>(newWave->Configuration())->Duration());
    // Items written without a saved form are not reported as read in part, so no box is shown.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();

    const QString full = dir.filePath(QStringLiteral("one-wave-saved.xml"));
    ASSERT_TRUE(window.saveFile(full));
    // The saved file is read as plain XML to see that each item now has a TestElement with
    // PlugInData.
    auto doc = std::make_shared<host::XmlDocument>();
    ASSERT_TRUE(doc->Load(full));
    const auto items = doc->DocumentElement()->Children();
    ASSERT_EQ(items->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto saved = items->Item(i)->FindChild(QStringLiteral("TestElement"));
        ASSERT_TRUE(saved) << i;
        EXPECT_TRUE(saved->FindChild(QStringLiteral("PlugInData"))) << i;
    }
    host::Sequence again;
    QString error;
    ASSERT_TRUE(again.load(full, *plugInHost.plugIn(), &error)) << error.toStdString();
    ASSERT_EQ(again.elements().size(), 2);
    EXPECT_EQ(again.elements()[1]->TestID(), 1100);
}

TEST_F(HostAppTest, ASequenceThatCannotBeReadNamesTheFileTheItemAndTheFault)
{
    const struct {
        const char* what;
        QByteArray content;
        // A fragment the error must contain. Where it holds %1, the file path is filled in.
        QString said;
    } cases[] = {
        {"not well-formed", "<TestSequence>\n  <Item TestID=\"300\">\n</TestSequence>", QStringLiteral(" is not well-formed XML (line 3, column ")},
        {"too deep", deeplyNested(1000, "<TestSequence>", "</TestSequence>"), QStringLiteral(" nests elements more than 64 levels deep (line 1, column ")},
        {"too many items", "<TestSequence>\n" + QByteArray("<Item TestID=\"300\"/>\n").repeated(host::Sequence::kMaxItems + 1) + "</TestSequence>",
            QStringLiteral("%1 holds more than 1000 test items (line 1002, column 1). Check that it is the right file.")},
        {"too many limits",
            "<TestSequence>\n<Item TestID=\"300\"><TestElement ID=\"1\"><ExpectedResult><Standard Alpha=\"EN\" Complete=\"EN 1\" Flags=\"1\">\n"
                + QByteArray("<Limit Key=\"CHTI\" Unit=\"s\"/>\n").repeated(10001) + "</Standard></ExpectedResult></TestElement></Item></TestSequence>",
            QStringLiteral("%1 holds more than 10000 limits (line 10003, column 1). Check that it is the right file.")},
        {"unknown test", "<TestSequence><Item TestID=\"300\"/><Item TestID=\"999\"/></TestSequence>",
            QStringLiteral("Item 2 of %1 is test 999, which the plug-in does not have.")},
        {"test id out of range", "<TestSequence><Item TestID=\"1e99\"/></TestSequence>",
            QStringLiteral("Item 1 (TestID \"1e99\") of %1 cannot be read: The TestID is out of range: \"1e99\"")},
        {"test id of letters", "<TestSequence><Item TestID=\"abc\"/></TestSequence>",
            QStringLiteral("Item 1 (TestID \"abc\") of %1 cannot be read: The TestID is not a whole number.")},
        {"empty test id", "<TestSequence><Item TestID=\"300\"/><Item TestID=\"\"/></TestSequence>",
            QStringLiteral("Item 2 (TestID \"\") of %1 cannot be read: The TestID is not a whole number.")},
        {"test id NaN", "<TestSequence><Item TestID=\"NaN\"/></TestSequence>", QStringLiteral("(TestID \"NaN\") of %1 cannot be read: The TestID is not a whole number.")},
        {"test id in C hexadecimal", "<TestSequence><Item TestID=\"0x12C\"/></TestSequence>",
            QStringLiteral("(TestID \"0x12C\") of %1 cannot be read: The TestID is not a whole number.")},
        {"test id with a fraction", "<TestSequence><Item TestID=\"299.5\"/></TestSequence>",
            QStringLiteral("(TestID \"299.5\") of %1 cannot be read: The TestID is not a whole number.")},
        {"test id with a sign", "<TestSequence><Item TestID=\"+300\"/></TestSequence>",
            QStringLiteral("(TestID \"+300\") of %1 cannot be read: The TestID is not a whole number.")},
        {"analyser record without id", "<TestSequence><Item TestID=\"300\"/>\n<AnalyserRecords><Record ID=\"x\" Model=\"Tarvo\"/></AnalyserRecords></TestSequence>",
            QStringLiteral("%1 holds an analyser record that cannot be read (line 2): Its ID cannot be read: \"x\"")},
        {"two analyser records of one id",
            "<TestSequence><AnalyserRecords>\n<Record ID=\"1\" SerialNumber=\"S-111\"/>\n<Record ID=\"1\" SerialNumber=\"S-222\"/>"
            "</AnalyserRecords></TestSequence>",
            QStringLiteral("%1 holds an analyser record that cannot be read (line 3): Another analyser record of the file has the ID 1.")},
    };
    host::Sequence sequence;
    sequence.add(*plugInHost.plugIn(), 100);
    // Each case writes one unreadable file over the same path. The load must fail, name the file
    // and the fault, and leave the one test 100 element loaded before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("sequence.xml"));
        ASSERT_TRUE(writeFile(file, c.content));
        QString error;
        EXPECT_FALSE(sequence.load(file, *plugInHost.plugIn(), &error));
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        // Only fragments with %1 go through arg, since arg on a string without a marker leaves it
        // unchanged and Qt warns about the missing argument.
        EXPECT_TRUE(error.contains(c.said.contains(QStringLiteral("%1")) ? c.said.arg(file) : c.said)) << error.toStdString();
        ASSERT_EQ(sequence.elements().size(), 1);
        EXPECT_EQ(sequence.elements()[0]->TestID(), 100);
    }

    const QString full = dir.filePath(QStringLiteral("full.xml"));
    // Exactly kMaxItems items is the largest sequence a file may hold and still load.
    ASSERT_TRUE(writeFile(full, "<TestSequence>" + QByteArray("<Item TestID=\"300\"/>").repeated(host::Sequence::kMaxItems) + "</TestSequence>"));
    QString error;
    EXPECT_TRUE(sequence.load(full, *plugInHost.plugIn(), &error)) << error.toStdString();
    EXPECT_EQ(sequence.elements().size(), host::Sequence::kMaxItems);
    // One more could be saved but never opened again: the save is refused.
    ASSERT_TRUE(sequence.save(full, &error)) << error.toStdString();
    const QByteArray saved = fileContent(full);
    // One more element takes the sequence past kMaxItems, which a load would refuse, so the save
    // refuses it and keeps the file's bytes.
    sequence.add(*plugInHost.plugIn(), 300);
    EXPECT_FALSE(sequence.save(full, &error));
    EXPECT_EQ(error, QStringLiteral("Cannot write %1: a sequence of more than 1000 test items could not be opened again. Split it into smaller ones.").arg(full));
    EXPECT_EQ(fileContent(full), saved);
}

// Each case puts a test 300 item that can be read only in part between two good items. The window
// opens all three, names the problem once and shows no partial result. A save keeps the item's XML
// as the file had it until the element is changed.
TEST_F(HostAppTest, AnItemReadOnlyInPartIsNamedTheRestOpensAndASaveKeepsWhatTheFileHeld)
{
    const struct {
        const char* what;
        QByteArray item;
        QString said;
        // True where the unreadable part is the result: after a change and a save the ResultItem
        // is still written, and loading that file again reports one problem.
        bool resultLost;
    } cases[] = {
        {"filter out of range", R"(<Item TestID="300"><TestElement ID="1" Filter="-1e308"><Info Name="kept"/></TestElement></Item>)",
            QStringLiteral("the saved test cannot be read whole (The Filter of the test element is out of range: \"-1e308\""), false},
        {"result out of range", R"(<Item TestID="300"><ResultItem MTI="1e99"><Status Value="1"/></ResultItem></Item>)",
            QStringLiteral("its result cannot be read (The MTI of the result item is out of range: \"1e99\""), true},
        {"result of another test",
            R"(<Item TestID="300"><TestElement ID="4"><Info Name="bench"/><ResultItem><Status Value="2"/><Measurement Key="PACR"/></ResultItem></TestElement></Item>)",
            QStringLiteral("its result cannot be read (The result has no measurement \"PACR\""), true},
        {"limit value no number",
            R"(<Item TestID="300"><TestElement ID="1"><ExpectedResult><Standard Alpha="EN" Complete="EN 1" Flags="1">)"
            R"(<Limit Key="CHTI" Unit="s"><High Value="15 s"/></Limit></Standard></ExpectedResult></TestElement></Item>)",
            QStringLiteral("the saved test cannot be read whole (The High value \"15 s\" of the limit CHTI of the standard \"EN\" (%1, line 3) is not a number"), false},
        {"setting no number", R"(<Item TestID="300"><TestElement ID="1"><PlugInData PlugIn="TarvoX"><PresetEnergy>1,5</PresetEnergy></PlugInData></TestElement></Item>)",
            QStringLiteral("the saved test cannot be read whole (The PresetEnergy of the settings cannot be read: \"1,5\""), false},
        {"reading no number",
            R"(<Item TestID="300"><ResultItem><Status Value="1"/><Measurement Key="CHTI"><Value Type="1" Variant="Double">NaN</Value></Measurement></ResultItem></Item>)",
            QStringLiteral("its result cannot be read (A stored Double value cannot be read: \"NaN\""), true},
        {"status no number", R"(<Item TestID="300"><ResultItem><Status Value="abc"/></ResultItem></Item>)",
            QStringLiteral("its result cannot be read (The Value of a stored status cannot be read: \"abc\""), true},
        {"analyser no number", R"(<Item TestID="300"><ResultItem MTI="x"><Status Value="1"/></ResultItem></Item>)",
            QStringLiteral("its result cannot be read (The MTI of the result item cannot be read: \"x\""), true},
        {"settings of another plug-in", R"(<Item TestID="300"><TestElement ID="1"><PlugInData PlugIn="Other"/></TestElement></Item>)",
            QStringLiteral("the saved test cannot be read whole (its PlugInData belongs to the plug-in \"Other\", not to TarvoX."), false},
        {"settings naming no plug-in", R"(<Item TestID="300"><TestElement ID="1"><PlugInData/></TestElement></Item>)",
            QStringLiteral("the saved test cannot be read whole (its PlugInData names no plug-in. Add PlugIn=\"TarvoX\""), false},
        {"second settings naming no plug-in",
            "<Item TestID=\"300\"><TestElement ID=\"1\"><PlugInData PlugIn=\"TarvoX\"><PresetEnergy>5</PresetEnergy></PlugInData>\n<PlugInData/></TestElement></Item>",
            QStringLiteral("the saved test cannot be read whole (its PlugInData number 2 (line 4) names no plug-in. Add PlugIn=\"TarvoX\""), false},
        {"third settings of another plug-in",
            "<Item TestID=\"300\"><TestElement ID=\"1\"><PlugInData PlugIn=\"TarvoX\"/><PlugInData PlugIn=\"TarvoX\"/>\n\n<PlugInData PlugIn=\"Other\"/>"
            "</TestElement></Item>",
            QStringLiteral("the saved test cannot be read whole (its PlugInData number 3 (line 5) belongs to the plug-in \"Other\", not to TarvoX."), false},
        {"limit formula unknown", // read as a plain value, 50 J would pass at 100 J
            R"(<Item TestID="300"><TestElement ID="1"><ExpectedResult><Standard Alpha="EN" Complete="EN 1" Flags="1">)"
            R"x(<Limit Key="ENGY" Unit="J"><Low Value="15" Formula="X-(X*Y%)"/></Limit></Standard></ExpectedResult></TestElement></Item>)x",
            QStringLiteral("the saved test cannot be read whole (The Low formula \"X-(X*Y%)\" of the limit ENGY of the standard \"EN\" (%1, line 3) is none"), false},
        {"standard given twice", // only the first would be judged and shown
            R"(<Item TestID="300"><TestElement ID="1"><ExpectedResult><Standard Alpha="IEC" Complete="IEC 1" Flags="1">)"
            R"(<Limit Key="CHTI" Unit="s"><High Value="15"/></Limit></Standard><Standard Alpha="IEC" Complete="IEC 1" Flags="1">)"
            R"(<Limit Key="CHTI" Unit="s"><High Value="10"/></Limit></Standard></ExpectedResult></TestElement></Item>)",
            QStringLiteral("the saved test cannot be read whole (The standard \"IEC\" (IEC 1) (%1, line 3) is given a second time."), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        const QString file = dir.filePath(QStringLiteral("in-part.xml"));
        // "TRUE" is no "True": the battery flag reads False and the item is read whole.
        ASSERT_TRUE(writeFile(file, "<TestSequence PlugIn=\"TarvoX\">\n<Item TestID=\"100\"/>\n" + c.item
                                        + "\n<Item TestID=\"1600\"><TestElement ID=\"3\"><PlugInData PlugIn=\"TarvoX\"><PresetEnergy>150</PresetEnergy>"
                                          "<BatteryOperated>TRUE</BatteryOperated></PlugInData></TestElement></Item>\n</TestSequence>\n"));
        host::MainWindow window(plugInHost);
        ASSERT_TRUE(window.openFile(file));
        const auto& elements = window.sequence().elements();
        ASSERT_EQ(elements.size(), 3);
        EXPECT_EQ(elements[2]->TestID(), 1600);
        EXPECT_FLOAT_EQ(query<CConfigDefibPulse>(elements[2]->Configuration())->PresetEnergy(), 150.0f);
        EXPECT_FALSE(query<CConfigDefibPulse>(elements[2]->Configuration())->BatteryOperated());
        const QStringList problems = window.sequence().loadProblems();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Item 2 (TestID \"300\", line 3) of %1: ").arg(file))) << problems[0].toStdString();
        EXPECT_TRUE(problems[0].contains(c.said.arg(file))) << problems[0].toStdString();
        ASSERT_EQ(boxes.size(), 1) << "the window names it once";
        EXPECT_TRUE(boxes[0].contains(problems[0])) << boxes[0].toStdString();
        EXPECT_FALSE(elements[1]->Result()) << "a result read in part is not shown as the run's";
        EXPECT_FALSE(window.sequence().unreadNote(elements[1]).isEmpty());
        // The element's list row ends with its unread note in brackets, so the operator sees the
        // note without the box.
        EXPECT_TRUE(window.sequenceList()->item(1)->text().endsWith(QStringLiteral("(%1)").arg(window.sequence().unreadNote(elements[1]))));
        EXPECT_TRUE(window.sequence().unreadNote(elements[0]).isEmpty());

        // Saved unchanged, even after it was selected, the item is the file's.
        window.selectElement(1);
        const QString same = dir.filePath(QStringLiteral("same.xml"));
        ASSERT_TRUE(window.saveFile(same));
        auto doc = std::make_shared<host::XmlDocument>();
        ASSERT_TRUE(doc->Load(same));
        auto original = std::make_shared<host::XmlDocument>();
        ASSERT_TRUE(original->LoadXml(QString::fromUtf8(c.item)));
        // Wraps one element in its own document so that items from two files can be compared as
        // text.
        const auto itemXml = [](const Ptr<IXmlElement>& item) {
            auto d = std::make_shared<host::XmlDocument>();
            d->SetDocumentElement(item);
            return d->Xml();
        };
        // Item 1 of the saved file is the middle item, compared with the case's item text as
        // written.
        EXPECT_EQ(itemXml(doc->DocumentElement()->Children()->Item(1)), itemXml(original->DocumentElement()));

        // Changed, it is saved as it now is; a result it could not read goes along.
        elements[1]->Info()->SetName(QStringLiteral("renamed"));
        const QString changed = dir.filePath(QStringLiteral("changed.xml"));
        ASSERT_TRUE(window.saveFile(changed));
        host::Sequence again;
        QString error;
        ASSERT_TRUE(again.load(changed, *plugInHost.plugIn(), &error)) << error.toStdString();
        ASSERT_EQ(again.elements().size(), 3);
        EXPECT_EQ(again.elements()[1]->Info()->Name(), QStringLiteral("renamed"));
        ASSERT_TRUE(doc->Load(changed));
        const auto saved = doc->DocumentElement()->Children()->Item(1)->FindChild(QStringLiteral("TestElement"));
        ASSERT_TRUE(saved);
        const auto keptResult = saved->FindChild(QStringLiteral("ResultItem"));
        EXPECT_EQ(keptResult != nullptr, c.resultLost);
        EXPECT_EQ(again.loadProblems().size(), c.resultLost ? 1 : 0) << again.loadProblems().join(QLatin1Char('\n')).toStdString();
    }
}

// Runs the host as a separate process on an offscreen screen of 1366 by 768 and opens files with
// 3, 4, 10 and 1000 items read in part. The box must list the first three and put the rest under
// Show Details, and its frame and buttons must stay on the screen. From ten items on, the details
// pane scrolls.
TEST_F(HostAppTest, TheBoxOfItemsNotReadWholeKeepsToASmallScreenWithTheRestUnderItsDetails)
{
    // A screen of 1366 by 768 pixels, as on the bench's laptops.
    const QString screen = dir.filePath(QStringLiteral("screen.json"));
    ASSERT_TRUE(writeFile(screen, R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1366, "height": 768}]})"));
    QProcessEnvironment environment;
    // The offscreen platform plugin reads its screen geometry from the JSON file named by
    // configfile, so the child process sees that fixed screen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screen);
    // Reads the last four space-separated fields of a driver line as x, y, width and height. For
    // example, "frame: 10 20 300 200" gives QRect(10, 20, 300, 200); fewer than four numbers give
    // an empty rect.
    const auto rectOf = [](const QString& line) {
        const QStringList n = line.section(QLatin1Char(' '), -4).split(QLatin1Char(' '));
        return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
    };
    // What the driver saw of the box, by the lines' first words.
    const auto seen = [&](const QStringList& lines, const QString& what) {
        // The prefix is escaped and anchored at the start, and the first matching line is
        // returned, or an empty string when the driver printed none.
        const QStringList found = lines.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(what)));
        return found.isEmpty() ? QString() : found[0];
    };
    // The comma in PresetEnergy makes the settings reader refuse it, so every copy of this item is
    // read in part.
    const QByteArray item = "<Item TestID=\"300\"><TestElement ID=\"1\"><PlugInData PlugIn=\"TarvoX\"><PresetEnergy>1,5</PresetEnergy></PlugInData></TestElement></Item>\n";
    for (const int unread : {3, 4, 10, 1000}) {
        SCOPED_TRACE(unread);
        const QString file = dir.filePath(QStringLiteral("unread-%1.xml").arg(unread));
        ASSERT_TRUE(writeFile(file, "<TestSequence PlugIn=\"TarvoX\">\n" + item.repeated(unread) + "</TestSequence>\n"));
        test::DrivenHost host({QStringLiteral("open"), file}, environment);
        const auto problem = [&](int n) { return QStringLiteral("Item %1 (TestID \"300\", line %2) of %3: ").arg(n).arg(n + 1).arg(file); };
        const QStringList first = host.send(QStringLiteral("look"));
        const QString text = seen(first, QStringLiteral("box: "));
        // The driver prints line breaks as a backslash and n, hence the escaped \n in the expected
        // text.
        EXPECT_TRUE(text.startsWith(QStringLiteral("box: Not all of %1 could be read; the rest of it is open.\\n\\n%2").arg(file, problem(1))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(problem(3))) << text.toStdString();
        EXPECT_FALSE(text.contains(problem(4))) << "the first three only";
        const bool more = unread > 3;
        // For example, 10 unread items give "7 more, listed under Show Details...". With exactly 3
        // there is no such ending and no details.
        EXPECT_EQ(text.endsWith(QStringLiteral("\\n\\n%1 more, listed under Show Details...").arg(unread - 3)), more) << text.toStdString();
        const QString details = seen(first, QStringLiteral("details: "));
        EXPECT_EQ(details.count(QStringLiteral("Item ")), more ? unread - 3 : 0);
        if (more) {
            EXPECT_TRUE(details.startsWith(QStringLiteral("details: ") + problem(4))) << details.left(200).toStdString();
            EXPECT_TRUE(details.contains(problem(unread))) << "the rest, every one";
        }
        ASSERT_EQ(rectOf(seen(first, QStringLiteral("screen: "))), QRect(0, 0, 1366, 768));
        // Its details shown too, the box and its buttons are on the screen.
        for (const QStringList& lines : {first, more ? (host.send(QStringLiteral("press Show Details...")), host.send(QStringLiteral("look"))) : first}) {
            const QRect frame = rectOf(seen(lines, QStringLiteral("frame: ")));
            EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(frame)) << seen(lines, QStringLiteral("frame: ")).toStdString();
            const QStringList buttons = lines.filter(QRegularExpression(QStringLiteral("^button: ")));
            // Two buttons once details exist, OK and Show Details; otherwise one.
            EXPECT_EQ(buttons.size(), more ? 2 : 1) << buttons.join(QLatin1Char('|')).toStdString();
            for (const QString& button : buttons)
                EXPECT_TRUE(frame.contains(rectOf(button))) << button.toStdString() << " in " << seen(lines, QStringLiteral("frame: ")).toStdString();
        }
        if (unread >= 10) {
            EXPECT_TRUE(seen(host.send(QStringLiteral("look")), QStringLiteral("details pane: ")).endsWith(QStringLiteral(", scrolls")));
        }
        // Pressing OK dismisses the box at the end of each round.
        host.send(QStringLiteral("press OK"));
    }
}

// Checks the test list, adding elements, the standards offered for a selected element, the docked
// settings and limits, typed limit values, and the note shown for a test that takes no limits.
// When a screenshot folder is set in the environment, it also saves pictures of the window.
TEST_F(HostAppTest, TheWindowListsTheTestsAndDocksTheDialogsOfTheSelectedElement)
{
    host::MainWindow window(plugInHost);
    window.show();
    // 16 test types, the same count the tests command prints.
    ASSERT_EQ(window.testList()->topLevelItemCount(), 16);
    EXPECT_FALSE(window.testList()->topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(window.addStandardButton()->isEnabled()) << "no element to give it to";

    window.addTest(300);
    window.addTest(100);
    ASSERT_EQ(window.sequenceList()->count(), 2);
    for (const auto& element : window.sequence().elements()) {
        const auto standards = element->Limits()->Standards();
        EXPECT_TRUE(!standards || standards->Count() == 0) << "an added test holds no standard until one is added";
    }
    window.selectElement(1);
    // The standards whose limits the template gives the test come first; the box says
    // of the others that they give it none.
    ASSERT_GE(window.standardChoice()->count(), 2);
    EXPECT_EQ(window.standardChoice()->itemText(0).toStdString(), "IEC 60601-2-4");
    EXPECT_EQ(window.standardChoice()->itemText(1).toStdString(), "MFR EXAMPLE (no limits for this test)");
    EXPECT_EQ(window.standardChoice()->currentIndex(), 0);
    // Of another template, only a value on a reading the test takes is a limit for it:
    // an empty row, or a limit of another test's reading, is none.
    {
        // A separate sequence supplies a prototype whose standards are built by hand. ROW keeps
        // the template's ENGY limit, OTHER has only a limit on the charge-time reading, and VALUED
        // gives ENGY a high value.
        host::Sequence other;
        const Ptr<ITestElement> prototype = other.add(*plugInHost.plugIn(), 100);
        ASSERT_TRUE(prototype);
        const auto standard = [&](const char* name) { return prototype->Limits()->CreateStandard(QLatin1String(name), QLatin1String(name)); };
        ASSERT_TRUE(standard("ROW")->FindLimit(QStringLiteral("ENGY")));
        const Ptr<IStandard> elsewhere = standard("OTHER");
        elsewhere->RemoveLimit(QStringLiteral("ENGY"));
        auto charge = std::make_shared<host::Limit>();
        charge->Initialize(QStringLiteral("CHTI"), QStringLiteral("s"), QString(), QString());
        charge->SetValue(elvHigh, 15);
        elsewhere->AddLimit(charge);
        standard("VALUED")->FindLimit(QStringLiteral("ENGY"))->SetValue(elvHigh, 15);
        QStringList offered;
        for (const host::OfferedStandard& o : host::standardsOffered(window.sequence().elements()[1], {prototype}))
            offered << o.alphaName + (o.limitsReadings ? QStringLiteral(" limits it") : QString());
        // Only VALUED limits a reading test 100 takes, and it comes first with the mark. ROW and
        // OTHER follow without it.
        EXPECT_EQ(offered, (QStringList{"VALUED limits it", "ROW", "OTHER"}));
    }
    const QStringList iec = window.standardChoice()->itemData(0).toStringList();
    window.addStandard(iec[0], iec[1]);
    window.addStandard(iec[0], iec[1]); // a second time adds nothing
    EXPECT_EQ(window.sequence().elements()[1]->Limits()->Standards()->Count(), 1);
    ASSERT_TRUE(window.settingsDock()->dialog());
    ASSERT_TRUE(window.limitsDock()->dialog());
    EXPECT_TRUE(window.settingsDock()->dialog()->IsDocked());
    EXPECT_TRUE(boxes.isEmpty());

    // At the window's first size the limits show whole, each unit as its formula
    // makes it: IEC's energy tolerance is in percent of the preset.
    auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto* limits = window.limitsDock()->findChild<QTableWidget*>(QStringLiteral("limits"));
    ASSERT_TRUE(limits && limits->isVisible());
    ASSERT_EQ(limits->rowCount(), 1);
    // The High unit is % because the limit's formula makes the value a percentage of the preset
    // energy, here 15.
    EXPECT_EQ(limits->item(0, host::XLimitView::HighUnitColumn)->text(), QStringLiteral("%"));
    EXPECT_EQ(limits->item(0, host::XLimitView::HighColumn)->text(), QStringLiteral("15"));
    // Each cell of the one row must lie inside the viewport, none cut off or out of view.
    for (int column = 0; column < limits->columnCount(); ++column) {
        const QRect cell = limits->visualRect(limits->model()->index(0, column));
        EXPECT_TRUE(limits->viewport()->rect().contains(cell)) << "column " << column << " is cut or out of view";
    }
    EXPECT_TRUE(window.addStandardButton()->isEnabled());

    // A limit typed that is no number is refused at once, saying why, as a file's is;
    // an empty cell leaves the side without a value.
    const struct {
        const char* typed;
        const char* box; // null: none
        // The text the cell shows after the edit. Empty also means the limit has no High value.
        const char* shown;
    } typings[] = {
        {"1,5", "The High value \"1,5\" of the limit ENGY of the standard \"IEC 60601-2-4\" is not a number of at most 3.4E+38 in size with "
                "\".\" as the decimal separator. The limit keeps 15.", "15"},
        {"abc", "The High value \"abc\" of the limit ENGY", "15"},
        {"1.5", nullptr, "1.5"},
        // A limit as the guide and the report show it, typed back; the cell keeps
        // the plain number, as typed and stored.
        {"5 000.0", nullptr, "5000"},
        {"50 00", "The High value \"50 00\" of the limit ENGY of the standard \"IEC 60601-2-4\" is not a number of at most 3.4E+38 in size "
                  "with \".\" as the decimal separator. The limit keeps 5 000.", "5000"},
        {"-12 345.67", nullptr, "-12345.67"},
        {"", nullptr, ""},
    };
    // Each typing starts from what the one before left. That is why the message for "50 00" says
    // the limit keeps 5 000: "5 000.0" was stored just before.
    for (const auto& typing : typings) {
        SCOPED_TRACE(typing.typed);
        boxes.clear();
        QTableWidgetItem* high = limits->item(0, host::XLimitView::HighColumn);
        limits->setCurrentItem(high);
        limits->editItem(high);
        QApplication::processEvents();
        // The cell's own editor: without a window manager no window has the focus.
        auto* editor = qobject_cast<QLineEdit*>(limits->indexWidget(limits->model()->index(0, host::XLimitView::HighColumn)));
        ASSERT_TRUE(editor);
        editor->selectAll();
        // Delete after selectAll empties the editor, so the typed text is the whole value.
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, QLatin1String(typing.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(boxes.size(), typing.box ? 1 : 0) << boxes.join(QLatin1Char('\n')).toStdString();
        if (typing.box && !boxes.isEmpty()) {
            EXPECT_TRUE(boxes[0].startsWith(QLatin1String(typing.box))) << boxes[0].toStdString();
        }
        EXPECT_EQ(limits->item(0, host::XLimitView::HighColumn)->text().toStdString(), typing.shown);
        const Ptr<ILimit> limit = window.sequence().elements()[1]->Limits()->Standards()->Item(0)->FindLimit(QStringLiteral("ENGY"));
        // *typing.shown != 0 is true for every shown text but the empty one, which must leave the
        // High side without a value.
        EXPECT_EQ(limit->HasValue(elvHigh), *typing.shown != 0);
    }

    // A waveform test takes no limits: the tab says that the operator judges it,
    // and no standard is offered.
    window.addTest(900);
    QApplication::processEvents();
    EXPECT_TRUE(window.limitsNote()->isVisible());
    EXPECT_TRUE(window.limitsNote()->text().contains(QStringLiteral("the operator judges it"))) << window.limitsNote()->text().toStdString();
    EXPECT_FALSE(window.limitsDock()->dialog());
    EXPECT_FALSE(window.addStandardButton()->isEnabled());
    window.selectElement(1);
    EXPECT_FALSE(window.limitsNote()->isVisible());
    EXPECT_TRUE(window.addStandardButton()->isEnabled());
    tabs->setCurrentIndex(0);

    // Screenshots are taken only when the variable names a folder.
    const QString shots = qEnvironmentVariable("KELTO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        window.grab().save(shots + QStringLiteral("/host-window.png"));
        tabs->setCurrentIndex(1);
        window.grab().save(shots + QStringLiteral("/host-window-limits.png"));
        tabs->setCurrentIndex(0);
        // The other kinds of settings panel (the energy panel is in the first shot).
        const struct {
            int testId;
            const char* file;
        } panels[] = {{1000, "/panel-waveform.png"}, {1200, "/panel-pacer.png"}, {1600, "/panel-pulse-repetition.png"}};
        for (const auto& panel : panels) {
            window.addTest(panel.testId);
            // The last added element is selected, so its panel is the one grabbed.
            window.selectElement(int(window.sequence().elements().size()) - 1);
            QApplication::processEvents();
            window.grab().save(shots + QLatin1String(panel.file));
        }
    }
}

TEST_F(HostAppTest, TheTestsCommandListsOneLinePerTestType)
{
    QString text;
    QString errors;
    QTextStream out(&text);
    QTextStream err(&errors);
    // runTestsCommand writes one line per test type, the id, a tab and the title, and returns 0 on
    // success.
    EXPECT_EQ(host::runTestsCommand(out, err), 0);
    out.flush();
    // SkipEmptyParts drops the empty piece after the last newline.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[2], QStringLiteral("300\tCharge Time"));
}

TEST_F(HostAppTest, TheTestsCommandFailsWithThePlugInsErrorWhenItCannotStart)
{
    host::RegistryKey key;
    key.OpenKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
    // Points the template at a file that does not exist, so the plug-in cannot start. The command
    // must return non-zero, print the plug-in's error with its code to err, and write nothing to
    // out.
    key.SetValue(QStringLiteral("Configuration"), dir.filePath(QStringLiteral("missing.mpc")));
    QString text;
    QString errors;
    QTextStream out(&text);
    QTextStream err(&errors);
    EXPECT_NE(host::runTestsCommand(out, err), 0);
    err.flush();
    EXPECT_TRUE(errors.startsWith(QStringLiteral("The plug-in cannot start: The test template %1 does not exist.").arg(dir.filePath(QStringLiteral("missing.mpc")))))
        << errors.toStdString();
    EXPECT_TRUE(errors.endsWith(QStringLiteral(" (error %1)\n").arg(hresult(0x8004A22A)))) << errors.toStdString();
    EXPECT_TRUE(text.isEmpty());
}

// Two driven host processes open one file. A saves first and is not asked. B's save then asks,
// because the file changed since B opened it: Cancel keeps A's save and OK writes B's.
TEST_F(HostAppTest, TwoHostProgramsOnOneFileNeitherReplacesWhatTheOtherSavedUnasked)
{
    const QString file = dir.filePath(QStringLiteral("shared.xml"));
    host::Sequence sequence;
    sequence.add(*plugInHost.plugIn(), 300);
    QString error;
    ASSERT_TRUE(sequence.save(file, &error)) << error.toStdString();
    test::DrivenHost a({QStringLiteral("open"), file});
    test::DrivenHost b({QStringLiteral("open"), file});
    b.send(QStringLiteral("add 1600"));
    a.send(QStringLiteral("add 100"));
    // One line back means the save showed no box. B's Cancel round below returns two, the box and
    // one more.
    EXPECT_EQ(a.send(QStringLiteral("save OK")).size(), 1) << "a file the window wrote last is saved over unasked";
    const QByteArray saved = fileContent(file);

    const QStringList asked = b.send(QStringLiteral("save Cancel"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("box: shared.xml has changed since this window opened or saved it: it was written at ")))
        << asked[0].toStdString();
    // The counts describe the file after A's save: test 300 and A's 100, neither with a result.
    EXPECT_TRUE(asked[0].contains(QStringLiteral(" and now holds 2 tests, none with a result.\\nReplace it with this window's sequence (2 tests")))
        << asked[0].toStdString();
    EXPECT_EQ(fileContent(file), saved);
    EXPECT_EQ(b.send(QStringLiteral("save OK")).size(), 2);
    EXPECT_TRUE(fileContent(file).contains("TestID=\"1600\""));
}

TEST_F(HostAppTest, FileExportReportWritesTheReportInTheChosenFormat)
{
    host::MainWindow window(plugInHost);
    window.show();
    window.addTest(300);
    QAction* exportAction = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("&Export report..."))
            exportAction = action;
    }
    ASSERT_TRUE(exportAction);
    // The operator types a name without extension and keeps the PDF format.
    const QString typed = dir.filePath(QStringLiteral("charge-report"));
    answerFileDialog(typed);
    exportAction->trigger();
    QFile pdf(typed + QStringLiteral(".pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with the bytes %PDF-.
    EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
    EXPECT_TRUE(boxes.isEmpty());

    // Every name the report is written to is checked first, whatever made it: the
    // chosen format's suffix or one added to a name of neither format.
    const QString oldText = dir.filePath(QStringLiteral("notes.txt.html"));
    ASSERT_TRUE(writeFile(oldText, "kept"));
    const struct {
        FileAnswer answer;
        QString written;
        bool exists;
        // The answer to the replace question. No on an existing file brings the dialog back, where
        // an empty answer gives up.
        int reply;
    } cases[] = {
        {{typed}, typed + QStringLiteral(".pdf"), true, mb::No},
        {{typed, 1}, typed + QStringLiteral(".html"), false, mb::No},
        {{dir.filePath(QStringLiteral("notes.txt")), 1}, oldText, true, mb::No},
        {{dir.filePath(QStringLiteral("notes.txt")), 1}, oldText, true, mb::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        boxes.clear();
        setMessageBoxHandler([this, reply = c.reply](const MessageBoxRequest& r) {
            boxes.append(r.prompt);
            return reply;
        });
        const QByteArray before = fileContent(c.written);
        // kept is true only where a question comes and No refuses it, the cases in which the file
        // must not change.
        const bool kept = c.exists && c.reply == mb::No;
        // No brings the dialog back, where the operator gives up.
        answerFileDialogs(kept ? QList<FileAnswer>{c.answer, {}} : QList<FileAnswer>{c.answer});
        exportAction->trigger();
        EXPECT_EQ(boxes, c.exists ? QStringList{QStringLiteral("%1 already exists.\nReplace it?").arg(c.written)} : QStringList{});
        if (kept)
            EXPECT_EQ(fileContent(c.written), before);
        else
            EXPECT_TRUE(fileContent(c.written).startsWith(c.written.endsWith(QStringLiteral(".pdf")) ? "%PDF-" : "<")) << fileContent(c.written).left(40).toStdString();
    }

    // A report that may not be replaced (read-only here) is kept, and the export asks
    // for another name as Save does: No writes nothing, Yes brings the dialog back.
    const QString archived = dir.filePath(QStringLiteral("archived.html"));
    ASSERT_TRUE(writeFile(archived, "kept"));
    ASSERT_TRUE(QFile::setPermissions(archived, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    for (const int answer : {mb::No, mb::Yes}) {
        SCOPED_TRACE(answer);
        boxes.clear();
        QList<int> replies{mb::Yes, answer};
        // The first reply, Yes, answers the replace question and the second the read-only
        // question. The [Yes/No] tag shows that both offer exactly those buttons.
        setMessageBoxHandler([this, &replies](const MessageBoxRequest& r) {
            boxes.append(r.prompt + (r.buttons() == mb::YesNo ? QStringLiteral(" [Yes/No]") : QString()));
            return replies.isEmpty() ? mb::No : replies.takeFirst();
        });
        int dialogs = 0;
        // On Yes a second dialog writes other.html. On No the export ends after one dialog.
        answerFileDialogs(answer == mb::Yes ? QList<FileAnswer>{{archived, 1}, {other, 1}} : QList<FileAnswer>{{archived, 1}}, &dialogs);
        exportAction->trigger();
        EXPECT_EQ(boxes.join(QLatin1Char('\n')).toStdString(),
            QStringLiteral("%1 already exists.\nReplace it? [Yes/No]\n%1 cannot be replaced: the file is read-only (mode 0444). Nothing is "
                           "written, and the file stays as it is.\nWrite the report under another name? [Yes/No]")
                .arg(archived)
                .toStdString());
        EXPECT_EQ(dialogs, answer == mb::Yes ? 2 : 1);
        EXPECT_EQ(fileContent(archived), QByteArray("kept"));
        EXPECT_EQ(QFileInfo::exists(other), answer == mb::Yes);
    }
    EXPECT_TRUE(fileContent(other).startsWith("<"));
}

