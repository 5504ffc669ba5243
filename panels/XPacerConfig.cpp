/*
 * Builds and runs the pacer panel: a frame holding the load list and the rate and amplitude boxes,
 * a test-guide settings frame, an empty frame and a help strip, created in the keyboard's order
 * chosen by the design. Initialize fills the controls from the configuration while mfUpdating is
 * set, so the edit handlers return early instead of writing back. After that, each pick or edit
 * writes to the configuration, refreshes the note of refused keys and tells the host of a change.
 * layoutPanel stretches the frames over the fixed layout size, and wholeTwips reports the least
 * size at which the panel shows whole.
 */
#include "panels/XPacerConfig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <algorithm>

#include "platform/Automation.h"
#include "platform/PluginError.h"

namespace kelto {

namespace {

// The frames are always laid out for this size, whatever the panel's own.
constexpr float kLayoutWidth = 10785;
// wholeTwips reports this height whatever the design height is.
constexpr float kLayoutHeight = 3375;
constexpr float kHelpHeight = 735;

} // namespace

const QStringList& XPacerPanel::loads()
{
    // Built once on first call; entry 0, "50", is what FillLoadList shows before any configuration
    // is given.
    static const QStringList list{QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("300"), QStringLiteral("500"),
        QStringLiteral("600"), QStringLiteral("1000"), QStringLiteral("1500")};
    return list;
}

XPacerPanel::XPacerPanel(const PacerPanelDesign& design) : XPanelBase(QString::fromLatin1(design.name), design.width, design.height)
{
    // The order of creation is the keyboard's order.
    if (design.settingsFirst) {
        addSettingsFrame();
        addPacerFrame(design);
        // Created before the others only when the settings come first, so the empty frame still
        // sits last in the keyboard's order.
        fraEmpty = addFrame(m_widget, QStringLiteral("fraEmpty"), QRectF(8640, 0, 2055, 2535));
    } else {
        fraEmpty = addFrame(m_widget, QStringLiteral("fraEmpty"), QRectF(8640, 0, 2055, 2535));
        addPacerFrame(design);
        addSettingsFrame();
    }
    // The strip sits at the bottom of the design height: for the refractory panel its top is 3360
    // - 735 = 2625.
    addHelpText(QStringLiteral("20154::Select Pacer Load Adapter (PLA). Set Pacer Rate and Pacer Amplitude to be configured at the pacemaker."),
        QRectF(0, design.height - kHelpHeight, design.width, kHelpHeight));
    // Must follow addPacerFrame, which creates cboLoad.
    FillLoadList();
}

void XPacerPanel::addPacerFrame(const PacerPanelDesign& design)
{
    fraPacer = addFrame(m_widget, QStringLiteral("fraPacer"), QRectF(0, 0, 6045, 2535));
    addLabel(fraPacer, QStringLiteral("lblLoad"), QStringLiteral("20098::Pacer Load(PLA)"), QRectF(240, 360, 2250, 240), TextStyle::Heading);
    addLabel(fraPacer, QStringLiteral("lblOhm"), QStringLiteral("20210::Ohms"), QRectF(1470, 745, 1170, 240), TextStyle::Unit);
    addLabel(fraPacer, QStringLiteral("lblPresetPacerRate"), QStringLiteral("20099::PresetPacerRate"), QRectF(3360, 360, 2235, 240),
        TextStyle::Heading);
    addLabel(fraPacer, QStringLiteral("lblPPM"), QStringLiteral("20205::PPM"), QRectF(4220, 720, 1080, 240), TextStyle::Unit);
    addLabel(fraPacer, QStringLiteral("lblPresetPacerAmplitude"), QStringLiteral("20100::Preset Pacer Amplitude"),
        QRectF(3360, 1440, design.amplitudeLabelWidth, 240), TextStyle::Heading);
    addLabel(fraPacer, QStringLiteral("lblmA"), QStringLiteral("20204::mA"), QRectF(4220, 1815, 945, 240), TextStyle::Unit);

    auto addLoadList = [&] {
        cboLoad = new QComboBox(fraPacer);
        cboLoad->setObjectName(QStringLiteral("cboLoad"));
        place(cboLoad, 240, 720, 1215, 315);
    };
    auto addRate = [&] {
        txtPresetPacerRate = addTextBox(fraPacer, QStringLiteral("txtPresetPacerRate"), QRectF(3360, 720, 800, 315), QString::fromLatin1(design.rateText));
    };
    auto addAmplitude = [&] {
        txtPresetPacerAmplitude = addTextBox(fraPacer, QStringLiteral("txtPresetPacerAmplitude"), QRectF(3360, 1800, 800, 315),
            QString::fromLatin1(design.amplitudeText));
    };
    // The settingsFirst order is amplitude, rate, load, which reverses load, rate, amplitude, the
    // design's other keyboard order.
    if (design.settingsFirst) {
        addAmplitude();
        addRate();
        addLoadList();
    } else {
        addLoadList();
        addRate();
        addAmplitude();
    }

    // A key a control does not take is told under the load list: "7.5" would otherwise
    // become 75 ppm, and "52.5" 525 mA, without a word.
    lblRefused = new QLabel(fraPacer);
    lblRefused->setObjectName(QStringLiteral("lblRefused"));
    lblRefused->setWordWrap(true);
    lblRefused->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblRefused->hide();
    // A refused key in any of the three controls calls showRefused, so the note follows the latest
    // refusal.
    for (QWidget* control : {static_cast<QWidget*>(cboLoad), static_cast<QWidget*>(txtPresetPacerRate), static_cast<QWidget*>(txtPresetPacerAmplitude)})
        acceptDigitsOnly(control, [this] { showRefused(); });
    selectAllOnFocus(txtPresetPacerRate);
    selectAllOnFocus(txtPresetPacerAmplitude);
    // A click rewrites the configuration and tells the host even when the text did not change.
    onClick(txtPresetPacerRate, [this] { rateEdited(); });
    onClick(txtPresetPacerAmplitude, [this] { amplitudeEdited(); });
    // activated: every pick by the operator, also of the entry already shown.
    QObject::connect(cboLoad, &QComboBox::activated, context(), [this] { loadSelected(); });
    QObject::connect(txtPresetPacerRate, &QLineEdit::textChanged, context(), [this] { rateEdited(); });
    QObject::connect(txtPresetPacerAmplitude, &QLineEdit::textChanged, context(), [this] { amplitudeEdited(); });
}

void XPacerPanel::addSettingsFrame()
{
    fraTestGuideSettings = addFrame(m_widget, QStringLiteral("fraTestGuideSettings"), QRectF(6120, 0, 2415, 2535));
    addLabel(fraTestGuideSettings, QStringLiteral("lblTestGuideSettings"), QStringLiteral("20090::Test guide settings:"),
        QRectF(120, 240, 1935, 285), TextStyle::Heading);
    addTestGuideSettings(fraTestGuideSettings, QRectF(120, 600, 1935, 735));
}

void XPacerPanel::FillLoadList()
{
    // The rollback puts back whatever mfUpdating held before, so a fill nested inside Initialize
    // leaves it set.
    QScopedValueRollback<bool> filling(mfUpdating, true);
    cboLoad->addItems(loads());
    cboLoad->setCurrentIndex(0);
}

void XPacerPanel::Initialize(const Variant& inData)
{
    if (!m_widget)
        return;
    QScopedValueRollback<bool> filling(mfUpdating, true);
    // A configuration that fails to be taken is ignored; config() may then return null, and the
    // steps below stop early.
    ignoreErrors([&] { takeConfig(inData); });
    // Keys refused under an earlier configuration are cleared, and showRefused then hides the
    // note.
    forgetRefusedKeys();
    showRefused();
    CConfigPacer* const pacer = config();
    if (!pacer)
        return;
    const int index = pacer->LoadIndex();
    // Out-of-range positions are skipped: with 7 loads, an index of 7 keeps the current pick,
    // while -1 clears it.
    if (index >= -1 && index < cboLoad->count())
        cboLoad->setCurrentIndex(index);
    // A stored load that names an entry wins over the stored position.
    const int named = cboLoad->findText(pacer->PacerLoad());
    if (named >= 0)
        cboLoad->setCurrentIndex(named);
    // setText fires textChanged, but mfUpdating keeps the edit handlers from writing these values
    // back.
    txtPresetPacerAmplitude->setText(singleToString(pacer->PacerAmplitude()));
    txtPresetPacerRate->setText(singleToString(pacer->PacerRate()));
    initTestGuideSettings(pacer->TestGuideConfig());
}

void XPacerPanel::loadSelected()
{
    if (mfUpdating)
        return;
    if (CConfigPacer* const pacer = config()) {
        // With nothing picked, currentIndex is -1, and that value is stored as it is.
        pacer->SetLoadIndex(static_cast<std::int16_t>(cboLoad->currentIndex()));
        pacer->SetPacerLoad(cboLoad->currentText());
    }
    showRefused();
    tellHost();
}

void XPacerPanel::rateEdited()
{
    if (mfUpdating)
        return;
    ignoreErrors([&] {
        if (CConfigPacer* const pacer = config())
            pacer->SetPacerRate(CSng(Val(txtPresetPacerRate->text())));
    });
    showRefused();
    tellHost();
}

void XPacerPanel::amplitudeEdited()
{
    if (mfUpdating)
        return;
    // Only a box holding one number is written: an empty box keeps the stored amplitude.
    ignoreErrors([&] {
        double amplitude = 0;
        CConfigPacer* const pacer = config();
        if (pacer && parseNumber(txtPresetPacerAmplitude->text(), &amplitude))
            pacer->SetPacerAmplitude(CSng(amplitude));
    });
    showRefused();
    tellHost();
}

void XPacerPanel::showRefused()
{
    // Each control's own note, in the keyboard's order, with what the test now uses.
    QStringList notes;
    // Without a configuration, or on an error, notes stay empty and the label is hidden.
    ignoreErrors([&] {
        const CConfigPacer* const pacer = config();
        if (!pacer)
            return;
        const QString load = refusalText(cboLoad, QStringLiteral("the pacer load is picked from the list, or typed by its digits"),
            cboLoad->currentText() + QStringLiteral(" Ohms"));
        const QString rate = refusalText(txtPresetPacerRate, QStringLiteral("the preset pacer rate is a whole number of pulses per minute, typed as digits"),
            singleToString(pacer->PacerRate()) + QStringLiteral(" ppm"));
        const QString amplitude = refusalText(txtPresetPacerAmplitude,
            QStringLiteral("the preset pacer amplitude is a whole number of milliamperes, typed as digits"),
            singleToString(pacer->PacerAmplitude()) + QStringLiteral(" mA"));
        // Empty notes, those of controls with no refused key, are skipped.
        for (const QString& note : {load, rate, amplitude})
            if (!note.isEmpty())
                notes << note;
    });
    lblRefused->setText(notes.join(QLatin1Char('\n')));
    lblRefused->setVisible(!notes.isEmpty());
}

void XPacerPanel::SetLocked(bool locked)
{
    // The flag is stored even before the widget exists, and a repeated call with the same value
    // does nothing.
    if (locked == mfLocked)
        return;
    mfLocked = locked;
    if (!m_widget)
        return;
    cboLoad->setEnabled(!locked);
    lockTestGuideSettings(locked);
    txtPresetPacerAmplitude->setEnabled(!locked);
    txtPresetPacerRate->setEnabled(!locked);
}

float XPacerPanel::pacerFrameWidth() const
{
    // The frame is at least 0.55 × 10785 ≈ 5932 twips, or wider when fitted captions need more.
    return std::max(kLayoutWidth * 0.55f, leastWidth(fraPacer));
}

void XPacerPanel::layoutPanel()
{
    // The frames end 120 twips above the help strip's top; without a strip that is 3375 - 120 =
    // 3255.
    const float frameHeight = fitHelpText(kLayoutHeight) - 120;
    place(fraPacer, 0, 0, pacerFrameWidth(), frameHeight);
    // The settings frame keeps its own width and sits 120 twips right of the pacer frame.
    place(fraTestGuideSettings, pacerFrameWidth() + 120, 0, twipsGeometry(fraTestGuideSettings).width(), frameHeight);
    // The note fills the room under the load list, left of the rate and amplitude.
    const QRectF list = twipsGeometry(cboLoad);
    const float noteTop = static_cast<float>(list.bottom()) + 120;
    // The note ends 120 twips short of whichever box, rate or amplitude, starts further left.
    const float noteRight = static_cast<float>(std::min(twipsGeometry(txtPresetPacerRate).left(), twipsGeometry(txtPresetPacerAmplitude).left())) - 120;
    // Both sizes are clamped at zero, so a crowded frame gives the note no room instead of a
    // negative size.
    place(lblRefused, static_cast<float>(list.left()), noteTop, std::max(0.0f, noteRight - static_cast<float>(list.left())),
        std::max(0.0f, frameHeight - noteTop - 120));
    const QRectF settings = twipsGeometry(fraTestGuideSettings);
    const float emptyLeft = static_cast<float>(settings.x() + settings.width()) + 120;
    // The empty frame takes the rest of the panel's actual inner width, not the layout width.
    const float emptyWidth = static_cast<float>(innerTwips().width()) - emptyLeft;
    // No room left of the panel's right edge: the empty frame stays where it was.
    if (emptyWidth >= 0)
        place(fraEmpty, emptyLeft, 0, emptyWidth, frameHeight);
}

QSizeF XPacerPanel::wholeTwips() const
{
    // The empty frame is not counted: only the pacer frame, the gap and the settings frame must
    // show whole.
    return {pacerFrameWidth() + 120 + twipsGeometry(fraTestGuideSettings).width(), kLayoutHeight};
}

} // namespace kelto
