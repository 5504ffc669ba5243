/*
 * Keeps limits, standards and an ordered collection of standards that judge measured values, reads
 * them from XML elements, writes them back and prints them as a report table. A Limit holds a key,
 * a unit and, for each side (high and low), an optional value and a formula; its bound is the
 * formula computed with the preset as X and the value as Y. A Standard holds its names, flags and
 * a list of limits, and judges a value against every limit of a key. StandardCollection keeps its
 * standards in order, and m_first maps each (alpha, complete) pair to the first index that holds
 * it; Find, Save's duplicate check and PrintReport's selection all read that map, so additions go
 * through append to keep the two in step. Load refuses duplicate names, unknown formulas and
 * unreadable values, and Save refuses duplicates, so what is written opens again.
 */
#include "Standards.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "host/XmlDocument.h"

#include "platform/Automation.h"
#include "platform/EscapedText.h"
#include "platform/PluginError.h"
#include "platform/interfaces/HostServices.h"
#include "platform/interfaces/Report.h"
#include "platform/interfaces/TestData.h"

namespace kelto::host {

namespace {

const QString kLimitSource = QStringLiteral("Kelto.Limit");
const QString kCollectionSource = QStringLiteral("Kelto.StandardCollection");
const QString kStandardSource = QStringLiteral("Kelto.Standard");
// Indexed by side: checkedIndex's message calls 0 high and 1 low. The same table gives the High
// and Low element names that are read and written, and the side names in messages.
const char* const kIndexNames[2] = {"High", "Low"};

// Only trims the ends, so "y" or " Y " counts as plain and the value itself is the bound.
bool isPlainFormula(const QString& formula)
{
    const QString f = formula.trimmed();
    return f.isEmpty() || f.compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0;
}

// Drops every whitespace character and upper-cases the rest, so "x + (x*y %)" becomes "X+(X*Y%)";
// every formula comparison below is made on this form.
QString normalisedFormula(const QString& formula)
{
    QString f;
    for (const QChar c : formula)
        if (!c.isSpace())
            f += c.toUpper();
    return f;
}

const QString kKnownFormulas = QStringLiteral("\"Y\", \"X+Y\" or \"X+(X*Y%)\"");

// Raises InvalidProcedureCall before anything is stored, so Initialize and SetFormula leave the
// limit as it was when a formula is refused.
void checkFormula(const QString& formula, const QString& key)
{
    if (!isKnownLimitFormula(formula))
        raiseError(vberr::InvalidProcedureCall, kLimitSource,
            QStringLiteral("The formula %1 of the limit %2 is none that a limit computes (%3).").arg(quotedValue(formula), key, kKnownFormulas));
}

// The preset as a number: anything that is not one (Empty, Null, text) counts as 0.
double presetNumber(const Variant& preset)
{
    if (preset.isNumeric())
        return valueOr([&] { return preset.toDouble(); }, 0.0);
    if (preset.isString()) {
        double v = 0;
        // Text counts only if parseNumber reads it; "abc" gives 0.
        return parseNumber(preset.toString(), &v) ? v : 0.0;
    }
    return 0.0;
}

// Gives an empty cell for a missing limit or a side with no value. A plain formula prints the
// value. A relative limit with a numeric preset prints the computed bound: X+Y with preset 100 and
// value 5 prints 105. Otherwise the formula text is shown with the value in place of Y.
QString limitCellText(const Ptr<ILimit>& limit, int index, const Variant& preset, const QString& format)
{
    if (!limit || !limit->HasValue(index))
        return {};
    auto number = [&](float v) { return formatLimit(v, format); };
    const float y = limit->Value(index);
    const QString formula = limit->Formula(index);
    if (isPlainFormula(formula))
        return number(y);
    if (auto relative = query<IRelativeLimit>(limit); relative && preset.isNumeric())
        return number(relative->CalculateValue(static_cast<float>(presetNumber(preset)), index));
    // Without a preset the formula itself is the most useful text: "X+(X*15.0%)".
    QString text = formula;
    return text.replace(QLatin1Char('Y'), number(y));
}

// Where a fault stands, for the message: " (FILE, line N)" when known.
QString at(const Ptr<IXmlElement>& element)
{
    const QString where = xmlLocation(element);
    return where.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(where);
}

// Raises ObjectNotSet rather than returning null, so callers use the element at once.
Ptr<IXmlElement> made(IXmlDocument& doc, const QString& name)
{
    auto element = doc.CreateElement(name);
    if (!element)
        raiseError(vberr::ObjectNotSet, kCollectionSource, QStringLiteral("The document could not make the element \"%1\" of the standards.").arg(name));
    return element;
}

// Keeps every limit of the key, in the standard's order; the key comparison is exact and
// case-sensitive.
QList<Ptr<ILimit>> limitsOfKey(const Ptr<IStandard>& standard, const QString& key)
{
    QList<Ptr<ILimit>> out;
    for (const auto& limit : standard->Limits())
        if (limit->Key() == key)
            out.append(limit);
    return out;
}

// A number read as a limit value: none beyond the Single range.
std::optional<float> asLimitValue(bool isNumber, double v)
{
    float single = 0;
    // The value is taken only when the conversion to Single inside valueOr returns true. Text that
    // is no number gives no value, and so does a parsed number that the conversion refuses.
    if (isNumber && valueOr([&] { single = CSng(v); return true; }, false))
        return single;
    return std::nullopt;
}

} // namespace

// ---- limit ------------------------------------------------------------------

int Limit::checkedIndex(int index)
{
    // Returns the index unchanged so it can be used as a subscript in the same expression; any
    // index other than elvHigh or elvLow raises SubscriptOutOfRange.
    if (index != elvHigh && index != elvLow)
        raiseError(vberr::SubscriptOutOfRange, kLimitSource, QStringLiteral("Limit index %1 is neither 0 (high) nor 1 (low).").arg(index));
    return index;
}

void Limit::Initialize(const QString& key, const QString& unit, const QString& highFormula, const QString& lowFormula)
{
    // Both formulas are checked before any member changes. The values are then cleared, so a
    // reinitialised limit judges no side until SetValue is called.
    checkFormula(highFormula, key);
    checkFormula(lowFormula, key);
    m_key = key;
    m_unit = unit;
    m_values = {};
    m_formulas = {highFormula, lowFormula};
}

bool Limit::HasValue(int index)
{
    return m_values[checkedIndex(index)].has_value();
}

float Limit::Value(int index)
{
    const auto& v = m_values[checkedIndex(index)];
    if (!v)
        raiseError(kLimitHasNoValue, kLimitSource, QStringLiteral("The limit %1 has no %2 value.").arg(m_key, QLatin1String(kIndexNames[index])));
    return *v;
}

void Limit::SetValue(int index, float value)
{
    m_values[checkedIndex(index)] = value;
}

void Limit::ClearValue(int index)
{
    m_values[checkedIndex(index)].reset();
}

QString Limit::Formula(int index)
{
    return formula(checkedIndex(index));
}

QString Limit::formula(int index) const
{
    // A side without a formula of its own takes the other side's: the built-in limits
    // put theirs on the high side only, and a -15 % low limit must not become -15 J.
    // A side's own formula, "Y" included, always stands: a file may give the sides
    // different ones.
    const QString& own = m_formulas[checkedIndex(index)];
    // m_formulas[1 - index] relies on the sides being 0 and 1. Example: high "X+(X*Y%)" with low
    // "" gives the low side the high formula. If both are empty the result is empty, which
    // evaluateLimitFormula computes as Y.
    return own.trimmed().isEmpty() ? m_formulas[1 - index] : own;
}

void Limit::SetFormula(int index, const QString& formula)
{
    // The index is checked first and the formula second; the text is stored as given and is not
    // normalised.
    checkedIndex(index);
    checkFormula(formula, m_key);
    m_formulas[index] = formula;
}

// Example: formula X+(X*Y%), preset 200, value 10: 200 + 200*10/100 = 220, returned as a float.
float Limit::limitFor(int index, double preset) const
{
    const auto& v = m_values[checkedIndex(index)];
    if (!v)
        raiseError(kLimitHasNoValue, kLimitSource, QStringLiteral("The limit %1 has no %2 value.").arg(m_key, QLatin1String(kIndexNames[index])));
    // Judged in single precision, as the readings are.
    return static_cast<float>(evaluateLimitFormula(formula(index), preset, *v));
}

void Limit::copyInto(Limit& other) const
{
    other.m_key = m_key;
    other.m_unit = m_unit;
    // Both sides' values and both own formulas go across, empty formulas included, so the copy
    // falls back between sides exactly as this limit does.
    other.m_values = m_values;
    other.m_formulas = m_formulas;
}

Ptr<Limit> Limit::copy() const
{
    auto c = std::make_shared<Limit>();
    copyInto(*c);
    return c;
}

float Limit::CalculateValue(float preset, int index)
{
    return limitFor(index, preset);
}

// An empty formula becomes "Y", so blank, "y" and " Y " all compare equal once canonical.
QString canonicalLimitFormula(const QString& formula)
{
    const QString f = normalisedFormula(formula);
    return f.isEmpty() ? QStringLiteral("Y") : f;
}

// An empty formula is accepted because formula() replaces it with the other side's formula, or
// evaluateLimitFormula computes it as the bare value.
bool isKnownLimitFormula(const QString& formula)
{
    const QString f = normalisedFormula(formula);
    return f.isEmpty() || f == QLatin1String("Y") || f == QLatin1String("X+Y") || f == QLatin1String("X+(X*Y%)");
}

// limitValue and typedLimitValue differ only in the parser; both give no value for a number beyond
// the Single range.
std::optional<float> limitValue(const QString& text)
{
    double v = 0;
    const bool isNumber = parseNumber(text, &v);
    return asLimitValue(isNumber, v);
}

std::optional<float> typedLimitValue(const QString& text)
{
    double v = 0;
    const bool isNumber = parseTypedNumber(text, &v);
    return asLimitValue(isNumber, v);
}

QString refusedLimitValue(int index, const QString& text, const QString& key, const QString& alphaName, const QString& where)
{
    // Any index other than elvLow is reported as the High side.
    return QStringLiteral("The %1 value %2 of the limit %3 of the standard \"%4\"%5 is not a number of at most 3.4E+38 in size with \".\" as "
                          "the decimal separator.")
        .arg(QLatin1String(kIndexNames[index == elvLow ? 1 : 0]), quotedValue(text), key, alphaName, where);
}

// Y in the third form is a percentage of X. Example: x 50, y -10 gives 50 + 50*(-10)/100 = 45. Any
// other formula raises, so this function returns only for the four forms isKnownLimitFormula
// accepts.
double evaluateLimitFormula(const QString& formula, double x, double y)
{
    const QString f = normalisedFormula(formula);
    if (f == QLatin1String("X+Y"))
        return x + y;
    if (f == QLatin1String("X+(X*Y%)"))
        return x + x * y / 100.0;
    if (f.isEmpty() || f == QLatin1String("Y"))
        return y;
    raiseError(vberr::InvalidProcedureCall, kLimitSource,
        QStringLiteral("The limit formula %1 is none that a limit computes (%2).").arg(quotedValue(formula), kKnownFormulas));
}

// A limit of this class is copied field by field. Any other ILimit is rebuilt through the
// interface: Formula(0) and Formula(1) already apply the fallback between sides, so the copy
// stores each side's formula explicitly. Initialize raises if one of them is unknown.
Ptr<ILimit> copyLimit(const Ptr<ILimit>& limit)
{
    if (!limit)
        return nullptr;
    if (auto own = std::dynamic_pointer_cast<Limit>(limit))
        return own->copy();
    auto c = std::make_shared<Limit>();
    c->Initialize(limit->Key(), limit->Unit(), limit->Formula(0), limit->Formula(1));
    // Only sides that hold a value are set; Initialize has cleared the others.
    for (int i : {elvHigh, elvLow})
        if (limit->HasValue(i))
            c->SetValue(i, limit->Value(i));
    return c;
}

// ---- standard ---------------------------------------------------------------

void Standard::SetNames(const QString& alphaName, const QString& completeName, std::int32_t flags)
{
    m_alpha = alphaName;
    m_complete = completeName;
    m_flags = flags;
}

// Returns only the first limit of the key, although AddLimit keeps several of one key and
// CheckValue judges all of them.
Ptr<ILimit> Standard::FindLimit(const QString& key)
{
    for (const auto& limit : m_limits)
        if (limit->Key() == key)
            return limit;
    return nullptr;
}

void Standard::AddLimit(const Ptr<ILimit>& limit)
{
    if (!limit)
        raiseError(vberr::ObjectNotSet, kStandardSource, QStringLiteral("No limit was given to add to the standard %1.").arg(m_alpha));
    // The cap is checked before appending, so a standard never holds more than
    // kMaxLimitsPerStandard limits through this path.
    if (m_limits.size() >= kMaxLimitsPerStandard)
        raiseError(vberr::Overflow, kStandardSource,
            QStringLiteral("The standard %1 already holds %2 limits, the most a standard can hold.").arg(m_alpha).arg(kMaxLimitsPerStandard));
    // A second limit of a key stands beside the first: both are judged.
    m_limits.append(limit);
}

void Standard::RemoveLimit(const QString& key)
{
    // Removes every limit of the key; an absent key changes nothing.
    m_limits.removeIf([&](const Ptr<ILimit>& l) { return l->Key() == key; });
}

// Returns emsFailed at the first side that fails, and 0 when all pass or no limit of the key has a
// value. Comparisons are strict: with high 5 and low -5 under formula Y, 5 passes and 5.1 fails. A
// NaN fails only if some limit of the key has a value.
std::int32_t Standard::CheckValue(const QString& key, float value, const Variant& preset)
{
    // Computed once for all limits. A preset that is no number counts as 0, so X+Y then gives Y
    // and X+(X*Y%) gives 0.
    const double x = presetNumber(preset);
    for (const auto& limit : m_limits) {
        if (limit->Key() != key)
            continue;
        for (int index : {elvHigh, elvLow}) {
            if (!limit->HasValue(index))
                continue;
            if (std::isnan(value))
                return emsFailed; // no number is not a pass
            // The bound is rounded to float before comparing, as limitFor does.
            const float bound = static_cast<float>(evaluateLimitFormula(limit->Formula(index), x, limit->Value(index)));
            if (index == elvHigh ? value > bound : value < bound)
                return emsFailed;
        }
    }
    return 0;
}

Ptr<IStandard> Standard::Copy()
{
    auto c = std::make_shared<Standard>();
    c->SetNames(m_alpha, m_complete, m_flags);
    for (const auto& limit : m_limits)
        c->m_limits.append(copyLimit(limit));
    return c;
}

// Reads each Limit child; other children are skipped and not counted. The count is raised on the
// first limit past kMaxLimitsPerStandard, before that limit is parsed.
void loadLimits(IXmlElement& element, Standard& standard)
{
    const QString alpha = standard.AlphaName();
    const auto limits = element.Children();
    int count = 0;
    for (int j = 0; j < limits->Count(); ++j) {
        const auto le = limits->Item(j);
        if (le->TagName() != QLatin1String("Limit"))
            continue;
        if (++count > kMaxLimitsPerStandard)
            raiseError(vberr::Overflow, kCollectionSource,
                QStringLiteral("The standard \"%1\"%2 holds more than %3 limits. Check that it is the right file.")
                    .arg(alpha, at(le))
                    .arg(kMaxLimitsPerStandard));
        const QString key = le->GetAttribute(QStringLiteral("Key"));
        QString formulas[2];
        std::optional<float> values[2];
        for (int index : {elvHigh, elvLow}) {
            const auto be = le->FindChild(QLatin1String(kIndexNames[index]), 0);
            // A side with no High or Low element stays without value and without formula of its
            // own.
            if (!be)
                continue;
            formulas[index] = be->GetAttribute(QStringLiteral("Formula"));
            // A formula that cannot be computed would be judged as its bare value.
            if (!isKnownLimitFormula(formulas[index]))
                raiseError(vberr::InvalidProcedureCall, kCollectionSource,
                    QStringLiteral("The %1 formula %2 of the limit %3 of the standard \"%4\"%5 is none that a limit computes (%6). "
                                   "Correct it in the file or remove it.")
                        .arg(QLatin1String(kIndexNames[index]), quotedValue(formulas[index]), key, alpha, at(be), kKnownFormulas));
            const QString text = be->GetAttribute(QStringLiteral("Value"));
            // An empty Value leaves the side without a value but keeps its formula, which was
            // checked above.
            if (text.isEmpty())
                continue;
            // A value that cannot be read would leave its side unjudged, and every
            // reading would pass it: the standard is refused instead.
            values[index] = limitValue(text);
            if (values[index])
                continue;
            // The text is parsed again only to choose the error: a number too large for Single,
            // such as "1E+39", raises Overflow; text that is no number, such as "abc", raises
            // TypeMismatch.
            double v = 0;
            raiseError(parseNumber(text, &v) ? vberr::Overflow : vberr::TypeMismatch, kCollectionSource,
                refusedLimitValue(index, text, key, alpha, at(be)) + QStringLiteral(" Correct it in the file or remove it."));
        }
        auto limit = std::make_shared<Limit>();
        // Formulas go in as read, so an empty side keeps falling back to the other side in
        // formula(); AddLimit then applies the count cap again.
        limit->Initialize(key, le->GetAttribute(QStringLiteral("Unit")), formulas[0], formulas[1]);
        for (int index : {elvHigh, elvLow})
            if (values[index])
                limit->SetValue(index, *values[index]);
        standard.AddLimit(limit);
    }
}

// Writes one Limit element per limit in the standard's order, with a High or Low child for each
// side that has a value or an own formula.
void saveLimits(IXmlDocument& doc, IStandard& standard, IXmlElement& element)
{
    for (const auto& limit : standard.Limits()) {
        auto le = made(doc, QStringLiteral("Limit"));
        le->SetAttribute(QStringLiteral("Key"), limit->Key());
        le->SetAttribute(QStringLiteral("Unit"), limit->Unit());
        const auto ownLimit = std::dynamic_pointer_cast<Limit>(limit);
        for (int index : {elvHigh, elvLow}) {
            const bool hasValue = limit->HasValue(index);
            // Each side's formula as it was given: a file keeps what it held.
            const QString formula = ownLimit ? ownLimit->ownFormula(index) : limit->Formula(index);
            // Such a side gets no element, which loadLimits reads back as an empty side.
            if (!hasValue && formula.isEmpty())
                continue;
            auto be = made(doc, QLatin1String(kIndexNames[index]));
            if (hasValue)
                be->SetAttribute(QStringLiteral("Value"), singleToExactString(limit->Value(index)));
            if (!formula.isEmpty())
                be->SetAttribute(QStringLiteral("Formula"), formula);
            le->AppendChild(be);
        }
        element.AppendChild(le);
    }
}

// ---- collection -------------------------------------------------------------

Ptr<IStandard> StandardCollection::Item(int index)
{
    // Indices are zero-based; anything outside 0..size-1 raises SubscriptOutOfRange.
    if (index < 0 || index >= m_standards.size())
        raiseError(vberr::SubscriptOutOfRange, kCollectionSource, QStringLiteral("There is no standard number %1 (the collection holds %2).").arg(index).arg(m_standards.size()));
    return m_standards[index];
}

int StandardCollection::indexOf(const QString& alphaName, const QString& completeName) const
{
    // Matches both names exactly; -1 when the pair is absent.
    return m_first.value(Names(alphaName, completeName), -1);
}

// The first argument plays no part in the search.
Ptr<IStandard> StandardCollection::Find(std::int32_t, const QString& alphaName, const QString& completeName)
{
    const int index = indexOf(alphaName, completeName);
    return index < 0 ? nullptr : m_standards[index];
}

// Only the first index of a name pair is recorded. Adding A, B, A leaves three standards but two
// map entries; the second A cannot be found by Find and makes Save refuse to write.
void StandardCollection::append(const Ptr<IStandard>& standard)
{
    const Names names(standard->AlphaName(), standard->CompleteName());
    m_standards.append(standard);
    if (!m_first.contains(names))
        m_first.insert(names, static_cast<int>(m_standards.size() - 1));
}

void StandardCollection::Add(const Ptr<IStandard>& standard)
{
    // Unlike Load, Add accepts a name pair that is already held; append keeps it after the first.
    if (!standard)
        raiseError(vberr::ObjectNotSet, kCollectionSource, QStringLiteral("No standard was given to add."));
    append(standard);
}

void StandardCollection::Clear()
{
    // Both are cleared together; a map left behind would point at indices that no longer exist.
    m_standards.clear();
    m_first.clear();
}

Ptr<IStandardCollection> StandardCollection::Clone()
{
    auto c = std::make_shared<StandardCollection>();
    // Each standard is deep-copied through Copy and added through append, so the copy's map is
    // rebuilt.
    for (const auto& s : m_standards)
        c->append(s->Copy());
    // No owner: the element that takes the copy binds it to itself.
    return c;
}

// Appends to what the collection already holds. A name pair already present, whether from earlier
// or from this element, is refused.
void StandardCollection::Load(const Ptr<IXmlElement>& element, const Ptr<IProtocolLog>&)
{
    if (!element)
        raiseError(vberr::ObjectNotSet, kCollectionSource, QStringLiteral("No element was given to read the standards from."));
    const auto standards = element->Children();
    for (int i = 0; i < standards->Count(); ++i) {
        const auto se = standards->Item(i);
        if (se->TagName() != QLatin1String("Standard"))
            continue;
        auto standard = std::make_shared<Standard>();
        const QString alpha = se->GetAttribute(QStringLiteral("Alpha"));
        const QString complete = se->GetAttribute(QStringLiteral("Complete"));
        // A standard is chosen, judged and shown by its names: of two with the same
        // names only one could ever be used, and the other's limits would be ignored.
        if (m_first.contains(Names(alpha, complete)))
            raiseError(vberr::InvalidProcedureCall, kCollectionSource,
                QStringLiteral("The standard \"%1\" (%2)%3 is given a second time. Join the limits of both into one standard, or rename one, in the file.")
                    .arg(alpha.left(80), complete.left(80), at(se)));
        // A standard stored without flags has none.
        const QString flags = se->GetAttribute(QStringLiteral("Flags"));
        // An empty Flags attribute gives 0; any other text goes through storedLong, named in its
        // messages after this standard.
        standard->SetNames(alpha, complete,
            flags.isEmpty() ? 0 : storedLong(flags, QStringLiteral("The Flags of standard \"%1\"").arg(alpha), kCollectionSource));
        // Limits are read before append, so a standard refused in loadLimits is never added to the
        // collection.
        loadLimits(*se, *standard);
        append(standard);
    }
}

Ptr<IXmlElement> StandardCollection::Save(const Ptr<IXmlDocument>& doc)
{
    if (!doc)
        raiseError(vberr::ObjectNotSet, kCollectionSource, QStringLiteral("No document was given to write the standards into."));
    auto root = doc->CreateElement(QStringLiteral("Standards"));
    // A null root returns null without raising, unlike made.
    if (!root)
        return nullptr;
    // What is written must open again: a second standard of the same names would not.
    if (m_first.size() != m_standards.size()) {
        for (int i = 0; i < m_standards.size(); ++i) {
            const Ptr<IStandard>& s = m_standards[i];
            if (indexOf(s->AlphaName(), s->CompleteName()) != i)
                raiseError(vberr::InvalidProcedureCall, kCollectionSource,
                    QStringLiteral("The limits hold the standard \"%1\" (%2) twice; remove one before saving.").arg(s->AlphaName(), s->CompleteName()));
        }
    }
    for (const auto& standard : m_standards) {
        auto se = made(*doc, QStringLiteral("Standard"));
        se->SetAttribute(QStringLiteral("Alpha"), standard->AlphaName());
        se->SetAttribute(QStringLiteral("Complete"), standard->CompleteName());
        auto own = std::dynamic_pointer_cast<Standard>(standard);
        // A standard of another class is written with flags 0.
        se->SetAttribute(QStringLiteral("Flags"), QString::number(own ? own->flags() : 0));
        saveLimits(*doc, *standard, *se);
        root->AppendChild(se);
    }
    return root;
}

// Returns silently without a report, without an array table, when no standard is selected, or when
// no row has a limit to print.
void StandardCollection::PrintReport(const Ptr<IReport>& report, const Ptr<IStandardCollection>& selected, const Variant& measurementTable)
{
    if (!report || !measurementTable.isArray())
        return;
    // Without a selection every standard of the test is printed.
    QList<Ptr<IStandard>> standards;
    if (!selected) {
        standards = m_standards;
    } else if (const auto chosen = std::dynamic_pointer_cast<StandardCollection>(selected)) {
        // In the order of the selection, at the cost of our own standards: a report
        // asks each of a sequence's elements with the same, possibly long, selection.
        QList<QPair<int, Ptr<IStandard>>> placed;
        for (int i = 0; i < m_standards.size(); ++i) {
            const Ptr<IStandard>& own = m_standards[i];
            const int place = chosen->indexOf(own->AlphaName(), own->CompleteName());
            // place is the standard's position in the selection; the second test skips later
            // copies of a name pair. Own A, B, C with selection C, A gives (1, A), (0, C), sorted
            // to C, A. No two kept entries share a place, so the unstable sort keeps no ties.
            if (place >= 0 && indexOf(own->AlphaName(), own->CompleteName()) == i)
                placed.append({place, own});
        }
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& p : placed)
            standards.append(p.second);
    } else {
        // A selection of another class is read through its items, and each item is matched to our
        // standard of the same names.
        for (int i = 0; i < selected->Count(); ++i) {
            const auto s = selected->Item(i);
            if (auto own = s ? Find(0, s->AlphaName(), s->CompleteName()) : nullptr)
                standards.append(own);
        }
    }
    if (standards.isEmpty())
        return;

