/*
 * Packs MsgBox's arguments into a request and passes it to the one handler held in a
 * function-local static; while none is installed, the title, prompt and detail go to standard
 * error and the answer is the first button's. setMessageBoxHandler swaps the handler and returns
 * the old one.
 */
#include "MessageBox.h"

#include <cstdio>

namespace kelto {

namespace {

int writeToStandardError(const MessageBoxRequest& request)
{
    const QString title = request.title.isEmpty() ? QString() : request.title + QStringLiteral(": ");
    QString prompt = request.prompt;
    // Keeps the prompt on one stderr line.
    prompt.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    std::fprintf(stderr, "%s%s\n", qPrintable(title), qPrintable(prompt));
    if (!request.detail.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(request.detail));
    return firstButtonAnswer(request.flags);
}

MessageBoxHandler& handler()
{
    static MessageBoxHandler h;
    return h;
}

} // namespace

int firstButtonAnswer(int flags)
{
    // The low four bits choose the buttons: flags 36 (YesNo plus Question) gives 36 & 0x0F = 4, so
    // the answer is Yes (6).
    switch (flags & 0x0F) {
    case mb::AbortRetryIgnore: return mb::Abort;
    case mb::YesNoCancel:
    case mb::YesNo: return mb::Yes;
    case mb::RetryCancel: return mb::Cancel; // never retry for ever without a person
    default: return mb::OK;
    }
}

int MsgBox(const QString& prompt, int flags, const QString& title, const QString& detail)
{
    const MessageBoxRequest request{prompt, flags, title, detail};
    return handler() ? handler()(request) : writeToStandardError(request);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h)
{
    MessageBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

} // namespace kelto
