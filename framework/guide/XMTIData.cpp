/*
 * Keeps one analyser identity (model, serial number, firmware) for each of three models and shows
 * the one selected in a list and two boxes. The constructor loads the identities and the index of
 * the model used last from the registry, falling back to the default models, and fills the list in
 * entry order, so a list index is the index of its entry. Typing writes straight into the entry
 * shown, choosing a model shows its entry, and each change ends in the callback set with
 * setOnChange. RegSave writes the three identities and the model shown back.
 */
#include "framework/guide/XMTIData.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "framework/HostServices.h"
#include "framework/MMiscUtils.h"
#include "platform/ComponentRuntime.h"
#include "platform/Deref.h"
#include "platform/interfaces/GuideControls.h"

namespace kelto {

namespace {

// Model names are appended to this path to give each model's sub-key.
const QString kKey = QStringLiteral("Software\\Quilo\\Kelto\\TarvoX\\MtiData\\");
const QString kSource = QStringLiteral("KeltoTarvoXTest.XMTIData");
// Also the order models are sorted into after loading, and the identities used when the registry
// cannot be read.
const char* const kDefaultModels[] = {"Tarvo", "TarvoM", "TarvoH"};

Ptr<IRegistryKey> newKey()
{
    // Raises CannotCreateObject when the host's registry object cannot be made, so each caller
    // runs it inside a try or ignoreErrors.
    auto key = ComponentRuntime::instance().createAs<IRegistryKey>(QLatin1String(hostclass::RegistryKey));
    if (!key)
        raiseError(vberr::CannotCreateObject, kSource);
    return key;
}

// Position of a model in the default list; the others after them.
int modelRank(const QString& model)
{
    // For example "TarvoM" ranks 1 and an unknown "Other" ranks 3.
    for (int i = 0; i < 3; ++i)
        if (model == QLatin1String(kDefaultModels[i]))
            return i;
    return 3;
}

} // namespace

XMTIData::XMTIData(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("xmdMtiData"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, olecolor::toQColor(kBackColor));
    setPalette(palette);

    auto* layout = new QGridLayout(this);
    // Captions are "number::text" keys, handed to TranslateForm below with the rest of the form.
    auto* title = new QLabel(QStringLiteral("462::MTI data"));
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont(QStringLiteral("Arial Black"));
    titleFont.setPointSizeF(14.25);
    title->setFont(titleFont);
    layout->addWidget(title, 0, 0, 1, 2);
    cboMtiType = new QComboBox;
    cboMtiType->setObjectName(QStringLiteral("cboMtiType"));
    txtSerial = new QLineEdit;
    txtSerial->setObjectName(QStringLiteral("txtSerial"));
    txtFirmware = new QLineEdit;
    txtFirmware->setObjectName(QStringLiteral("txtFirmware"));
    layout->addWidget(new QLabel(QStringLiteral("20220::MTI Type:")), 1, 0);
    layout->addWidget(cboMtiType, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("20221::Serial number:")), 2, 0);
    layout->addWidget(txtSerial, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("20222::Firmware version:")), 3, 0);
    layout->addWidget(txtFirmware, 3, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(4, 1);

    ignoreErrors([&] { textTranslator()->TranslateForm(kOwnerWord, this); });
    // Each slot gets an entry before loading, so none is null whatever RegLoad does.
    for (auto& entry : m_entries)
        entry = std::make_shared<CMtiData2>();
    RegLoad();
    // The index read as used last, to which ShowLastUsed returns.
    m_lastUsed = m_selected;
    fillModelList();
    ShowModel();

    // The list shows its new model before it says the operator chose it: the entry
    // shown changes only here.
    QObject::connect(cboMtiType, &QComboBox::activated, this, [this](int index) {
        // Reached only by the operator's choice: activated is not raised by setCurrentIndex in
        // ShowModel, so showing a model does not loop back here.
        m_selected = index;
        ShowModel();
        changed();
    });
    // textChanged comes from setText and clear as well, so ShowModel writes the same values back
    // into the entry it shows.
    QObject::connect(txtFirmware, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (const auto entry = GetMtiData())
            entry->SetFirmware(text);
        changed();
    });
    QObject::connect(txtSerial, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (const auto entry = GetMtiData())
            entry->SetSerial(text);
        changed();
    });
    txtSerial->installEventFilter(this);
    txtFirmware->installEventFilter(this);
}

bool XMTIData::eventFilter(QObject* watched, QEvent* event)
{
    // Focusing either box selects its text so typing replaces it; the event is passed on, not
    // consumed.
    if (event->type() == QEvent::FocusIn && (watched == txtSerial || watched == txtFirmware))
        ignoreErrors([&] { MMiscUtils::SelectAllText(static_cast<QLineEdit*>(watched)); });
    return QWidget::eventFilter(watched, event);
}

Ptr<CMtiData2> XMTIData::GetMtiData() const
{
    // -1 after ShowNoRecord, or any other index outside the three entries, means none is shown.
    if (m_selected < 0 || m_selected > 2)
        return nullptr;
    return m_entries[static_cast<std::size_t>(m_selected)];
}

void XMTIData::SetMtiData(const Ptr<CMtiData2>& mti)
{
    if (!mti)
        return;
    // The entry of the same model becomes the one shown; with no match the one shown stays and is
    // overwritten and renamed, so with TarvoM shown an identity of model Other replaces TarvoM's.
    // With no model shown and no match nothing changes.
    for (int i = 0; i < 3; ++i) {
        if (m_entries[static_cast<std::size_t>(i)]->MtiType() == mti->MtiType()) {
            m_selected = i;
            break;
        }
    }
    const auto entry = GetMtiData();
    if (!entry)
        return;
    // The values are copied into the entry; the identity passed in is not kept.
    entry->SetMtiType(mti->MtiType());
    entry->SetSerial(mti->Serial());
    entry->SetFirmware(mti->Firmware());
    // The list item at that position takes the model's name, keeping list and entries in step.
    ignoreErrors([&] { cboMtiType->setItemText(m_selected, entry->MtiType()); });
    ShowModel();
    changed();
}