    const QString owner = QStringLiteral("Kelto");
    // If Translate fails, the untranslated text is the fallback.
    auto tr = [&](const char* text) { return valueOr([&] { return report->Translate(owner, QString::fromUtf8(text)); }, QString::fromUtf8(text)); };

    QString rows;
    // A limit stands once under its standard, at the first row it judges: the
    // pulse repetition's "ENGY" and "ENGY1" rows are judged by the same limits.
    QSet<const ILimit*> printed;
    // Rows of the table: (key, caption, number format, measurement).
    for (const Variant& row : measurementTable.toArray()) {
        // A row needs at least key, caption and number format; shorter rows and non-arrays are
        // skipped.
        if (!row.isArray() || row.toArray().size() < 3)
            continue;
        const VariantArray& cells = row.toArray();
        const QString key = cells[0].toString();
        const QString caption = cells[1].toString();
        const QString format = cells[2].toString();
        Variant preset;
        // The preset comes from a measurement in the fourth cell; if reading it fails, the preset
        // stays empty and relative sides show their formula text.
        if (cells.size() > 3 && cells[3].isObject())
            if (auto m = cells[3].toInterface<IMeasurement>())
                ignoreErrors([&] { preset = m->PresetValue(); });
        for (const auto& standard : standards) {
            // Every limit of the key is judged, so every one is printed; numbered keys
            // share the limits of their stem.
            QList<Ptr<ILimit>> limits = limitsOfKey(standard, key);
            // Only when the full key has no limit is the first four characters' stem tried:
            // "ENGY1" falls back to "ENGY".
            if (limits.isEmpty())
                limits = limitsOfKey(standard, key.left(4));
            for (const auto& limit : limits) {
                // Keyed by the limit object, across all standards, so a limit is printed at most
                // once in the whole table.
                if (printed.contains(limit.get()))
                    continue;
                printed.insert(limit.get());
                QString high, low;
                ignoreErrors([&] { high = limitCellText(limit, elvHigh, preset, format); });
                ignoreErrors([&] { low = limitCellText(limit, elvLow, preset, format); });
                // Six '|'-separated cells per row, the first one empty, matching the six column
                // specs of format and the six cells of header; ';' ends each row.
                rows += QStringLiteral("|      ") + caption + QLatin1Char('|') + standard->AlphaName() + QLatin1Char('|') + high + QLatin1Char('|')
                        + low + QLatin1Char('|') + limit->Unit() + QLatin1Char(';');
            }
        }
    }
    if (rows.isEmpty())
        return;

    std::int32_t w = 0;
    // The four right-hand columns share what the report leaves after the first two (560 + 2240 =
    // 2800): a width of 10000 gives (10000 - 2800) / 4 = 1800 each. If Width fails, w stays 0.
    ignoreErrors([&] { w = (report->Width(10) - 2800) / 4; });
    const QString ws = QString::number(w);
    const QString format = QStringLiteral("<+560|<2240|<+%1|>+%1|>+%1|^+%1;").arg(ws);
    const QString header = QStringLiteral("|{\\i\\b %1}|{\\i\\b %2}|{\\i\\b %3}|{\\i\\b %4}|{\\i\\b %5};")
                               .arg(tr("Limits"), tr("Standard"), tr("High limit"), tr("Low limit"), tr("Unit"));
    ignoreErrors([&] { report->TableSettingA(7); });
    ignoreErrors([&] { report->TableSettingB(0); });
    ignoreErrors([&] { report->TableSettingC(1); });
    // Not wrapped like the settings above, so an error from PrintTable reaches the caller.
    report->PrintTable(format, header, rows, 0, 0, 0);
}

} // namespace kelto::host
