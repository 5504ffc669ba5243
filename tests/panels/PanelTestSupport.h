#pragma once
// Shared helpers of the panel tests: a panel made by its ProgID and shown, the
// host's recording callback, the operator's keys and clicks, and sizes in twips.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "host/TestGuideServices.h"
#include "host/XTestGuideSettings.h"
#include "panels/XPanelBase.h"
#include "platform/ComponentRuntime.h"
#include "platform/interfaces/HostControls.h"

namespace kelto::testing {

template <class Panel>
Ptr<Panel> makePanel(const char* progId)
{
    auto panel = ComponentRuntime::instance().createAs<Panel>(QString::fromLatin1(progId));
    EXPECT_TRUE(panel) << progId;
    if (panel)
        panel->hWnd()->show();
    return panel;
}

// The panel's host control, to tick its boxes as the operator does.
inline host::XTestGuideSettings* guideSettingsOf(const XPanelBase& panel)
{
    return dynamic_cast<host::XTestGuideSettings*>(panel.testGuideSettings().get());
}

inline int changesOf(const host::CallBack& callBack)
{
    int count = 0;
    for (const auto& event : callBack.events()) {
        EXPECT_EQ(event.name, QStringLiteral("Change"));
        EXPECT_TRUE(event.args.isEmpty());
        ++count;
    }
    return count;
}

// Empties a box as an operator does: to its end, then backspace over every character.
inline void clearByBackspace(QLineEdit* box)
{
    QTest::keyClick(box, Qt::Key_End);
    const int length = static_cast<int>(box->text().size());
    for (int i = 0; i < length; ++i)
        QTest::keyClick(box, Qt::Key_Backspace);
}

// Types the keys one at a time, as an operator does, into a box whose whole text is
// selected first; gives the refusal note after each key ("" while none shows), each
// note checked to read whole inside its frame.
inline QStringList notesWhileTyping(QLineEdit* box, QLabel* note, const QString& keys)
{
    box->setFocus();
    QApplication::processEvents();
    box->selectAll();
    QStringList notes;
    for (const QChar key : keys) {
        if (key == QLatin1Char('<'))
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, QString(key));
        QApplication::processEvents();
        notes << (note->isVisible() ? note->text() : QString());
        if (note->isVisible()) {
            const QRect whole = note->fontMetrics().boundingRect(note->contentsRect(), Qt::TextWordWrap, note->text());
            EXPECT_TRUE(note->contentsRect().contains(whole)) << "read whole: " << note->text().toStdString();
            EXPECT_TRUE(note->parentWidget()->rect().contains(note->geometry()));
        }
    }
    return notes;
}

// Pastes the text through the box's own menu (a digits-only box takes no Ctrl+V),
// over the box's whole text or at its end, as an operator does; gives the box's text
// after it.
inline QString pasteInto(QLineEdit* box, const QString& text, bool overWhole)
{
    QApplication::clipboard()->setText(text);
    box->setFocus();
    QApplication::processEvents();
    if (overWhole)
        box->selectAll();
    else
        QTest::keyClick(box, Qt::Key_End);
    const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == QLatin1String("Paste"))
            paste = action;
    EXPECT_TRUE(paste && paste->isEnabled());
    if (paste)
        paste->trigger();
    QApplication::processEvents();
    return box->text();
}

inline void resizeInTwips(QWidget* panel, double width, double height)
{
    panel->resize(qRound(width * panel->logicalDpiX() / 1440.0), qRound(height * panel->logicalDpiY() / 1440.0));
}

// One pixel is this many twips; geometry is compared to that accuracy.
inline double twipsPerPixel(const QWidget* panel)
{
    return 1440.0 / panel->logicalDpiX();
}

// The controls the keyboard reaches, in its order.
inline QList<QWidget*> tabChain(QWidget* panel)
{
    QList<QWidget*> chain;
    for (QWidget* w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && panel->isAncestorOf(w))
            chain << w;
    }
    return chain;
}

} // namespace kelto::testing