void XMTIData::ShowNoRecord()
{
    // Set before the boxes are cleared, so their textChanged finds no entry and every entry keeps
    // its values.
    m_selected = -1;
    ignoreErrors([&] { cboMtiType->setCurrentIndex(-1); });
    ignoreErrors([&] { txtFirmware->clear(); });
    ignoreErrors([&] { txtSerial->clear(); });
    changed();
}

void XMTIData::ShowLastUsed()
{
    // Does nothing while a model is shown.
    if (GetMtiData())
        return;
    m_selected = m_lastUsed;
    ShowModel();
    changed();
}

void XMTIData::changed()
{
    // Errors of the callback are ignored.
    if (m_changed)
        ignoreErrors(m_changed);
}

void XMTIData::setDefaultModels()
{
    for (int i = 0; i < 3; ++i) {
        auto entry = std::make_shared<CMtiData2>();
        entry->SetMtiType(QLatin1String(kDefaultModels[i]));
        m_entries[static_cast<std::size_t>(i)] = entry;
    }
}

// Any failure while reading, including fewer than three model sub-keys, replaces all three entries
// with the defaults; the entries change only once all three are read.
void XMTIData::RegLoad()
{
    try {
        const auto key = newKey();
        key->OpenKey(hkey::LocalMachine, kKey);
        // An unreadable MRU keeps the index set before.
        ignoreErrors([&] { m_selected = key->GetValue(QStringLiteral("MRU")).toLong(); });
        QStringList models = key->SubKeys();
        if (models.isEmpty())
            raiseError(vberr::SubscriptOutOfRange, QStringLiteral("KeltoTarvoXTest.XMTIData")); // the default list
        if (models.size() < 3)
            raiseError(vberr::SubscriptOutOfRange, QStringLiteral("KeltoTarvoXTest.XMTIData"));
        // "MRU" is a position in the list as saved, which is the default model order;
        // the registry lists its sub-keys in an order of its own.
        std::stable_sort(models.begin(), models.end(), [](const QString& a, const QString& b) { return modelRank(a) < modelRank(b); });
        // Only the first three after sorting are read: sub-keys Other, TarvoH, Tarvo, TarvoM give
        // Tarvo, TarvoM, TarvoH.
        std::array<Ptr<CMtiData2>, 3> read;
        for (int i = 0; i < 3; ++i) {
            const auto modelKey = newKey();
            modelKey->OpenKey(hkey::LocalMachine, kKey + models[i]);
            auto entry = std::make_shared<CMtiData2>();
            entry->SetMtiType(models[i]);
            // Stored values are trimmed of surrounding spaces.
            entry->SetSerial(modelKey->GetValue(QStringLiteral("Serial")).toString().trimmed());
            entry->SetFirmware(modelKey->GetValue(QStringLiteral("Firmware")).toString().trimmed());
            read[static_cast<std::size_t>(i)] = entry;
        }
        m_entries = read;
    } catch (...) {
        setDefaultModels();
    }
    // A damaged "MRU" would leave no identity to record for the run.
    if (m_selected < 0 || m_selected > 2)
        m_selected = 0;
}

void XMTIData::fillModelList()
{
    // Items go in entry order, so m_selected indexes both list and entries.
    cboMtiType->clear();
    for (const auto& entry : m_entries)
        cboMtiType->addItem(entry->MtiType());
}

void XMTIData::ShowModel()
{
    const auto entry = GetMtiData();
    // Nothing shown changes when no model is shown.
    if (!entry)
        return;
    // Copies first: filling a box writes it back into the entry shown.
    const QString firmware = entry->Firmware();
    const QString serial = entry->Serial();
    ignoreErrors([&] { cboMtiType->setCurrentIndex(m_selected); });
    ignoreErrors([&] { txtFirmware->setText(firmware); });
    ignoreErrors([&] { txtSerial->setText(serial); });
}

void XMTIData::RegSave()
{
    // Each step ignores its own errors, so one failing key does not stop the others.
    Ptr<IRegistryKey> key;
    ignoreErrors([&] { key = newKey(); });
    ignoreErrors([&] { deref(key, kSource).CreateKey(hkey::LocalMachine, kKey); });
    ignoreErrors([&] { deref(key, kSource).OpenKey(hkey::LocalMachine, kKey); });
    // MRU is written only while a model is shown, so the -1 of no record is never saved.
    if (GetMtiData())
        ignoreErrors([&] { deref(key, kSource).SetValue(QStringLiteral("MRU"), Variant(m_selected)); });
    for (const auto& entry : m_entries) {
        Ptr<IRegistryKey> modelKey;
        ignoreErrors([&] { modelKey = newKey(); });
        // Each identity goes under the sub-key named by its model, created and then opened for
        // writing.
        ignoreErrors([&] { deref(modelKey, kSource).CreateKey(hkey::LocalMachine, kKey + entry->MtiType()); });
        ignoreErrors([&] { deref(modelKey, kSource).OpenKey(hkey::LocalMachine, kKey + entry->MtiType()); });
        ignoreErrors([&] { deref(modelKey, kSource).SetValue(QStringLiteral("Firmware"), Variant(entry->Firmware())); });
        ignoreErrors([&] { deref(modelKey, kSource).SetValue(QStringLiteral("Serial"), Variant(entry->Serial())); });
    }
}

} // namespace kelto
