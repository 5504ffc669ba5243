// The window's construction: its menus and panes, the dock for a plug-in dialog, the
// test types and the plug-in's preferences. The rest is in files of its own: the
// sequence list (MainWindowSequence.cpp), the standards (MainWindowStandards.cpp), the
// run (MainWindowRun.cpp), files (MainWindowFiles.cpp) and the questions over changes
// to an element with a result (MainWindowEdits.cpp).

#include "host/app/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "host/TestSetup.h"
#include "host/app/MainWindowPrivate.h"
#include "platform/MessageBox.h"
#include "platform/PluginError.h"
#include "platform/interfaces/HostServices.h"

namespace kelto::host {

using namespace detail;

namespace {

constexpr int kTestIdRole = Qt::UserRole;
constexpr QSize kDefaultSize(1360, 700);
const QList<int> kPaneWidths{250, 430, 680};

// Tells the window of every change a docked dialog announces.
class ChangeCallBack : public ICallBack {
public:
    explicit ChangeCallBack(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}
    void FireEvent(const QString& name, const VariantArray&) override
    {
        if (name == QLatin1String("Change") && m_onChange)
            m_onChange();
    }

private:
    std::function<void()> m_onChange;
};

float toTwips(int pixels, const QWidget* w)
{
    return static_cast<float>(pixels) * 1440.0f / static_cast<float>(w->logicalDpiX());
}

} // namespace

// ---- dock -------------------------------------------------------------------

DialogDock::DialogDock(QWidget* parent) : QWidget(parent) {}

DialogDock::~DialogDock()
{
    setDialog(nullptr);
}

void DialogDock::setDialog(Ptr<IDialog> dialog)
{
    if (m_dialog)
        ignoreErrors([&] { m_dialog->Unload(); });
    m_dialog = std::move(dialog);
    if (!m_dialog)
        return;
    if (m_onChange)
        ignoreErrors([&] { m_dialog->SetCallBack(std::make_shared<ChangeCallBack>(m_onChange)); });
    ignoreErrors([&] { m_dialog->Dock(this); });
    place();
    ignoreErrors([&] { m_dialog->Show(); });
    updateGeometry();
}

QSize DialogDock::minimumSizeHint() const
{
    QSize least(0, 0);
    for (const QWidget* docked : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        least = least.expandedTo(docked->minimumSizeHint());
    return least;
}

void DialogDock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DialogDock::place()
{
    if (m_dialog)
        ignoreErrors([&] { m_dialog->Move(0, 0, toTwips(width(), this), toTwips(height(), this)); });
}

// ---- window -----------------------------------------------------------------

MainWindow::MainWindow(PlugInHost& host, QWidget* parent) : QMainWindow(parent), m_host(host)
{
    m_plugInName = host.ok() ? host.plugIn()->Name() : QStringLiteral("no plug-in");
    setFile(QString());
    if (host.ok())
        setWindowIcon(host.plugIn()->Icon(0, 2, 0));

    auto* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->addAction(QStringLiteral("&New"), QKeySequence::New, this, [this] { newSequence(); });
    fileMenu->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] { open(); });
    fileMenu->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] { save(false); });
    fileMenu->addAction(QStringLiteral("Save &As..."), this, [this] { save(true); });
    fileMenu->addSeparator();
    fileMenu->addAction(QStringLiteral("&Export report..."), this, [this] { exportReport(); });
    fileMenu->addSeparator();
    fileMenu->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    auto* toolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    toolsMenu->addAction(QStringLiteral("Plug-in &preferences..."), this, [this] { showPreferences(); });

    m_tests = new QTreeWidget;
    m_tests->setHeaderLabels({QStringLiteral("Test types")});
    m_tests->setRootIsDecorated(false);
    m_tests->setIconSize(QSize(32, 16));
    auto* add = new QPushButton(QStringLiteral("Add to sequence"));
    connect(add, &QPushButton::clicked, this, [this] {
        if (auto* item = m_tests->currentItem())
            addTest(item->data(0, kTestIdRole).toInt());
    });
    connect(m_tests, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { addTest(item->data(0, kTestIdRole).toInt()); });
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(m_tests);
    leftLayout->addWidget(add);

    m_sequenceList = new QListWidget;
    // A long title with a status and its reason goes on on the next line, whole.
    m_sequenceList->setWordWrap(true);
    m_sequenceList->setTextElideMode(Qt::ElideNone);
    m_sequenceList->setIconSize(QSize(16, 16));
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("removeButton"));
    connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_sequenceList, &QListWidget::currentRowChanged, this, [this] { onSelectionChanged(); });
    m_run = new QPushButton(QStringLiteral("Run from selected test"));
    connect(m_run, &QPushButton::clicked, this, [this] { runFrom(std::max(0, m_sequenceList->currentRow())); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_run);
    buttons->addWidget(remove);
    m_judgedBy = new QListWidget;
    m_judgedBy->setObjectName(QStringLiteral("judgedBy"));
    m_judgedBy->setMaximumHeight(m_judgedBy->fontMetrics().height() * 5);
    connect(m_judgedBy, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const QString names = item->data(kStandardNamesRole).toStringList().join(QLatin1Char('\n'));
        m_unticked.removeAll(names);
        if (item->checkState() != Qt::Checked)
            m_unticked.append(names);
        // The item stays: only the selection and what the list says of each result change.
        selectStandardsForRun();
        showSequence();
    });
    auto* middle = new QWidget;
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->addWidget(new QLabel(QStringLiteral("Sequence")));
    middleLayout->addWidget(m_sequenceList);
    middleLayout->addWidget(new QLabel(QStringLiteral("Judge the run against")));
    middleLayout->addWidget(m_judgedBy);
    middleLayout->addLayout(buttons);

    m_tabs = new QTabWidget;
    m_settings = new DialogDock;
    m_limits = new DialogDock;
    m_settings->setOnChange([this] { dockedChanged(); });
    m_limits->setOnChange([this] { dockedChanged(); });
    // A panel wider or taller than the room left for it scrolls rather than being cut.
    auto* settingsArea = new QScrollArea;
    settingsArea->setWidgetResizable(true);
    settingsArea->setFrameShape(QFrame::NoFrame);
    settingsArea->setWidget(m_settings);
    m_tabs->addTab(settingsArea, QStringLiteral("Settings"));
    // Limits without a dialog are those of a test whose result is the operator's verdict.
    m_limitsNote = new QLabel(QStringLiteral("This test takes no limits: the operator judges it."));
    m_limitsNote->setWordWrap(true);
    m_limitsNote->hide();
    auto* limitsPage = new QWidget;
    auto* limitsLayout = new QVBoxLayout(limitsPage);
    limitsLayout->setContentsMargins(0, 0, 0, 0);
    limitsLayout->addWidget(m_limitsNote);
    limitsLayout->addWidget(m_limits, 1);
    m_tabs->addTab(limitsPage, QStringLiteral("Limits"));
    m_lock = new QCheckBox(QStringLiteral("Lock settings"));
    connect(m_lock, &QCheckBox::toggled, this, [this](bool on) { setLocked(on); });
    // The standards the template offers, to give to the selected element.
    m_standards = new QComboBox;
    m_addStandard = new QPushButton(QStringLiteral("Add standard"));
    connect(m_addStandard, &QPushButton::clicked, this, [this] {
        const QStringList names = m_standards->currentData().toStringList();
        if (names.size() == 2)
            addStandard(names[0], names[1]);
    });
    auto* standardsRow = new QHBoxLayout;
    standardsRow->addWidget(new QLabel(QStringLiteral("Standard")));
    standardsRow->addWidget(m_standards, 1);
    standardsRow->addWidget(m_addStandard);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addLayout(standardsRow);
    rightLayout->addWidget(m_tabs, 1);
    rightLayout->addWidget(m_lock);

    auto* splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(middle);
    splitter->addWidget(right);
    // At the first size each pane shows its content whole: every test type, a test
    // type's title with the longest status, the widest settings panel. In a smaller
    // window the three give way in proportion and the settings scroll; what an element
    // shows never moves them.
    for (int pane = 0; pane < splitter->count(); ++pane)
        splitter->setStretchFactor(pane, 1);
    splitter->setSizes(kPaneWidths);
    setCentralWidget(splitter);
    // The status line is there from the start: a message shown in it moves nothing.
    statusBar();
    resize(kDefaultSize);

    if (!host.ok())
        statusBar()->showMessage(host.error().description());
    auto setup = std::make_shared<TestSetup>();
    // The sequence's files carry the records its runs store here.
    m_sequence.setAnalyserRecords(setup->analyserRecords());
    // The guide shows a result from an earlier run by what judged it.
    setup->setEarlierJudgement([this](const Ptr<ITestElement>& element) { return m_sequence.judgedAgainst(element); });
    setup->setEarlierShown([this](const Ptr<ITestElement>& element) {
        return TestSetup::EarlierShown{m_sequence.shown(element, selectedStandards()), judgedWith(element)};
    });
    m_setup = setup;
    fillTests();
    refreshSequence();
}

