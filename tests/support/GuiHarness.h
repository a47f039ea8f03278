#pragma once

#include "ScriptedPrompter.h"
#include "session/Session.h"
#include "ui/MainForm.h"

#include <QObject>
#include <QWidget>

#include <functional>

// The real main window over a session, with a scripted person answering its
// questions and file dialogs. The program's own windows (the entry dialog, the
// error window, the welcome dialog) are real widgets: drive them with
// onNextModal.
struct GuiHarness
{
    GuiHarness();
    ~GuiHarness();

    ScriptedPrompter prompter;
    Session session;
    MainForm window;
};

// How long a GUI test waits for the window system or for what its actions
// set off: long enough for a busy machine under the sanitizers, as it is only
// waited out when the awaited thing never comes.
constexpr int WindowWaitMs = 60000;

// Runs action on the next modal window as soon as it is shown; the test then
// goes on after exec() returns. Fails the test when none appears within timeoutMs.
void onNextModal(std::function<void(QWidget*)> action, int timeoutMs = WindowWaitMs);

// The child of parent with that object name. A child that is missing ends the
// test program with a message naming it: a renamed or lost control fails the
// test loudly instead of letting a step pass over it.
template <typename T> T* requireChild(const QObject* parent, const QString& name)
{
    T* child = parent->findChild<T*>(name);
    if (!child)
        qFatal("no %s named \"%s\" in %s", T::staticMetaObject.className(), qPrintable(name),
               qPrintable(parent->objectName()));
    return child;
}

// Waits (processing events) until condition holds or timeoutMs passes.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = WindowWaitMs);
