#pragma once
// What the window's files share, and only they. Not part of the window's interface.

#include <QString>

#include "platform/interfaces/TestElement.h"

namespace kelto::host::detail {

constexpr int kStandardNamesRole = Qt::UserRole;

// The element's saved form, and the same as text.
Ptr<IXmlElement> savedForm(const Ptr<ITestElement>& element, QString* text);

} // namespace kelto::host::detail