void MainWindow::fillTests()
{
    m_tests->clear();
    for (const Ptr<ITestElement>& prototype : m_host.tests()) {
        auto* item = new QTreeWidgetItem(m_tests);
        const std::int32_t id = prototype->TestID();
        item->setText(0, elementTitle(prototype));
        item->setData(0, kTestIdRole, id);
        item->setIcon(0, QIcon(m_host.plugIn()->Icon(id, 1, 0)));
        ignoreErrors([&] { item->setToolTip(0, prototype->Info()->Description()); });
    }
}

void MainWindow::showPreferences()
{
    if (!m_host.ok())
        return;
    Ptr<ISetup> setup = m_host.plugIn()->Setup();
    Ptr<IDialog> panel;
    ignoreErrors([&] { panel = setup->CreateDialog(); });
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Plug-in preferences"));
    auto* dock = new DialogDock;
    dock->setMinimumSize(420, 260);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(dock, 1);
    layout->addWidget(buttons);
    dock->setDialog(panel);
    // The panel writes into the settings object; only OK makes it permanent.
    if (dialog.exec() == QDialog::Accepted)
        ignoreErrors([&] { setup->RegSave(hkey::LocalMachine, QString()); });
    else
        ignoreErrors([&] { setup->RegLoad(hkey::LocalMachine, QString()); });
    dock->setDialog(nullptr);
}

void MainWindow::reportError(const QString& what)
{
    MsgBox(what, mb::Exclamation, QStringLiteral("Kelto"));
}

} // namespace kelto::host
