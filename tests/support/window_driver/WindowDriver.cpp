// Drives a kelto-host window in a program of its own, as an operator would, from
// commands on its standard input: Qt loads it as a generic plug-in at the start of
// the program (QT_QPA_GENERIC_PLUGINS=keltowindowdriver), so that the program
// itself stays as shipped. One command a line, each once the one before is
// answered; each is answered by "ok <window title>" on standard output, after a
// line "box: <text>" for each message box it brought up (line breaks as "\n"):
//   add TESTID      adds a test of that type to the sequence ("Add to sequence")
//   save ANSWER     File, Save; a box is answered with its button ANSWER (OK, Cancel ...)
//   look            once a box is up: where it stands, as lines "box: <text>",
//                   "screen: X Y W H" (the screen's room for windows), "frame: X Y W H",
//                   "button: <text> X Y W H" for each button, and "details: <text>"
//                   with "details pane: W H, scrolls" while its details show
//   press BUTTON    once a box is up: clicks its button BUTTON with the mouse
//   click BUTTON    once a window shows BUTTON (a push or tool button) and it takes
//                   clicks: clicks it with the mouse, after the answer, so that a
//                   window the click brings up does not hold the answer back
//   await BUTTON    once a window shows BUTTON and it takes clicks (a run is over)
//   quit            ends the program without a question

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class Driver : public QObject {
public:
    Driver() : m_input(STDIN_FILENO, QSocketNotifier::Read, this)
    {
        connect(&m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        // A box shows modally, inside the command that brought it up.
        m_boxes.setInterval(0);
        connect(&m_boxes, &QTimer::timeout, this, [this] { answerBox(); });
        // A box comes up when the program gets to it: looked at once it is there.
        m_look.setInterval(10);
        connect(&m_look, &QTimer::timeout, this, [this] { lookAtBox(); });
    }

private:
    void readInput()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_input.setEnabled(false);
            return;
        }
        m_pending.append(buffer, n);
        runPending();
    }

    // A box or a window shows inside a command: the next waits until it is answered.
    void runPending()
    {
        for (qsizetype end; !m_running && !m_look.isActive() && (end = m_pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            m_running = true;
            run(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
            m_running = false;
        }
    }

    void run(const QString& command, const QString& argument)
    {
        QMainWindow* window = mainWindow();
        if (command == QLatin1String("quit")) {
            QCoreApplication::exit(0);
            return;
        }
        if (window && command == QLatin1String("add")) {
            auto* types = window->findChild<QTreeWidget*>();
            for (int i = 0; types && i < types->topLevelItemCount(); ++i) {
                if (types->topLevelItem(i)->data(0, Qt::UserRole).toString() == argument)
                    types->setCurrentItem(types->topLevelItem(i));
            }
            for (auto* button : window->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Add to sequence"))
                    button->click();
        } else if (command == QLatin1String("look") || command == QLatin1String("press") || command == QLatin1String("click")
                   || command == QLatin1String("await")) {
            m_lookFor = command;
            m_answer = argument;
            m_look.start();
            return; // answered once the box is there
        } else if (window && command == QLatin1String("save")) {
            m_answer = argument;
            m_boxes.start();
            for (QAction* action : window->findChildren<QAction*>())
                if (action->text() == QLatin1String("&Save"))
                    action->trigger();
            m_boxes.stop();
        }
        say(QStringLiteral("ok ") + (window ? window->windowTitle() : QString()));
    }

    void answerBox()
    {
        QMessageBox* box = visibleBox();
        if (!box)
            return;
        sayText(QStringLiteral("box: "), box->text());
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == m_answer)
                button->click();
    }

    // One line, its line breaks as "\n".
    static void sayText(const QString& what, QString text) { say(what + text.replace(QLatin1Char('\n'), QLatin1String("\\n"))); }

    static QMessageBox* visibleBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    static QString rect(const QRect& r) { return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

    static QAbstractButton* visibleButton(const QString& text)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->isEnabled() && button->text().remove(QLatin1Char('&')) == text)
                    return button;
            }
        }
        return nullptr;
    }

    void lookAtBox()
    {
        if (m_lookFor == QLatin1String("click") || m_lookFor == QLatin1String("await")) {
            QAbstractButton* button = visibleButton(m_answer);
            if (!button)
                return;
            if (m_lookFor == QLatin1String("click"))
                QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
            answered();
            return;
        }
        QMessageBox* box = visibleBox();
        if (!box)
            return;
        if (m_lookFor == QLatin1String("look")) {
            sayText(QStringLiteral("box: "), box->text());
            say(QStringLiteral("screen: ") + rect(box->screen()->availableGeometry()));
            say(QStringLiteral("frame: ") + rect(box->frameGeometry()));
            for (QAbstractButton* button : box->buttons())
                say(QStringLiteral("button: %1 %2").arg(button->text(), rect(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))));
            if (!box->detailedText().isEmpty())
                sayText(QStringLiteral("details: "), box->detailedText());
            if (auto* pane = box->findChild<QTextEdit*>(); pane && pane->isVisible())
                say(QStringLiteral("details pane: %1 %2%3")
                        .arg(pane->width())
                        .arg(pane->height())
                        .arg(pane->verticalScrollBar()->maximum() > 0 ? QStringLiteral(", scrolls") : QString()));
        } else {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == m_answer)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        answered();
    }

    void answered()
    {
        m_look.stop();
        QMainWindow* window = mainWindow();
        say(QStringLiteral("ok ") + (window ? window->windowTitle() : QString()));
        runPending();
    }

    static QMainWindow* mainWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<QMainWindow*>(widget))
                return window;
        return nullptr;
    }

    static void say(const QString& line)
    {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

    QSocketNotifier m_input;
    QByteArray m_pending;
    bool m_running = false;
    QTimer m_boxes;
    QTimer m_look;
    QString m_lookFor;
    QString m_answer;
};

} // namespace

class WindowDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowDriver.json")
public:
    // The application owns what a generic plug-in creates, and deletes it after its
    // own children: a parent would delete it a second time.
    QObject* create(const QString&, const QString&) override { return new Driver; }
};

#include "WindowDriver.moc"
