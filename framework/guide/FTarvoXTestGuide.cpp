/*
 * Builds and runs a modal guide window for one test: a dialog holding host-made parts (content
 * pane, toolbar, details pane), an "MTI Data" tab, a result view made per test and an instruction
 * popup laid over that view. The constructor creates the parts and routes their events and the
 * window's own events to private handlers, which turn toolbar clicks into the signals the test
 * element acts on. Initialize must follow construction; it fills in the title, instructions,
 * analyser identity, result view, wizard tabs and toolbar options. Show then blocks in the
 * dialog's modal loop. The status line joins the text set by the test element with a note whenever
 * the analyser kept for the shown result differs from the one the tab names.
 */
#include "framework/guide/FTarvoXTestGuide.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <algorithm>

#include "framework/HostServices.h"
#include "framework/MMiscUtils.h"
#include "framework/guide/GuideLayout.h"
#include "framework/guide/GuidePictures.h"
#include "framework/guide/XMTIData.h"
#include "framework/guide/XTestInstruction.h"
#include "platform/ComponentRuntime.h"
#include "platform/Deref.h"
#include "platform/interfaces/TestData.h"
#include "platform/interfaces/TestElement.h"

namespace kelto {

namespace {

const QString kSource = QStringLiteral("KeltoTarvoXTest.FTarvoXTestGuide");

// Design sizes in twips.
constexpr double kWindowWidth = 8910;
constexpr double kWindowHeight = 5625;
constexpr double kViewLeft = 330;
constexpr double kViewTop = 2310;
constexpr double kViewWidth = 8550;
constexpr double kViewHeight = 2895;

// Shared by every guide, created on first use.
template <class T>
Ptr<T> sharedService(const char* classId)
{
    // One static per service type, kept for the program's life. A failed creation leaves it null,
    // so the next call tries again.
    static Ptr<T> service;
    if (!service)
        service = ComponentRuntime::instance().createAs<T>(QLatin1String(classId));
    // Raises instead of returning null, so callers of testGuideHelper and pictureSource never see
    // an empty pointer.
    if (!service)
        raiseError(vberr::CannotCreateObject, kSource, QStringLiteral("The host service %1 is not registered.").arg(QLatin1String(classId)));
    return service;
}

Ptr<ITestGuideHelper> testGuideHelper()
{
    return sharedService<ITestGuideHelper>(hostclass::TestGuideHelper);
}

Ptr<IPictureSource> pictureSource()
{
    return sharedService<IPictureSource>(hostclass::PictureSource);
}

// Forwards Qt events to callbacks set by FTarvoXTestGuide; an unset callback is skipped. Close and
// Escape never end the dialog here.
class GuideWindow : public QDialog {
public:
    std::function<void()> onResize;
    std::function<void()> onActivate;
    std::function<void()> onCloseRequest;
    std::function<void()> onPartsChanged;

protected:
    // A part whose size hints changed asks its parent, this window, to lay out again.
    bool event(QEvent* event) override
    {
        // The base runs first so the layout request is handled before the minimum size is worked
        // out again.
        const bool handled = QDialog::event(event);
        if (event->type() == QEvent::LayoutRequest && onPartsChanged)
            onPartsChanged();
        return handled;
    }
    void showEvent(QShowEvent* event) override
    {
        // Runs before the base so the minimum size holds before the first layout on screen.
        if (onPartsChanged)
            onPartsChanged();
        QDialog::showEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        // The base runs first so width() and height() already hold the new size when the parts are
        // placed.
        QDialog::resizeEvent(event);
        if (onResize)
            onResize();
    }
    void changeEvent(QEvent* event) override
    {
        QDialog::changeEvent(event);
        // Acts only when the window gains activation, not when it loses it.
        if (event->type() == QEvent::ActivationChange && isActiveWindow() && onActivate)
            onActivate();
    }
    // The title bar's close (or the window manager's close key) would end the modal
    // show with none of the guide's events, leaving a run going on unseen: it asks
    // to abort instead, and only the test element's handling closes the window.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (onCloseRequest)
            onCloseRequest();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape must not end a run behind the test element's back.
        if (event->key() == Qt::Key_Escape) {
            // Accepting and returning keeps the key from QDialog::keyPressEvent, which would
            // reject() the dialog.
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

FTarvoXTestGuide::FTarvoXTestGuide()
{
    // The window and every child parented to it live until Unload deletes m_window.
    auto* window = new GuideWindow;
    m_window = window;
    window->setObjectName(QStringLiteral("FTarvoXTestGuide"));
    window->setWindowTitle(QStringLiteral("Kelto Test Guide"));
    window->setModal(true);
    // 8910 by 5625 twips, turned into pixels for the screen this window is on.
    window->resize(guide::twipsToPxX(kWindowWidth, window), guide::twipsToPxY(kWindowHeight, window));

    // A part that cannot be created leaves its pointer null; the guide then runs without it, and
    // each later use checks for null.
    ignoreErrors([&] { m_wizard = ComponentRuntime::instance().createAs<ITgContentPane>(QLatin1String(hostclass::TgContentPane)); });
    ignoreErrors([&] { m_toolbar = ComponentRuntime::instance().createAs<ITgToolbar>(QLatin1String(hostclass::TgToolbar)); });
    ignoreErrors([&] { m_details = ComponentRuntime::instance().createAs<IXTestWizard>(QLatin1String(hostclass::TestWizard)); });
    if (m_wizard && m_wizard->widget()) {
        m_wizard->widget()->setParent(window);
        m_wizard->widget()->setObjectName(QStringLiteral("xtwWizard"));
    }
    if (m_toolbar && m_toolbar->widget()) {
        m_toolbar->widget()->setParent(window);
        m_toolbar->widget()->setObjectName(QStringLiteral("xtbToolbar"));
    }
    if (m_details && m_details->widget()) {
        m_details->widget()->setParent(window);
        m_details->widget()->setObjectName(QStringLiteral("xtwDetails"));
    }
    // Kept hidden until InitWizard hands it to the pane as a tab.
    m_mtiData = new XMTIData(window);
    m_mtiData->hide();
    // Whatever the operator changes in the tab, the status line says what it means, by
    // the identity the tab holds once the change is made.
    m_mtiData->setOnChange([this] {
        // Only a kept analyser makes the status line depend on the tab's identity, so other
        // changes need no redraw.
        if (m_keptMti)
            showStatusText();
    });
    // Parented to the window for now; placePopup moves it next to the result view.
    m_popup = new XTestInstruction(window);

    if (m_toolbar) {
        TgToolbarEvents events;
        events.ButtonClick = [this](const Ptr<ITgToolbarItem>& button, bool flag) { buttonClick(button, flag); };
        events.Resize = [this] { layoutWindow(); };
        events.StandardChanged = [this] { standardChanged(); };
        m_toolbar->Advise(std::move(events));
    }
    if (m_wizard)
        m_wizard->AdviseLayout([this](float, float, float, float) {
            if (mEmbeddedControl)
                placePopup();
        });
    window->onResize = [this] { layoutWindow(); };
    window->onActivate = [this] { activated(); };
    window->onCloseRequest = [this] { confirmAbort(); };
    window->onPartsChanged = [this] { keepPartsApart(); };

    // A missing picture source or picture leaves the default icon.
    ignoreErrors([&] { window->setWindowIcon(QIcon(pictureSource()->Picture(101))); });
    ignoreErrors([&] { textTranslator()->TranslateForm(kOwnerWord, window); });
    // The minimum size is set first, so parts are placed within a window that can hold them.
    keepPartsApart();
    layoutWindow();
}

FTarvoXTestGuide::~FTarvoXTestGuide()
{
    // Unload returns at once when the window is already gone, so a destructor after an explicit
    // Unload does nothing more.
    Unload();
}

// ---- set-up by the test element --------------------------------------------------

void FTarvoXTestGuide::Initialize(const Ptr<ITestElement>& ite, const Ptr<ITestSetup>& itsSetup, const Variant& vInstructions)
{
    // Does nothing without a test element, or once the window is gone.
    if (!ite || !m_window)
        return;
    // Any error inside ends the remaining set-up without a report: a failing Caption leaves
    // instructions, view, tabs and toolbar unset.
    try {
        m_window->setWindowTitle(testGuideHelper()->Caption(ite));
        deref(m_details, kSource).SetInstructions(vInstructions);
        // A run's result shows the analyser of its record, and one whose record is not
        // known (not stored, or not in a file saved before records were kept) shows
        // none rather than another analyser's. A test not run yet starts from the
        // record stored last, or the identity last used.
        ignoreErrors([&] {
            const Ptr<IResultData> result = ite->Result();
            std::int32_t mtiId = result ? result->MTIID() : 0;
            // A result counts as run when it has an analyser id or a status other than emsNone;
            // with no result at all it is not run.
            const bool run = result && (mtiId != 0 || result->Status() != emsNone);
            // Traced: id 0 and status emsNone looks up id 0, the last stored or last used
            // identity; id 5 looks up 5; id 0 with a passed status gives no identity and the tab
            // shows no record.
            const auto identity = run && mtiId <= 0 ? nullptr : MMiscUtils::GetMtiData(itsSetup ? itsSetup->MtiDatabase() : nullptr, mtiId);
            if (identity)
                m_mtiData->SetMtiData(identity);
            else if (run)
                m_mtiData->ShowNoRecord();
        });
        // May be null; the steps after it still set up tabs and toolbar.
        mirvResult = CreateResultView(ite->TestID());
        // Without a view the run still needs its tabs and toolbar.
        if (mirvResult) {
            mirvResult->ShowTestResult(ite->Result());
            mirvResult->SetLimits(ite->Limits());
        }
        InitWizard(ite, itsSetup);
        UpdateToolbar(ite, itsSetup);
    } catch (...) {
    }
}

Ptr<ITarvoXResult> FTarvoXTestGuide::CreateResultView(std::int32_t testId)
{
    // Tests 900, 1000 and 1100 get the XTestResult view; every other test id gets XChargeResult.
    const bool waveform = testId == 900 || testId == 1000 || testId == 1100;
    const QString progId = QLatin1String(waveform ? tarvoxclass::XTestResult : tarvoxclass::XChargeResult);
    // A second call replaces the view, as the control's name is taken.
    if (mEmbeddedControl)
        delete mEmbeddedControl.data();
    // Cleared before creating, so a failure leaves no object and no menu view behind.
    m_resultObject.reset();
    m_menuView = false;
    ObjectPtr control;
    ignoreErrors([&] { control = CreateObject(progId); });
    const auto embedded = query<IEmbeddedControl>(control);
    QWidget* widget = embedded ? embedded->widget() : nullptr;
    // A control without a widget is dropped, and m_resultObject stays empty.
    if (!widget)
        return nullptr;
    m_resultObject = control;
    mEmbeddedControl = widget;
    // Only the XChargeResult view is a menu view.
    m_menuView = !waveform;
    ignoreErrors([&] {
        widget->setParent(m_window);
        widget->setObjectName(QStringLiteral("irvResult"));
    });
    // The view's named events reach objectEvent.
    ignoreErrors([&] { embedded->SetObjectEventHandler([this](const QString& name, const VariantArray& params) { objectEvent(name, params); }); });
    ignoreErrors([&] {
        widget->setGeometry(guide::twipsToPxX(kViewLeft, m_window), guide::twipsToPxY(kViewTop, m_window),
            guide::twipsToPxX(kViewWidth, m_window), guide::twipsToPxY(kViewHeight, m_window));
    });
    ignoreErrors([&] { widget->show(); });
    // Null when the control lacks ITarvoXResult, even though its widget is shown; Initialize then
    // skips showing the result.
    return query<ITarvoXResult>(control);
}

void FTarvoXTestGuide::InitWizard(const Ptr<ITestElement>& ite, const Ptr<ITestSetup>& itsSetup)
{
    if (!m_wizard)
        return;
    // Each step is guarded on its own, so one failing does not stop the tab, the form attach or
    // the layout.
    ignoreErrors([&] { m_wizard->AttachTest(ite, itsSetup); });
    ignoreErrors([&] { m_wizard->SetResultView(mEmbeddedControl); });
    ignoreErrors([&] { m_wizard->SetDetailsPane(m_details ? m_details->widget() : nullptr); });
    ignoreErrors([&] {
        AddWizardTab(QStringLiteral("462::MTI Data"), m_mtiData->BackColor(), QStringLiteral("TAB_MTIDATA_1"),
            QStringLiteral("TAB_MTIDATA_2"), m_mtiData);
    });
    ignoreErrors([&] { m_wizard->AttachForm(m_window); });
    ignoreErrors([&] { layoutWindow(); });
}

std::int16_t FTarvoXTestGuide::AddWizardTab(const QString& caption, std::int32_t backColor, const QString& picture1,
    const QString& picture2, QWidget* control)
{
    const auto tab = ComponentRuntime::instance().createAs<ITgTab>(QLatin1String(hostclass::TgTab));
    deref(tab, kSource).SetMaskColor(olecolor::Red); // the background of the tab bitmaps
    tab->SetBackColor(backColor);
    tab->SetPicture(guide::LoadResPicture(picture1));
    tab->SetPicture2(guide::LoadResPicture(picture2));
    tab->SetCaption(textTranslator()->Translate(kOwnerWord, caption, {}));
    // The tab shows the translated caption, the two resource pictures and the given back colour.
    return m_wizard->AddTab(tab, control);
}

Ptr<ITestGuideConfig> FTarvoXTestGuide::GetTestGuideConfig(const Ptr<IConfigData>& configuration)
{
    const auto owner = query<ITestGuideConfigOwner>(configuration);
    return owner ? owner->TestGuideConfig() : nullptr;
}

void FTarvoXTestGuide::UpdateToolbar(const Ptr<ITestElement>& ite, const Ptr<ITestSetup>& itsSetup)
{
    if (!m_toolbar)
        return;
    Ptr<ITestGuideConfig> settings;
    ignoreErrors([&] { settings = GetTestGuideConfig(ite->Configuration()); });
    // Without settings the toolbar gets 7; with settings the 4 bit is always added, so options 1
    // become 5.
    std::int32_t options = 7;
    ignoreErrors([&] {
        if (settings)
            options = settings->Options() | 4;
    });
    ignoreErrors([&] { m_toolbar->SetOptions(options, 3); });
    ignoreErrors([&] { m_toolbar->AttachTest(ite, itsSetup); });
}

// ---- operations during the run ---------------------------------------------------

void FTarvoXTestGuide::SetToolbarMode(std::int16_t iMode, bool fFlag)
{
    // Only modes 1 and 2 are handled. Mode 2 gives run state 1 with both run flags set; mode 1
    // gives state 2 when fFlag is set, else 0, with both flags clear.
    if (!m_toolbar || (iMode != 1 && iMode != 2))
        return;
    const bool running = iMode == 2;
    ignoreErrors([&] { m_toolbar->SetRunState(running ? 1 : (fFlag ? 2 : 0)); });
    ignoreErrors([&] { m_toolbar->SetRunFlags(Variant(), running, running); });
}

void FTarvoXTestGuide::EnableNextButton(bool fEnable)
{
    // A missing toolbar or Next item is passed over without a report.
    ignoreErrors([&] { deref(deref(m_toolbar, kSource).Item(guidebutton::Next), kSource).SetEnabled(fEnable); });
}

void FTarvoXTestGuide::SetActiveSteps(const QList<std::int16_t>& steps)
{
    // The steps go to the details pane as an array of variants.
    VariantArray numbers;
    for (std::int16_t step : steps)
        numbers.append(Variant(step));
    ignoreErrors([&] {
        if (m_details)
            m_details->SetActiveSteps(Variant(numbers));
    });
}

void FTarvoXTestGuide::SetStatusText(const QString& sText)
{
    ignoreErrors([&] {
        const qsizetype separator = sText.indexOf(QStringLiteral("::"));
        // Only text with "::" within its first six characters is translated, as for "462::MTI
        // Data" (separator at 3); "Ready" is shown as given.
        m_statusText = separator >= 0 && separator <= 5 ? textTranslator()->Translate(kOwnerWord, sText, {}) : sText;
        showStatusText();
    });
}

void FTarvoXTestGuide::SetKeptAnalyser(const Ptr<CMtiData2>& mti)
{
    // A copy, so later changes to the caller's object do not alter the kept analyser; null clears
    // it.
    m_keptMti = mti ? std::make_shared<CMtiData2>(*mti) : nullptr;
    showStatusText();
}

void FTarvoXTestGuide::showStatusText()
{
    QString text = m_statusText;
    const Ptr<CMtiData2> tab = GetMtiData();
    // Same means equal type, serial and firmware; no tab identity counts as different.
    const bool same = tab && m_keptMti && tab->MtiType() == m_keptMti->MtiType() && tab->Serial() == m_keptMti->Serial()
        && tab->Firmware() == m_keptMti->Firmware();
    // Next records the tab's analyser for a result of this run, not for one kept from
    // an earlier run: a correction made in the tab since would look taken.
    if (m_keptMti && !same) {
        // An analyser of type T with serial 7 and no firmware is named "T, serial 7".
        QStringList named{m_keptMti->MtiType()};
        if (!m_keptMti->Serial().isEmpty())
            named << QStringLiteral("serial ") + m_keptMti->Serial();
        if (!m_keptMti->Firmware().isEmpty())
            named << QStringLiteral("firmware ") + m_keptMti->Firmware();
        text += (text.isEmpty() ? QString() : QStringLiteral("; "))
            + QStringLiteral("the result shown keeps the analyser that measured it (%1), not the one the \"MTI Data\" tab names")
                  .arg(named.join(QStringLiteral(", ")));
    }
    // Shown even without a kept analyser, as the plain status text.
    ignoreErrors([&] { deref(deref(m_toolbar, kSource).StatusCaption(), kSource).SetText(text); });
}

QString FTarvoXTestGuide::ShownVerdict()
{
    // Empty when the toolbar or its status caption is missing.
    return valueOr([&] { return deref(deref(m_toolbar, kSource).StatusCaption(), kSource).Verdict(); }, QString());
}

void FTarvoXTestGuide::ShowTestResult(const Ptr<IResultData>& ird)
{
    if (!ird || !mirvResult)
        return;
    ignoreErrors([&] { mirvResult->ShowTestResult(ird); });
}

void FTarvoXTestGuide::ShowResultStatus(const Ptr<IResultData>& ird)
{
    if (!ird)
        return;
    ignoreErrors([&] { deref(deref(m_toolbar, kSource).StatusCaption(), kSource).SetStatus(Variant(ird->Status()).toInteger()); });
}

void FTarvoXTestGuide::ShowPopup(const QString& sPictureKey, const QString& sText, bool fFlash)
{
    // The popup covers the result view: without a view there is nothing to cover.
    deref(mEmbeddedControl.data(), kSource);
    XTestInstruction& popup = deref(m_popup.data(), kSource);
    placePopup();
    popup.ShowMsg(sPictureKey, sText);
    popup.SetFlash(fFlash);
    popup.show();
    popup.raise();
}

void FTarvoXTestGuide::HidePopup()
{
    XTestInstruction& popup = deref(m_popup.data(), kSource);
    popup.SetFlash(false);
    popup.hide();
}

Ptr<CMtiData2> FTarvoXTestGuide::GetMtiData()
{
    return m_mtiData ? m_mtiData->GetMtiData() : nullptr;
}

void FTarvoXTestGuide::Show()
{
    // Blocks until the dialog is hidden; close and Escape are held back by GuideWindow, so only
    // the test element's calls end it.
    if (m_window)
        m_window->exec();
}

void FTarvoXTestGuide::Hide()
{
    if (m_window)
        m_window->hide();
}

void FTarvoXTestGuide::Unload()
{
    if (!m_window)
        return;
    // Clears the toolbar's handlers, so no click reaches this object after it is unloaded.
    if (m_toolbar)
        ignoreErrors([&] { m_toolbar->Advise({}); });
    if (m_wizard) {
        ignoreErrors([&] { m_wizard->DetachForm(m_window); });
        ignoreErrors([&] { m_wizard->ReleaseAll(); });
    }
    mirvResult.reset();
    m_resultObject.reset();
    // Deletes the parts parented to it with it: the tab, the popup and the result view.
    delete m_window.data();
}

// ---- events ------------------------------------------------------------------------

void FTarvoXTestGuide::buttonClick(const Ptr<ITgToolbarItem>& button, bool flag)
{
    if (!button)
        return;
    const std::int32_t id = valueOr([&] { return button->ID(); }, 0);
    auto saveIdentity = [this] {
        if (m_mtiData)
            m_mtiData->RegSave();
    };
    switch (id) {
    case guidebutton::Abort: confirmAbort(); break;
    case guidebutton::Previous: emit Previous(); break;
    case guidebutton::Next:
        // The tab's identity is saved before NextTest, so it is stored when the test element moves
        // on.
        saveIdentity();
        emit NextTest();
        break;
    case guidebutton::Stop: emit StopTest(); break;
    case guidebutton::Main: {
        // With flag set: Next enabled moves on, else a checked Main stops. Every other case, flag
        // clear included, starts a new run.
        const bool nextEnabled = valueOr([&] { return deref(deref(m_toolbar, kSource).Item(guidebutton::Next), kSource).Enabled(); }, false);
        const bool mainChecked = valueOr([&] { return deref(deref(m_toolbar, kSource).Item(guidebutton::Main), kSource).Checked(); }, false);
        if (nextEnabled && flag) {
            saveIdentity();
            emit NextTest();
        } else if (mainChecked && flag) {
            emit StopTest();
        } else {
            // A new run records an analyser: the one last used, unless the operator
            // chooses another.
            if (m_mtiData)
                m_mtiData->ShowLastUsed();
            // Dropping the kept analyser removes the status note for the new run.
            m_keptMti.reset();
            emit StartTest();
        }
        break;
    }
    case guidebutton::NotApplicable: emit NA(); break;
    case guidebutton::Skip: emit Skip(); break;
    default: break;
    }
}

void FTarvoXTestGuide::confirmAbort()
{
    // An unavailable helper counts as no, so AbortTest is emitted only after a confirmation.
    if (valueOr([] { return testGuideHelper()->ConfirmAbort(); }, false))
        emit AbortTest();
}

void FTarvoXTestGuide::standardChanged()
{
    ignoreErrors([&] {
        const Ptr<ITgStandardItem> item = deref(m_toolbar, kSource).StandardItem();
        auto& standard = deref(item, kSource);
        // A missing standard item or result view leaves the selection unchanged.
        deref(mirvResult, kSource).SelectStandard(standard.AlphaName(), standard.CompleteName(), standard.Calculate());
    });
}

void FTarvoXTestGuide::layoutWindow()
{
    if (!m_window)
        return;
    const int width = m_window->width();
    const int height = m_window->height();
    // The toolbar keeps its own height, docked at the bottom; in a 600-high window with a 40-high
    // toolbar it sits at y 560, and the pane takes rows 0 to 560.
    const int toolbarHeight = m_toolbar && m_toolbar->widget() ? m_toolbar->widget()->height() : 0;
    if (m_toolbar && m_toolbar->widget())
        m_toolbar->widget()->setGeometry(0, height - toolbarHeight, width, toolbarHeight);
    // A window too small for the toolbar leaves the pane where it was.
    if (m_wizard && m_wizard->widget() && height - toolbarHeight >= 0)
        m_wizard->widget()->setGeometry(0, 0, width, height - toolbarHeight);
}

void FTarvoXTestGuide::keepPartsApart()
{
    if (!m_window)
        return;
    // The toolbar and the pane's pages lay their parts out themselves; below their
    // smallest sizes those parts would run into each other.
    QWidget* toolbar = m_toolbar ? m_toolbar->widget() : nullptr;
    QWidget* pane = m_wizard ? m_wizard->widget() : nullptr;
    const QSize toolbarMinimum = toolbar ? toolbar->minimumSizeHint().expandedTo(toolbar->minimumSize()) : QSize(0, 0);
    // The pane gives only its size hint; its explicit minimum size is not read.
    const QSize paneMinimum = pane ? pane->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const int toolbarHeight = toolbar ? std::max(toolbar->height(), toolbarMinimum.height()) : 0;
    // A toolbar needing 300 by 30 at height 40 and a pane needing 500 by 200 make the window's
    // minimum 500 by 240.
    m_window->setMinimumSize(std::max(toolbarMinimum.width(), paneMinimum.width()), toolbarHeight + paneMinimum.height());
}

void FTarvoXTestGuide::placePopup()
{
    if (!mEmbeddedControl || !m_popup)
        return;
    QWidget* parent = mEmbeddedControl->parentWidget();
    if (m_popup->parentWidget() != parent) {
        const bool hidden = m_popup->isHidden();
        // setParent hides a widget, so its earlier visibility is restored.
        m_popup->setParent(parent);
        m_popup->setVisible(!hidden);
    }
    // Sharing the view's parent puts both geometries in the same coordinates, so the popup covers
    // the view exactly.
    m_popup->setGeometry(mEmbeddedControl->geometry());
    m_popup->raise();
}

void FTarvoXTestGuide::objectEvent(const QString& name, const VariantArray& params)
{
    std::int16_t parameter = 0;
    // A first parameter that is no integer leaves 0.
    if (!params.isEmpty())
        ignoreErrors([&] { parameter = params.first().toInteger(); });
    // Any non-zero parameter is passed on as true.
    if (name == QLatin1String("ItemClicked"))
        emit ItemClicked(parameter != 0);
    else if (name == QLatin1String("MouseDown") && parameter == 2)
        ignoreErrors([&] {
            if (m_toolbar)
                m_toolbar->ShowMenu();
        });
}

void FTarvoXTestGuide::activated()
{
    // Each time the window becomes active, the focus goes to the result view when one exists.
    if (mEmbeddedControl)
        mEmbeddedControl->setFocus();
}

} // namespace kelto
