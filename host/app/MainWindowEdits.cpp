// A result beside the settings and limits it was measured and judged with: the
// question over a change to them, clicked or typed, and the result cleared or the
// settings put back.

#include "host/app/MainWindow.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

#include "host/XmlDocument.h"
#include "host/app/MainWindowPrivate.h"
#include "platform/MessageBox.h"
#include "platform/PluginError.h"

namespace kelto::host {

namespace detail {

// The element's saved form, and the same as text.
Ptr<IXmlElement> savedForm(const Ptr<ITestElement>& element, QString* text)
{
    Ptr<IXmlElement> saved;
    ignoreErrors([&] {
        auto doc = std::make_shared<XmlDocument>();
        saved = element->Save(doc, 0);
        doc->SetDocumentElement(saved);
        *text = doc->Xml();
    });
    return saved;
}

} // namespace detail

using namespace detail;

namespace {

// The saved form without the test-guide settings ("Confirm before Next", "Show
// pictures"), which change how the guide goes on, not what a run measures or how it
// is judged.
QString measuredForm(const QString& form)
{
    static const QRegularExpression settings(QStringLiteral("<TestGuideSettings\\b[^>]*/>|<TestGuideSettings\\b.*?</TestGuideSettings>"),
        QRegularExpression::DotMatchesEverythingOption);
    return QString(form).remove(settings);
}

} // namespace

bool MainWindow::holdsRunResult(const Ptr<ITestElement>& element) const
{
    const std::int32_t status = valueOr([&] { return element->Result() ? element->Result()->Status() : 0; }, 0);
    return status == emsPassed || status == emsFailed || m_sequence.keepsResultNotRead(element);
}

QString MainWindow::describeResult(const Ptr<ITestElement>& element)
{
    const ShownResult shown = m_sequence.shown(element, selectedStandards());
    // A run that took no reading leaves an empty result beside the one the file held.
    const QString status = m_sequence.keepsResultNotRead(element) ? QStringLiteral("not read from the file") : shown.text();
    // Only a record that matches the present settings and limits can say so, and only
    // a result that a limit judged was judged.
    const bool present = m_sequence.judgedAgainst(element) && !m_sequence.judgedWithOther(element);
    const QString judged = !present                            ? QString()
        : shown.look == ResultLook::NotJudged ? QStringLiteral(", measured with its present settings and limits")
                                                               : QStringLiteral(", measured and judged with its present settings and limits");
    return QStringLiteral("(%1)%2").arg(status, judged);
}

bool MainWindow::mayClearResult(const Ptr<ITestElement>& element, const QString& described, const QString& change)
{
    const int answer = MsgBox(QStringLiteral("\"%1\" holds the result of a run %2. %3 clears that result; a new run measures it again.\n"
                                             "Clear the result? No keeps it and changes nothing.")
                                  .arg(elementTitle(element), described, change),
        mb::YesNo | mb::Question, QStringLiteral("Kelto"));
    return answer == mb::Yes;
}

bool MainWindow::clearResult(int row)
{
    const Ptr<ITestElement> bare = valueOr([&] { return m_sequence.elements()[row]->Clone(); }, Ptr<ITestElement>());
    if (!bare) {
        reportError(QStringLiteral("The result of \"%1\" could not be cleared: the test could not be copied without it. Nothing was changed.")
                        .arg(elementTitle(m_sequence.elements()[row])));
        return false;
    }
    m_settings->setDialog(nullptr);
    m_limits->setDialog(nullptr);
    m_sequence.elements()[row] = bare;
    setModified(true);
    m_resultsNotSaved = true; // the file's result goes at the next save
    return true;
}

void MainWindow::dockedChanged()
{
    const Ptr<ITestElement> element = m_docked.lock();
    // Asked once for the docked element; later edits before it is settled go the same way.
    if (m_changeAsked || m_typed)
        return;
    if (!element || !holdsRunResult(element)) {
        setModified(true);
        return;
    }
    // A panel tells of a click into a field too.
    if (m_beforeChange) {
        QString now;
        const Ptr<IXmlElement> nowSaved = savedForm(element, &now);
        if (now == m_beforeChangeForm)
            return;
        // A setting that changes no measurement leaves the result beside what it was
        // measured and judged with: nothing to ask, a change to save.
        if (measuredForm(now) == measuredForm(m_beforeChangeForm)) {
            m_beforeChange = nowSaved;
            m_beforeChangeForm = now;
            setModified(true);
            return;
        }
    }
    if (QWidget* field = typingField()) {
        m_typed = TypedChange{element, m_beforeChange, m_beforeChangeForm, m_beforeChangeResult};
        m_typingField = field;
        field->installEventFilter(this);
        return;
    }
    m_changeAsked = true;
    const bool clear = mayClearResult(element, m_beforeChangeResult, QStringLiteral("Changing its settings or limits"));
    // The panel is still handling the edit: it is replaced once that is over.
    QMetaObject::invokeMethod(
        this, [this, target = std::weak_ptr<ITestElement>(element), clear, before = m_beforeChange] { settleChange(target.lock(), clear, before); },
        Qt::QueuedConnection);
}

QWidget* MainWindow::typingField() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !m_settings->isAncestorOf(focus))
        return nullptr;
    // Keys enter these a step at a time; a box or a tick is set by one click.
    const bool stepwise = qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QAbstractSlider*>(focus)
        || qobject_cast<QComboBox*>(focus);
    return stepwise ? focus : nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_typingField) {
        const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        const bool enter = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
        // Another window or a popup taking the keyboard for a while ends no edit.
        const auto* focus = event->type() == QEvent::FocusOut ? static_cast<QFocusEvent*>(event) : nullptr;
        const bool left = focus && focus->reason() != Qt::ActiveWindowFocusReason && focus->reason() != Qt::PopupFocusReason;
        if (enter || left)
            endTyping();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::endTyping()
{
    if (m_typingField)
        m_typingField->removeEventFilter(this);
    m_typingField = nullptr;
    // The field's own handling of the key or the focus goes first.
    if (m_typed)
        QMetaObject::invokeMethod(this, [this] { askTypedChange(); }, Qt::QueuedConnection);
}

void MainWindow::askTypedChange()
{
    if (m_typingField)
        m_typingField->removeEventFilter(this);
    m_typingField = nullptr;
    if (!m_typed)
        return;
    const TypedChange typed = *std::exchange(m_typed, std::nullopt);
    const Ptr<ITestElement> element = typed.element.lock();
    if (!element || !m_sequence.elements().contains(element))
        return;
    // Typed back to what it was: nothing changed that the result depends on.
    if (typed.before) {
        QString now;
        savedForm(element, &now);
        if (measuredForm(now) == measuredForm(typed.beforeForm)) {
            if (now != typed.beforeForm)
                setModified(true);
            return;
        }
    }
    m_changeAsked = true;
    settleChange(element, mayClearResult(element, typed.result, QStringLiteral("Changing its settings or limits")), typed.before);
}

void MainWindow::settleChange(const Ptr<ITestElement>& element, bool clear, const Ptr<IXmlElement>& before)
{
    m_changeAsked = false;
    const int row = element ? static_cast<int>(m_sequence.elements().indexOf(element)) : -1;
    if (row < 0)
        return;
    if (!clear && !before) {
        reportError(QStringLiteral("The settings and limits of \"%1\" could not be put back, so its result, which they no longer match, is cleared.")
                        .arg(elementTitle(element)));
        clear = true;
    }
    if (clear && clearResult(row)) {
        refreshSequence();
        return;
    }
    // The settings and limits go back to those the result was measured and judged
    // with; the result itself is not touched.
    for (const QString& part : {QStringLiteral("PlugInData"), QStringLiteral("ExpectedResult")}) {
        if (const Ptr<IXmlElement> saved = before ? before->FindChild(part) : nullptr)
            ignoreErrors([&] { element->Load(saved, nullptr); });
    }
    onSelectionChanged();
}

} // namespace kelto::host
