/*
 * Shows a measurement's pass or fail verdict as two check-box pictures in a one-row grid beside
 * its description. ShowTestResult writes every measurement of the result into that same row, so
 * the last one stays, and tags the pass and fail column headers with its key. While gfWaveRunning
 * is set, a left click on either box stores that verdict into the measurement with the tagged key,
 * redraws the row and raises the host's ItemClicked event.
 */
#include "framework/guide/XTestResult.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>

#include "framework/CMeasurement.h"
#include "framework/HostServices.h"
#include "framework/guide/GuideLayout.h"
#include "framework/guide/GuidePictures.h"
#include "framework/guide/PressFilter.h"
#include "framework/guide/WaveState.h"
#include "platform/interfaces/GuideControls.h"
#include "platform/interfaces/TestData.h"

namespace kelto {

namespace {

// Cells keep their picture index under the first role; headers keep the key of the measurement
// shown under the second.
constexpr int kImageRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kColumnCount = 4;

// The image list: entry 1 an empty box (image index 0), entry 2 a ticked box (1).
QPixmap boxImage(int index)
{
    return guide::LoadResPicture(index == 1 ? QStringLiteral("CHK:CHECK") : QStringLiteral("CHK:UNCHECK"));
}

} // namespace

XTestResult::XTestResult() : m_widget(new guide::LayoutWidget)
{
    auto* control = static_cast<guide::LayoutWidget*>(m_widget.data());
    control->setObjectName(QStringLiteral("XTestResult"));
    // One data row; the row and column numbers taken by imageIndex, columnTag, setBoxCell,
    // storeVerdict and mouseDown start at 1.
    sgResult = new QTableWidget(1, kColumnCount, control);
    sgResult->setObjectName(QStringLiteral("sgResult"));
    control->onResize = [this] {
        if (m_widget)
            sgResult->setGeometry(0, 0, m_widget->width(), m_widget->height());
    };
    // Not wrapped in ignoreErrors: a translation error reaches the constructor's caller.
    textTranslator()->TranslateForm(kOwnerWord, control);

    QPalette palette = sgResult->palette();
    palette.setColor(QPalette::Base, olecolor::toQColor(olecolor::Window));
    palette.setColor(QPalette::Text, olecolor::toQColor(olecolor::WindowText));
    sgResult->setPalette(palette);
    sgResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgResult->setSelectionMode(QAbstractItemView::NoSelection);
    sgResult->verticalHeader()->hide();
    sgResult->setFrameShape(QFrame::Box);
    sgResult->setShowGrid(false);

    struct ColumnSpec {
        const char* key;
        const char* caption;
        int width;
    };
    // Widths are pixels; the last, captionless column fills what the others leave.
    const ColumnSpec columns[] = {{"DESP", "311::Description", 120}, {"PASS", "2051::Test Passed", 90},
        {"FAIL", "2052::Test Failed", 90}, {"EMPT", "", 257}};
    for (int i = 0; i < kColumnCount; ++i) {
        const QString caption = QLatin1String(columns[i].caption);
        auto* header = new QTableWidgetItem(caption.isEmpty() ? QString() : translate(caption));
        // The column key goes under Qt::UserRole, the role cells use for their picture, apart from
        // the measurement key in kTagRole.
        header->setData(Qt::UserRole, QLatin1String(columns[i].key));
        header->setTextAlignment(i == 1 || i == 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        sgResult->setHorizontalHeaderItem(i, header);
        sgResult->setColumnWidth(i, columns[i].width);
    }
    sgResult->horizontalHeader()->setStretchLastSection(true);

    sgResult->viewport()->installEventFilter(new PressFilter(
        [this](QMouseEvent* e) {
            // A press selects the cell under it, then reports the button as 1, 2 or 4 (0 for any
            // other) and the 1-based column, or 0 outside any cell.
            const QModelIndex index = sgResult->indexAt(e->position().toPoint());
            if (index.isValid())
                sgResult->setCurrentCell(index.row(), index.column());
            const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : e->button() == Qt::MiddleButton ? 4 : 0;
            mouseDown(button, index.isValid() ? index.column() + 1 : 0);
        },
        sgResult));
}

XTestResult::~XTestResult()
{
    delete m_widget.data();
}

void XTestResult::Clear()
{
    // The one data row stays, so that later cell writes show.
    ignoreErrors([&] { sgResult->clearContents(); });
}

int XTestResult::imageIndex(int row, int column) const
{
    // For example imageIndex(1, 2) reads the pass box; -1 when there is no cell or it holds no
    // picture.
    const QTableWidgetItem* item = sgResult->item(row - 1, column - 1);
    return item && item->data(kImageRole).isValid() ? item->data(kImageRole).toInt() : -1;
}

QString XTestResult::columnTag(int column) const
{
    const QTableWidgetItem* header = sgResult->horizontalHeaderItem(column - 1);
    return header ? header->data(kTagRole).toString() : QString();
}

void XTestResult::ShowTestResult(const Ptr<IResultData>& result)
{
    mirdResult = result;
    // A null result is kept, and the grid keeps what it showed.
    if (!result)
        return;
    // Updates are held while the row is rewritten; each step ignores its errors, so they are
    // turned back on below.
    sgResult->setUpdatesEnabled(false);
    Clear();
    std::int32_t count = 0;
    ignoreErrors([&] { count = result->MeasurementCount(); });
    // With three measurements the row ends showing the third, and the headers carry its key; with
    // none the row stays empty.
    for (std::int32_t i = 1; i <= count; ++i) {
        Ptr<IMeasurement> measurement;
        ignoreErrors([&] { measurement = result->Measurement(Variant(i)); });
        if (!measurement)
            continue;
        ignoreErrors([&] {
            const QString key = measurement->Key();
            sgResult->horizontalHeaderItem(1)->setData(kTagRole, key);
            sgResult->horizontalHeaderItem(2)->setData(kTagRole, key);
        });
        ignoreErrors([&] {
            auto* cell = new QTableWidgetItem(guide::cellText(measurement->Description()));
            cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            sgResult->setItem(0, 0, cell);
        });
        Variant verdict;
        ignoreErrors([&] { verdict = measurement->value(); });
        drawRow(verdict);
    }
    sgResult->setUpdatesEnabled(true);
}

// Column is 1-based; the index kept beside the picture is what imageIndex reads back.
void XTestResult::setBoxCell(int column, int image)
{
    auto* cell = new QTableWidgetItem;
    cell->setData(kImageRole, image);
    cell->setIcon(QIcon(boxImage(image)));
    cell->setTextAlignment(Qt::AlignCenter);
    sgResult->setItem(0, column - 1, cell);
}

void XTestResult::drawRow(const Variant& verdict)
{
    int passed = 0;
    int failed = 0;
    std::int32_t colour = olecolor::WindowText;
    // Empty or null: both boxes empty, description in window text colour. True ticks the pass box;
    // false ticks the fail box and turns the description red. A verdict that cannot be read as a
    // bool leaves both empty.
    if (!verdict.isEmpty() && !verdict.isNull()) {
        ignoreErrors([&] {
            const bool pass = verdict.toBool();
            passed = pass ? 1 : 0;
            failed = pass ? 0 : 1;
            colour = pass ? olecolor::WindowText : olecolor::Red;
        });
    }
    ignoreErrors([&] { setBoxCell(2, passed); });
    ignoreErrors([&] { setBoxCell(3, failed); });
    ignoreErrors([&] {
        QTableWidgetItem* description = sgResult->item(0, 0);
        // A description cell is made if none is there, so the colour has a cell to go on.
        if (!description) {
            description = new QTableWidgetItem;
            sgResult->setItem(0, 0, description);
        }
        description->setForeground(olecolor::toQColor(colour));
    });
}

void XTestResult::storeVerdict(int row, int column)
{
    // Row must be at least 1; column 2 stores a pass, column 3 a fail, any other nothing.
    if (row < 1 || (column != 2 && column != 3))
        return;
    const bool passed = column == 2;
    Ptr<CMeasurement> measurement;
    // The measurement is the one whose key the column header carries; without one that is a
    // CMeasurement nothing is stored.
    ignoreErrors([&] { measurement = query<CMeasurement>(mirdResult ? mirdResult->Measurement(Variant(columnTag(column))) : nullptr); });
    if (!measurement)
        return;
    // Value and status are both set, the status Passed or Failed to match.
    measurement->SetValue(Variant(passed));
    measurement->SetStatus(passed ? emsPassed : emsFailed);
    drawRow(Variant(passed));
}

void XTestResult::mouseDown(int button, int column)
{
    // Only left clicks on a box, and only while gfWaveRunning is set.
    if (button != 1 || (column != 2 && column != 3) || !gfWaveRunning)
        return;
    storeVerdict(1, column);
    if (m_events) {
        // The call goes through a copy, which stays valid if the handler replaces m_events.
        const ObjectEventHandler handler = m_events;
        handler(QStringLiteral("ItemClicked"), {});
    }
}

} // namespace kelto
