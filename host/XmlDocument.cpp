/*
 * Wraps Qt's DOM as the host's XML document, element and element list, and adds a codec that
 * stores typed values and statuses as elements. Load and LoadXml both go through parse, which
 * refuses oversized input, decodes text that is not UTF-8, checks the scan bounds on the UTF-8
 * form, and only then hands the text to QDomDocument, leaving a readable LastError on each
 * refusal. Every element wrapper holds a shared pointer to its document, obtained through wrap, so
 * the DOM it points into outlives it. Save serializes through Xml and checks the same bounds
 * again, so the written file can be loaded back, before it writes the whole file and refreshes the
 * stamp.
 */
#include "XmlDocument.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <atomic>
#include <optional>

#include "XmlText.h"
#include "host/XmlScan.h"
#include "platform/Automation.h"
#include "platform/CheckedFile.h"
#include "platform/EscapedText.h"

namespace kelto::host {

namespace {

// Source names passed to raiseError, so errors raised for elements can be told apart from those
// raised by the codec.
const QString kSource = QStringLiteral("XmlDocument");
const QString kCodecSource = QStringLiteral("XmlValueCodec");
// What a refusal of the content advises: such a file is seldom the one meant.
const QString kRightFile = QStringLiteral(" Check that it is the right file.");

// The limit is shown in whole MiB by integer division: with kMaxXmlBytes at 8 * 1024 * 1024 the
// message ends "the limit is 8 MiB".
QString tooLarge(const QString& name, qint64 bytes)
{
    return QStringLiteral("%1 is too large to read (%2 bytes; the limit is %3 MiB).")
        .arg(name)
        .arg(bytes)
        .arg(XmlDocument::kMaxXmlBytes / (1024 * 1024));
}

// Builds the "<name> <what> (line L, column C)." shape that boundBreached returns for a breach
// that has a position.
QString refused(const QString& name, const QString& what, qint64 line, qint64 column)
{
    return QStringLiteral("%1 %2 (line %3, column %4).").arg(name, what).arg(line).arg(column);
}

// The encoding an XML declaration at the start names ("UTF-16"); empty when none.
QByteArray declaredEncoding(const QByteArray& data)
{
    // Only a declaration at the very first byte is looked at; leading space or any other text
    // before "<?xml" means no declared encoding.
    if (!data.startsWith("<?xml"))
        return {};
    // The head stops before "?>", so an encoding attribute further on in the content is never
    // matched; without any "?>" the head is empty and nothing is found.
    const QByteArray head = data.left(data.indexOf("?>") < 0 ? 0 : data.indexOf("?>"));
    // The name must start with a letter and hold only letters, digits, '.', '_' or '-', in single
    // or double quotes; the static object is built once for all calls.
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    // With no match the capture is empty, so the result is empty too.
    return encoding.match(QString::fromLatin1(head)).captured(1).toLatin1();
}

// The text decoded, when a byte order mark, the byte pattern of "<" or the
// declaration gives another encoding than UTF-8; none when it is UTF-8 (or an
// encoding no decoder knows, which the parser refuses). Bytes that are not of
// that encoding are the problem.
std::optional<QString> decodedUnlessUtf8(const QByteArray& data, QString* problem)
{
    // A default decoder is invalid and is only used after one of the branches below replaces it.
    QStringDecoder decoder;
    // encodingForData looks for a byte order mark first, and then at how '<' is encoded in the
    // first bytes.
    if (const auto found = QStringConverter::encodingForData(data, u'<')) {
        if (*found == QStringConverter::Utf8)
            return std::nullopt;
        decoder = QStringDecoder(*found);
    } else {
        // With no mark and no pattern, the declaration decides; a missing name, or one naming
        // UTF-8, leaves the bytes undecoded.
        const QByteArray name = declaredEncoding(data);
        if (name.isEmpty() || QStringConverter::encodingForName(name.constData()) == QStringConverter::Utf8)
            return std::nullopt;
        decoder = QStringDecoder(name.constData());
        // An encoding the decoder does not know yields none, which leaves the declaration for the
        // parser to refuse.
        if (!decoder.isValid())
            return std::nullopt;
    }
    // Decoding does not stop at a bad byte: the text is still returned, but the problem that is
    // set makes parse refuse it.
    QString text = decoder(data);
    if (decoder.hasError())
        *problem = QStringLiteral("it holds bytes that are not %1 text").arg(QLatin1String(decoder.name()));
    return text;
}

// The parser's "Unexpected ''." quotes no character where one is at fault: a
// control character, which would show nothing anyway. It is named, escaped.
QString withCharacterNamed(const QString& message, const QString& text, int line, int column)
{
    const QString unnamed = QStringLiteral("''");
    // Only a parser message that quotes an empty character is changed.
    if (!message.contains(unnamed))
        return message;
    qsizetype at = 0;
    for (int l = 1; l < line && at >= 0; ++l)
        at = text.indexOf(QLatin1Char('\n'), at) + 1;
    at += column - 1;
    // A position outside the text leaves the message unchanged.
    if (at < 0 || at >= text.size())
        return message;
    QString named = message;
    // Every "''" in the message gets the one character at that position, escaped so that a control
    // character becomes visible.
    return named.replace(unnamed, QStringLiteral("'%1'").arg(escapeInvisible(text.mid(at, 1))));
}

// Reaches the QDomElement behind an interface pointer. A null pointer, or an element of any other
// IXmlElement implementation, raises ObjectNotSet instead.
QDomElement domOf(const Ptr<IXmlElement>& element)
{
    auto* e = dynamic_cast<XmlElement*>(element.get());
    if (!e)
        raiseError(vberr::ObjectNotSet, kSource, QStringLiteral("The element is not an element of a host XML document."));
    return e->dom();
}

} // namespace

// ---- element ---------------------------------------------------------------

XmlElement::XmlElement(std::shared_ptr<XmlDocument> doc, QDomElement element) : m_doc(std::move(doc)), m_element(std::move(element)) {}

QString XmlElement::TagName()
{
    return m_element.tagName();
}

void XmlElement::SetTagName(const QString& name)
{
    m_element.setTagName(name);
}

QString XmlElement::GetAttribute(const QString& name)
{
    // An attribute that is absent reads as an empty string; the codec below treats empty as
    // absent.
    return m_element.attribute(name);
}

void XmlElement::SetAttribute(const QString& name, const QString& value)
{
    m_element.setAttribute(name, value);
}

QString XmlElement::location() const
{
    // lineNumber is -1 for a node built in memory, so such an element has no location.
    const int line = m_element.lineNumber();
    if (line <= 0)
        return {};
    const QString file = m_doc->fileName();
    // After LoadXml the file name is empty, so the location shows only the line.
    return file.isEmpty() ? QStringLiteral("line %1").arg(line) : QStringLiteral("%1, line %2").arg(file).arg(line);
}

QString xmlLocation(const Ptr<IXmlElement>& element)
{
    // Unlike domOf, a foreign or null element is not an error here; it simply has no location.
    const auto* own = dynamic_cast<const XmlElement*>(element.get());
    return own ? own->location() : QString();
}

Ptr<IXmlElementList> XmlElement::Children()
{
    QList<Ptr<IXmlElement>> items;
    for (QDomElement c = m_element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        items.append(m_doc->wrap(c));
    return std::make_shared<XmlElementList>(std::move(items));
}

bool XmlElement::HasChildren()
{
    return !m_element.firstChildElement().isNull();
}

QString XmlElement::Text()
{
    // QDomElement::text joins the text of all descendants, not only that of direct text children.
    return m_element.text();
}

void XmlElement::SetText(const QString& text)
{
    // Every child is removed, elements included. An empty text then leaves the element with no
    // children rather than with an empty text node.
    while (!m_element.firstChild().isNull())
        m_element.removeChild(m_element.firstChild());
    if (!text.isEmpty())
        m_element.appendChild(m_doc->dom().createTextNode(text));
}

Ptr<IXmlElement> XmlElement::AddTextElement(const QString& name, const QString& text)
{
    QDomElement child = m_doc->dom().createElement(name);
    if (!text.isEmpty())
        child.appendChild(m_doc->dom().createTextNode(text));
    // The new child goes last, and the returned wrapper refers to it.
    m_element.appendChild(child);
    return m_doc->wrap(child);
}

void XmlElement::AppendChild(const Ptr<IXmlElement>& child)
{
    QDomElement c = domOf(child);
    // A node of another QDomDocument is deep-copied in first, so the caller's element stays where
    // it was. A node of this document is moved by appendChild from its current parent.
    if (c.ownerDocument() != m_element.ownerDocument())
        c = m_element.ownerDocument().importNode(c, true).toElement();
    m_element.appendChild(c);
}

Ptr<IXmlElement> XmlElement::FindChild(const QString& name, int start)
{
    // start counts the child elements of any name from 0. With the children <A/><B/><A/>,
    // FindChild("A", 1) skips index 0 and returns the third child; null comes back when nothing
    // matches.
    int index = 0;
    for (QDomElement c = m_element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement(), ++index) {
        if (index >= start && c.tagName() == name)
            return m_doc->wrap(c);
    }
    return nullptr;
}

Ptr<IXmlElement> XmlElementList::Item(int index)
{
    // Indexes are zero-based; anything outside 0..Count()-1 raises SubscriptOutOfRange.
    if (index < 0 || index >= m_items.size())
        raiseError(vberr::SubscriptOutOfRange, QStringLiteral("XmlElementList"));
    return m_items[index];
}

// ---- document --------------------------------------------------------------

XmlDocument::XmlDocument() = default;

Ptr<IXmlElement> XmlDocument::wrap(const QDomElement& element)
{
    // A null DOM element becomes a null pointer, so DocumentElement on an empty document gives
    // nullptr.
    if (element.isNull())
        return nullptr;
    return std::make_shared<XmlElement>(as<XmlDocument>(), element);
}

bool XmlDocument::Load(const QString& file)
{
    // Cleared first, so a successful load leaves LastError empty.
    m_lastError.clear();
    QFile f(file);
    QString reason;
    if (!openRegularFile(f, QIODevice::ReadOnly, &reason)) {
        m_lastError = QStringLiteral("Cannot open %1: %2").arg(file, reason);
        return false;
    }
    // The size is checked before anything is read, so a huge file costs nothing.
    if (f.size() > kMaxXmlBytes) {
        m_lastError = tooLarge(file, f.size()) + kRightFile;
        return false;
    }
    // What the file held when its size was checked, and no more: a buffer of the
    // whole bound would cost megabytes for every small file. A file that tells no
    // size (those of /proc) is read up to one byte beyond the bound.
    const QByteArray data = f.read(f.size() > 0 ? f.size() : kMaxXmlBytes + 1);
    // A read error stops the load before anything is parsed.
    if (f.error() != QFileDevice::NoError) {
        m_lastError = QStringLiteral("Cannot read %1: %2").arg(file, f.errorString());
        return false;
    }
    // parse checks the size again, now on the bytes actually read: a file that reports no size and
    // yields kMaxXmlBytes + 1 bytes is refused there.
    if (!parse(data, file))
        return false;
    // The name and the stamp change only on success, and parse replaces the tree only on success,
    // so a failed load keeps the previous document whole.
    m_file = file;
    m_stamp = FileStamp(file, data);
    return true;
}

bool XmlDocument::LoadXml(const QString& text)
{
    m_lastError.clear();
    if (!parse(text.toUtf8(), QStringLiteral("The XML text")))
        return false;
    // A text has no file, so locations read "line N"; the stamp keeps its earlier value.
    m_file.clear();
    return true;
}

namespace {
// Counts the parser runs of the whole process; it is atomic, so parses running at the same time
// are all counted.
std::atomic<qint64> passes{0};
} // namespace

qint64 XmlDocument::parserPasses()
{
    return passes;
}

// The first bound of a load that the UTF-8 text goes beyond, as "<name> <what> (line,
// column)"; empty when it keeps them all.
QString XmlDocument::boundBreached(const QByteArray& utf8, const QString& name)
{
    // The size is checked first, so xmlBreach never scans more than the limit.
    if (utf8.size() > kMaxXmlBytes)
        return tooLarge(name, utf8.size());
    const std::optional<XmlBreach> breach = xmlBreach(utf8);
    if (!breach)
        return QString();
    // A breach that carries no byte offset is reported without a line and column.
    if (breach->offset < 0)
        return QStringLiteral("%1 %2.").arg(name, breach->what);
    // The byte offset is turned into a line and column of the UTF-8 text.
    const TextPosition at = positionOf(utf8, breach->offset);
    return refused(name, breach->what, at.line, at.column);
}

bool XmlDocument::parse(const QByteArray& data, const QString& name)
{
    // Raw bytes over the limit are refused before any decoding; both Load and LoadXml reach this
    // check.
    if (data.size() > kMaxXmlBytes) {
        m_lastError = tooLarge(name, data.size()) + kRightFile;
        return false;
    }
    // A file in another encoding is checked as the parser will read it.
    QString problem;
    const std::optional<QString> decoded = decodedUnlessUtf8(data, &problem);
    // A byte that cannot be decoded refuses the whole text, rather than letting replacement
    // characters be parsed.
    if (!problem.isEmpty()) {
        m_lastError = QStringLiteral("%1 is not well-formed XML (%2).").arg(name, problem) + kRightFile;
        return false;
    }
    // The bounds apply to the UTF-8 form even for UTF-16 input. A 6 MB UTF-16 file of CJK text
    // grows to about 9 MB and is refused below, while one of mostly ASCII shrinks to about 3 MB.
    const QByteArray utf8 = decoded ? decoded->toUtf8() : data;
    if (utf8.size() > kMaxXmlBytes) {
        m_lastError = QStringLiteral("%1 is too large to read (%2 bytes, %3 once converted to UTF-8; the limit is %4 MiB).")
                          .arg(name)
                          .arg(data.size())
                          .arg(utf8.size())
                          .arg(kMaxXmlBytes / (1024 * 1024))
            + kRightFile;
        return false;
    }
    if (const QString breach = boundBreached(utf8, name); !breach.isEmpty()) {
        m_lastError = breach + kRightFile;
        return false;
    }
    // Counted only after every bound has passed, as parserPasses promises.
    ++passes;
    QDomDocument dom;
    QString message;
    int line = 0;
    int column = 0;
    // Given as text, the parser reads it as decoded, whatever the declaration says.
    if (decoded ? dom.setContent(*decoded, &message, &line, &column) : dom.setContent(data, &message, &line, &column)) {
        // The old tree is replaced only here, so a failed parse keeps the previous document.
        m_dom = dom;
        return true;
    }
    // The character is looked up in the same text the parser saw, so its line and column match.
    m_lastError = QStringLiteral("%1 is not well-formed XML (line %2, column %3: %4).")
                      .arg(name)
                      .arg(line)
                      .arg(column)
                      .arg(withCharacterNamed(message, decoded ? *decoded : QString::fromUtf8(data), line, column))
        + kRightFile;
    return false;
}

bool XmlDocument::Save(const QString& file)
{
    // A plain Save keeps the earlier file's rights, or refuses to write.
    return save(file, KeepRights::OrRefuse);
}

bool XmlDocument::save(const QString& file, KeepRights keep, QString* notKept)
{
    m_lastError.clear();
    if (notKept)
        notKept->clear();
    // The document is serialized in full first, so the bounds a load would apply are checked on
    // exactly the bytes to be written.
    const QByteArray data = Xml().toUtf8();
    // Written, such a file could never be opened again: the earlier one is kept.
    if (const QString breach = boundBreached(data, file); !breach.isEmpty()) {
        m_lastError = QStringLiteral("Cannot write %1: it could not be opened again, as it would go beyond what a file may hold: %2 "
                                     "Shorten what is too long, or split it into smaller files.")
                          .arg(file, breach);
        return false;
    }
    QString reason;
    // On success the stamp matches the bytes written; fileName is not changed by a save.
    if (saveWholeFile(file, data, &reason, keep, notKept)) {
        m_stamp = FileStamp(file, data);
        return true;
    }
    m_lastError = QStringLiteral("Cannot write %1: %2").arg(file, reason);
    return false;
}

QString XmlDocument::Xml()
{
    QString text = xmlText(m_dom);
    // Text without a declaration gets a UTF-8 one, which matches the toUtf8 that save uses.
    if (!text.startsWith(QLatin1String("<?xml")))
        text.prepend(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    return text;
}

Ptr<IXmlElement> XmlDocument::DocumentElement()
{
    return wrap(m_dom.documentElement());
}

void XmlDocument::SetDocumentElement(const Ptr<IXmlElement>& root)
{
    QDomElement e = domOf(root);
    // A root from another document is deep-copied in.
    if (e.ownerDocument() != m_dom)
        e = m_dom.importNode(e, true).toElement();
    const QDomElement old = m_dom.documentElement();
    // An empty document gets the root appended; otherwise the old root is swapped out and
    // detached.
    if (old.isNull())
        m_dom.appendChild(e);
    else
        m_dom.replaceChild(e, old);
}

Ptr<IXmlElement> XmlDocument::CreateElement(const QString& name)
{
    // Checked before anything is created, so a refused name returns null without touching the DOM.
    if (m_failing.contains(QStringLiteral("*")) || m_failing.contains(name))
        return nullptr;
    return wrap(m_dom.createElement(name));
}

// ---- value codec -------------------------------------------------------------

Ptr<IXmlDocument> XmlValueCodec::CreateDocument()
{
    // Each call makes a new, empty document.
    return std::make_shared<XmlDocument>();
}

namespace {

QString variantName(VarType t)
{
    switch (t) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Boolean: return QStringLiteral("Boolean");
    case VarType::Integer: return QStringLiteral("Integer");
    case VarType::Long: return QStringLiteral("Long");
    case VarType::Single: return QStringLiteral("Single");
    case VarType::Double: return QStringLiteral("Double");
    case VarType::String: return QStringLiteral("String");
    default: return QString();
    }
}

// A value that cannot be read as its kind is refused, never taken as text or as 0.
Variant variantFromText(const QString& kind, const QString& text)
{
    // what names the kind in any error that the stored* readers raise for a bad text.
    const QString what = QStringLiteral("A stored %1 value").arg(kind);
    // Empty and Null ignore the text, and String takes it unchanged.
    if (kind == QLatin1String("Empty"))
        return Variant();
    if (kind == QLatin1String("Null"))
        return Variant::null();
    if (kind == QLatin1String("String"))
        return Variant(text);
    if (kind == QLatin1String("Boolean"))
        return Variant(storedBoolean(text, what, kCodecSource));
    if (kind == QLatin1String("Integer"))
        return Variant(storedInteger(text, what, kCodecSource));
    if (kind == QLatin1String("Long"))
        return Variant(storedLong(text, what, kCodecSource));
    if (kind == QLatin1String("Single"))
        return Variant(storedSingle(text, what, kCodecSource));
    if (kind == QLatin1String("Double"))
        return Variant(storedDouble(text, what, kCodecSource));
    // Any other kind raises TypeMismatch, with the kind quoted as it was read.
    raiseError(vberr::TypeMismatch, kCodecSource,
        QStringLiteral("A stored value of the kind %1 cannot be read (Empty, Null, Boolean, Integer, Long, Single, Double or String is expected).")
            .arg(quotedValue(kind)));
}

} // namespace

Ptr<IXmlElement> XmlValueCodec::WriteValue(const Ptr<IXmlDocument>& doc, const Variant& value, std::int32_t valueType)
{
    const QString kind = variantName(value.type());
    // Objects, arrays and any other unnamed type raise TypeMismatch before an element is made.
    if (kind.isEmpty())
        raiseError(vberr::TypeMismatch, QStringLiteral("XmlValueCodec"), QStringLiteral("Objects and arrays cannot be written as a value."));
    Ptr<IXmlElement> element = doc->CreateElement(QStringLiteral("Value"));
    // A null element, such as a failing CreateElement returns, is handed back to the caller.
    if (!element)
        return nullptr;
    // Type keeps the caller's number and Variant the kind, so ReadValue can restore both.
    element->SetAttribute(QStringLiteral("Type"), QString::number(valueType));
    element->SetAttribute(QStringLiteral("Variant"), kind);
    // Single and Double use exact string forms, so reading back gives the same number; Empty and
    // Null get no text at all.
    if (value.type() == VarType::Single)
        element->SetText(singleToExactString(value.toSingle()));
    else if (value.type() == VarType::Double)
        element->SetText(doubleToExactString(value.toDouble()));
    else if (!value.isEmpty() && !value.isNull())
        element->SetText(value.toString());
    return element;
}

void XmlValueCodec::ReadValue(const Ptr<IXmlElement>& element, Variant& value, std::int32_t& valueType)
{
    // An attribute left out has its default, 0; one that is there must be read whole.
    const QString type = element->GetAttribute(QStringLiteral("Type"));
    valueType = type.isEmpty() ? 0 : storedLong(type, QStringLiteral("The Type of a stored value"), kCodecSource);
    QString kind = element->GetAttribute(QStringLiteral("Variant"));
    // A missing Variant means String, so an element that holds only text reads back as that text.
    if (kind.isEmpty())
        kind = QStringLiteral("String");
    value = variantFromText(kind, element->Text());
}

Ptr<IXmlElement> XmlValueCodec::WriteStatus(const Ptr<IXmlDocument>& doc, std::int32_t status, const QString& statusText)
{
    Ptr<IXmlElement> element = doc->CreateElement(QStringLiteral("Status"));
    // A null element from CreateElement is handed back as it is.
    if (!element)
        return nullptr;
    element->SetAttribute(QStringLiteral("Value"), QString::number(status));
    element->SetText(statusText);
    return element;
}

void XmlValueCodec::ReadStatus(const Ptr<IXmlElement>& element, std::int32_t& status, QString& statusText)
{
    const QString value = element->GetAttribute(QStringLiteral("Value"));
    // Value defaults to 0 when absent, as Type does in ReadValue; a value that is present must be
    // read whole.
    status = value.isEmpty() ? 0 : storedLong(value, QStringLiteral("The Value of a stored status"), kCodecSource);
    statusText = element->Text();
}

} // namespace kelto::host
