/*
 * Records what the session asks of the screen and passes control to a test's callback where one is
 * set.
 */
#include "ScriptedHost.h"

void ScriptedHost::showPanel(int panel, const QString& text)
{
    // Panel 3 goes to index 2; numbers outside 1 to 5 are dropped.
    if (panel >= 1 && panel <= 5)
        panelHistory[static_cast<size_t>(panel - 1)].append(text);
}

void ScriptedHost::yieldToEvents()
{
    ++yields;
    if (onYield)
        onYield(yields);
}

void ScriptedHost::showErrorList()
{
    ++errorListShown;
    if (onErrorList)
        onErrorList();
}

void ScriptedHost::runEntryDialog(EntryEditor& editor)
{
    ++entryDialogs;
    if (onEntryDialog)
        onEntryDialog(editor);
}

bool ScriptedHost::showWelcome(const QString& message)
{
    welcomeMessages.append(message);
    return welcomeAnswer;
}
