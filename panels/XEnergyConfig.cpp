/*
 * Builds the energy panel: a frame with the preset energy box and a test guide settings frame,
 * created in the order the design asks, with help text along the bottom. Initialize fills the
 * controls from the configuration with mfUpdating set, so the box's change signals do not write
 * back. Later edits go through energyEdited, which stores the value, refreshes the refusal note
 * and tells the host. SetLocked and hasConfig together decide whether the box is enabled.
 * layoutPanel stretches both frames to the panel's height and puts the refusal note under the
 * energy frame's lowest control.
 */
#include "panels/XEnergyConfig.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

#include "platform/Automation.h"
#include "platform/PluginError.h"

namespace kelto {

namespace {

// The least size the frames are laid out for; a smaller panel shows them clipped.
constexpr float kLeastWidth = 9660;
constexpr float kLeastHeight = 3435;
constexpr float kHelpHeight = 495;

} // namespace

XEnergyPanel::XEnergyPanel(const EnergyPanelDesign& design) : XPanelBase(QString::fromLatin1(design.name), design.width, design.height)
{
    // The order of creation is the keyboard's order.
    if (design.settingsFirst) {
        addSettingsFrame();
        addEnergyFrame();
    } else {
        addEnergyFrame();
        addSettingsFrame();
    }
    // The help text spans the full width along the bottom, kHelpHeight tall.
    addHelpText(QString::fromLatin1(design.helpText), QRectF(0, design.height - kHelpHeight, design.width, kHelpHeight));
}

void XEnergyPanel::addEnergyFrame()
{
    fraEnergy = addFrame(m_widget, QStringLiteral("fraEnergy"), QRectF(0, 0, 3135, 1935));
    addLabel(fraEnergy, QStringLiteral("lblPresetEnergy"), QStringLiteral("20091::Preset energy"), QRectF(240, 360, 2175, 285), TextStyle::Heading);
    txtEnergy = addTextBox(fraEnergy, QStringLiteral("txtEnergy"), QRectF(240, 720, 975, 285), QStringLiteral("100"));
    addLabel(fraEnergy, QStringLiteral("lblEnergy"), QStringLiteral("20200::J"), QRectF(1320, 750, 135, 255), TextStyle::Unit);

    // A key the box does not take is told where it was typed: "1.5" would otherwise
    // become 15 J without a word.
    lblRefused = new QLabel(fraEnergy);
    lblRefused->setObjectName(QStringLiteral("lblRefused"));
    lblRefused->setWordWrap(true);
    lblRefused->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblRefused->hide();
    acceptDigitsOnly(txtEnergy, [this] { showRefused(); });
    selectAllOnFocus(txtEnergy);
    onClick(txtEnergy, [this] { energyEdited(); });
    QObject::connect(txtEnergy, &QLineEdit::textChanged, context(), [this] { energyEdited(); });
}

void XEnergyPanel::addSettingsFrame()
{
    fraTestGuideSettings = addFrame(m_widget, QStringLiteral("fraTestGuideSettings"), QRectF(3240, 0, 2295, 1935));
    addLabel(fraTestGuideSettings, QStringLiteral("lblTestGudeSettings"), QStringLiteral("20090::Test guide settings:"),
        QRectF(120, 240, 2055, 285), TextStyle::Heading);
    addTestGuideSettings(fraTestGuideSettings, QRectF(120, 600, 1815, 615));
}

void XEnergyPanel::Initialize(const Variant& inData)
{
    if (!m_widget)
        return;
    // The rollback restores mfUpdating on every return, the early one included.
    QScopedValueRollback<bool> filling(mfUpdating, true);
    ignoreErrors([&] { takeConfig(inData); });
    // Refused keys remembered under an earlier configuration are dropped before the note is
    // redrawn.
    forgetRefusedKeys();
    showRefused();
    if (!hasConfig()) {
        // With no configuration the box stays disabled whether or not the panel is locked.
        txtEnergy->setEnabled(false);
        return;
    }
    // A panel that had no configuration before must become editable again, unless locked.
    txtEnergy->setEnabled(!mfLocked);
    ignoreErrors([&] { txtEnergy->setText(formatNumber(presetEnergy(), QStringLiteral("0"))); });
    ignoreErrors([&] { fillMore(); });
    ignoreErrors([&] { initTestGuideSettings(testGuideConfig()); });
}

void XEnergyPanel::energyEdited()
{
    if (mfUpdating)
        return;
    // With no configuration the typed value is not stored, yet the note is refreshed and the host
    // is still told.
    ignoreErrors([&] {
        if (hasConfig())
            setPresetEnergy(CSng(Val(txtEnergy->text())));
    });
    // The note goes on naming the energy the box now holds.
    showRefused();
    tellHost();
}

void XEnergyPanel::showRefused()
{
    const QString energy = valueOr([&] { return hasConfig() ? formatNumber(presetEnergy(), QStringLiteral("0")) : QString(); }, QString());
    // With no configuration the energy is empty, so the note is empty and hidden.
    const QString text = energy.isEmpty() ? QString()
                                          : refusalText(txtEnergy, QStringLiteral("the preset energy is a whole number of joules, typed as digits"),
                                                energy + QStringLiteral(" J"));
    lblRefused->setText(text);
    lblRefused->setVisible(!text.isEmpty());
}

void XEnergyPanel::SetLocked(bool locked)
{
    if (locked == mfLocked)
        return;
    mfLocked = locked;
    if (!m_widget)
        return;
    lockTestGuideSettings(locked);
    txtEnergy->setEnabled(!locked && hasConfig());
    ignoreErrors([&] { lockMore(locked); });
}

void XEnergyPanel::SetFocus()
{
    if (!m_widget)
        return;
    txtEnergy->setFocus();
    // At most the first five characters are selected; a shorter text is selected whole.
    txtEnergy->setSelection(0, std::min<int>(5, txtEnergy->text().size()));
}

float XEnergyPanel::energyFrameWidth(float panelWidth) const
{
    // The frame takes 34% of the width but never less than its own least width; at 9660 twips that
    // is 3284.4.
    return std::max(panelWidth * 0.34f, leastWidth(fraEnergy));
}

void XEnergyPanel::layoutPanel()
{
    const QSizeF inner = innerTwips();
    // Below the least size the frames keep their least size and the panel shows them clipped.
    const float width = std::max(static_cast<float>(inner.width()), kLeastWidth);
    const float height = std::max(static_cast<float>(inner.height()), kLeastHeight);
    const float frameHeight = fitHelpText(height) - 120;
    const float energyWidth = energyFrameWidth(width);
    place(fraEnergy, 0, 0, energyWidth, frameHeight);
    place(fraTestGuideSettings, energyWidth + 120, 0, twipsGeometry(fraTestGuideSettings).width(), frameHeight);
    // The note under the lowest control of the energy frame.
    float below = 0;
    // Only direct children count, and the note is skipped so its own place cannot push it further
    // down.
    for (const QWidget* control : fraEnergy->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control != lblRefused)
            below = std::max(below, static_cast<float>(twipsGeometry(control).bottom()));
    // The note starts 240 twips from the left and 120 below the lowest control; its height is
    // never negative when the frame is short.
    place(lblRefused, 240, below + 120, energyWidth - 360, std::max(0.0f, frameHeight - below - 240));
}

QSizeF XEnergyPanel::wholeTwips() const
{
    // The whole panel at its least size: the narrowest energy frame, the gap and the settings
    // frame's width.
    return {energyFrameWidth(kLeastWidth) + 120 + twipsGeometry(fraTestGuideSettings).width(), kLeastHeight};
}

} // namespace kelto
